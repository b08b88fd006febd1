#include "online/feedbackinformation.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

FeedBackInformation::FeedBackInformation(ManageDebugInfo* outputPane, QWidget* parent)
    : QDialog(parent), m_output(outputPane)
{
    setWindowTitle(tr("user feedback"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("feedback is not available in this build"), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
