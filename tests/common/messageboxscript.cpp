#include "tests/common/messageboxscript.h"

#include <QEventLoop>
#include <QTimer>
#include <QtTest>

#include "common/seams.h"

MessageBoxScript::MessageBoxScript()
{
    Seams::messageBox = [this](QWidget*, const QString& title, const QString& text,
                               QMessageBox::StandardButtons buttons,
                               QMessageBox::StandardButton def) {
        const MessageBoxCall call{title, text, buttons, def};
        m_calls.append(call);
        // The answer belongs to the box in the order boxes appear; one shown
        // over this box takes the next.
        QMessageBox::StandardButton answer = def;
        if (m_answers.isEmpty())
            ++m_unexpected;
        else
            answer = m_answers.takeFirst();
        m_deepest = qMax(m_deepest, ++m_open);
        if (m_whileOpen)
            m_whileOpen(call);
        {
            // What waits now is served inside the box, as in a real one.
            QEventLoop loop;
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
            loop.exec();
        }
        --m_open;
        return answer;
    };
}

MessageBoxScript::~MessageBoxScript()
{
    installStrict();
}

void MessageBoxScript::installStrict()
{
    Seams::messageBox = [](QWidget*, const QString& title, const QString& text,
                           QMessageBox::StandardButtons, QMessageBox::StandardButton def) {
        QTest::qFail(qPrintable(QStringLiteral("unscripted message box: %1 / %2").arg(title, text)),
                     __FILE__, __LINE__);
        return def;
    };
}
