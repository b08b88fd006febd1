#pragma once
// Stand-in until the capture tool lands: the capture window with the signal
// and slots the main window and the device link use.

#include <QWidget>

class RunScriptAction;

class PictureEdit : public QWidget
{
    Q_OBJECT
public:
    explicit PictureEdit(RunScriptAction* worker, QWidget* parent = nullptr);

signals:
    void screenshot(int orientation);

public slots:
    void getCatchScreen(const QString& path) { Q_UNUSED(path); }
    void SetIsConnected(bool connected) { m_connected = connected; }

private:
    RunScriptAction* m_worker;
    bool m_connected = false;
};
