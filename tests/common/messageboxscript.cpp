#include "tests/common/messageboxscript.h"

#include <QtTest>

#include "shell/seams.h"

MessageBoxScript::MessageBoxScript()
{
    Seams::messageBox = [this](QWidget*, const QString& title, const QString& text,
                               QMessageBox::StandardButtons buttons,
                               QMessageBox::StandardButton def) {
        m_calls.append({title, text, buttons, def});
        if (m_answers.isEmpty()) {
            ++m_unexpected;
            return def;
        }
        return m_answers.takeFirst();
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
