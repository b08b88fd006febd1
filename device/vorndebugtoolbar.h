#pragma once
// The debug tool bar above the output tabs: continue, stop, step over, step
// into, step out and delete all breakpoints.  Its buttons follow the debug
// status (0 started, 1 running, 2 suspended, 3 stopped, 4 failed): a session
// that ended, whichever way, leaves the look without a session.  The window
// shows a session that starts as started, so that a start waiting for the
// phone can be given up.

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
    void setLook(bool continueOn, bool stopOn, bool stepsOn);

    QPushButton* m_buttons[ButtonCount] = {};
};
