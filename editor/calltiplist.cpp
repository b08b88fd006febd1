#include "editor/calltiplist.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

CallTipList::CallTipList(QsciLexer* lexer)
    : QsciAPIs(lexer)
{
    connect(this, &QsciAPIs::apiPreparationFinished, this, [this]() { m_preparing = false; });
    connect(this, &QsciAPIs::apiPreparationCancelled, this, [this]() { m_preparing = false; });
}

CallTipList::~CallTipList()
{
    finishPreparation(5000);
}

void CallTipList::prepareList()
{
    // A second preparation would drop the running one while it runs.
    finishPreparation(5000);
    m_preparing = true;
    prepare();
}

bool CallTipList::finishPreparation(int boundMs)
{
    const QDeadlineTimer deadline(boundMs);
    while (m_preparing && !deadline.hasExpired()) {
        // The preparing thread reports through an event posted to this list.
        QCoreApplication::sendPostedEvents(this, 0);
        if (m_preparing)
            QThread::msleep(1);
    }
    return !m_preparing;
}
