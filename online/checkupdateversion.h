#pragma once
// Stand-in until the update check lands: one bounded, asynchronous request to
// the update address; the silent check at start shows nothing and never
// holds up the start.

#include <QDialog>
#include <QPointer>

class ManageDebugInfo;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;

class CheckUpdateVersion : public QDialog
{
    Q_OBJECT
public:
    CheckUpdateVersion(ManageDebugInfo* outputPane, QWidget* parent);

    void initDialog(bool show);
    bool isChecking() const { return !m_reply.isNull(); }

signals:
    void checkFinished(bool ok);

private:
    void onFinished();

    ManageDebugInfo* m_output;
    QLabel* m_label = nullptr;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    bool m_shown = false;
};
