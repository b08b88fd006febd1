#pragma once
// Stand-in until the feedback form lands.

#include <QDialog>

class ManageDebugInfo;

class FeedBackInformation : public QDialog
{
    Q_OBJECT
public:
    FeedBackInformation(ManageDebugInfo* outputPane, QWidget* parent);

private:
    ManageDebugInfo* m_output;
};
