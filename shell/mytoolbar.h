#pragma once
// The tool bar under the title bar: buttons for the most used project
// commands, the connected device's name and the device-link button, and a
// small busy animation beside the run, debug or preview button while such a
// job is starting.  The main window connects the buttons and changes their
// texts and states; the bar itself only shows the link state.

#include <QFrame>
#include <QStringList>

#include "common/mymessagebox.h"

class QHBoxLayout;
class QLabel;
class QMovie;
class QPushButton;
class QSpacerItem;

class MyToolBar : public QFrame
{
    Q_OBJECT
public:
    explicit MyToolBar(QWidget* parent);

    void setShowDisconnectedTip(bool show) { m_showLinkMessage = show; }
    void SetWaitForRunScript();
    void SetWaitForDebug();
    void SetWaitForPreviewUi();
    void HideWaitMovie();

    // Every command button and the device-link button, in creation order.
    QList<QPushButton*> allButtons() const;
    QLabel* waitLabel() const { return m_waitLabel; }
    bool showsLinkMessage() const { return m_showLinkMessage; }

    QHBoxLayout* m_layout = nullptr;
    QFrame* m_lines[7] = {};
    QPushButton* m_buttonCatchScreen = nullptr;
    QPushButton* m_buttonRun = nullptr;
    QPushButton* m_buttonDebug = nullptr;
    QPushButton* m_buttonCheck = nullptr;
    QPushButton* m_buttonSortCode = nullptr;
    QPushButton* m_buttonPreviewUi = nullptr;
    QLabel* m_labelDevice = nullptr;
    QPushButton* m_buttonAddDevice = nullptr;
    QSpacerItem* m_spacer = nullptr;

public slots:
    void isConnected(bool is_connect);

private:
    QPushButton* makeButton(const char* objectName, const char* text, const char* tip, const char* icon);
    void showWaitAt(int x);
    void showLinkBox(const QString& text);

    bool m_showLinkMessage = false;
    bool m_linkBoxOpen = false;
    QString m_linkBoxText;       // what the open box says
    MessageBoxHandle m_linkBox;
    QStringList m_linkBoxQueue;  // boxes of later link events, shown in turn
    QLabel* m_waitLabel = nullptr;
    QMovie* m_waitMovie = nullptr;
};
