#include "capture/findmulticolorresultdlg.h"

#include "capture/mycatchscreen.h"
#include "common/desktopwindows.h"

FindMultiColorResultDlg::FindMultiColorResultDlg(MyCatchScreen* parent) : QDialog(parent)
{
    ui.setupUi(this);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    // It goes and comes with the picker: never minimised on its own.
    DesktopWindows::titleAndCloseOnly(this);
    connect(this, &FindMultiColorResultDlg::locationThePoint, parent, &MyCatchScreen::onLocationThePoint);
    connect(this, &FindMultiColorResultDlg::hidePin, parent, &MyCatchScreen::hidePin);
    connect(ui.resultlistWidget, &QListWidget::currentTextChanged, this, &FindMultiColorResultDlg::onCurrentTextChanged);
}

void FindMultiColorResultDlg::SetResultData(QVector<QPoint> points, QPoint reference, qint64 more)
{
    ui.resultlistWidget->clear();
    const QIcon selected(QStringLiteral(":/images/images/sel_mark_icon.png"));
    const QIcon plain(QStringLiteral(":/images/images/no_sel_mark_icon.png"));
    for (const QPoint& p : points) {
        auto* item = new QListWidgetItem(p == reference ? selected : plain,
                                         QStringLiteral("%1,%2").arg(p.x()).arg(p.y()));
        ui.resultlistWidget->addItem(item);
    }
    if (more > 0) {
        // Not a point: it cannot be chosen.
        auto* item = new QListWidgetItem(tr("... %1 more points").arg(more));
        item->setFlags(Qt::NoItemFlags);
        ui.resultlistWidget->addItem(item);
    }
}

void FindMultiColorResultDlg::onCurrentTextChanged(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (parts.size() == 2)
        emit locationThePoint(parts.at(0).toInt(), parts.at(1).toInt());
}

void FindMultiColorResultDlg::reject()
{
    // Hidden along with the tool, the list keeps its pin (it comes back
    // with the tool); closed by the user, it takes the pin away.
    emit hidePin();
    QDialog::reject();
}
