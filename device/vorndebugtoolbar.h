#pragma once
// Stand-in until the debugger lands: the debug tool bar above the output
// tabs, six buttons whose enabled states follow the debug status.

#include <QWidget>

class QPushButton;

class vornDebugToolBar : public QWidget
{
    Q_OBJECT
public:
    explicit vornDebugToolBar(QWidget* parent);

    QPushButton* button(int index) const;  // 0 continue, 1 stop, 2 over, 3 step, 4 out, 5 delete all

signals:
    void debugContinue();
    void debugStop();
    void debugOver();
    void debugStep();
    void debugOut();
    void delAllBreakPoints();

public slots:
    void OnUpdateDebugStatus(int status);

private:
    QPushButton* m_buttons[6] = {};
};
