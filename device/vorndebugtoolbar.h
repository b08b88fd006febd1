#pragma once
// The debug tool bar above the output tabs: continue, stop, step over, step
// into, step out and delete all breakpoints.  Its buttons follow the debug
// status (0 started, 1 running, 2 suspended, 3 stopped).

#include <QFrame>

class QPushButton;

class vornDebugToolBar : public QFrame
{
    Q_OBJECT
public:
    explicit vornDebugToolBar(QWidget* parent);

    enum Button { Continue, Stop, Over, Step, Out, DelAllBreakPoints, ButtonCount };
    QPushButton* button(int index) const;

signals:
    void debugContinue();
    void debugStop();
    void debugOver();
    void debugStep();
    void debugOut();
    void delAllBreakPoints();

public slots:
    void OnUpdateDebugStatus(int status);

private slots:
    void on_btnContinue_clicked();
    void on_btnStop_clicked();
    void on_btnOver_clicked();
    void on_btnStep_clicked();
    void on_btnOut_clicked();
    void on_btnDelAllBreakPoints_clicked();

private:
    QPushButton* m_buttons[ButtonCount] = {};
};
