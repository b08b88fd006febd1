#pragma once
// The program's own style sheet on the whole application for the length of a
// scope, so a test sees what the user sees; the plain look comes back after.

#include <QApplication>
#include <QFile>

class ProgramStyle
{
public:
    ProgramStyle()
    {
        QFile sheet(QStringLiteral(":/style.qss"));
        m_applied = sheet.open(QIODevice::ReadOnly);
        if (m_applied)
            qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    }
    ~ProgramStyle() { qApp->setStyleSheet(QString()); }
    ProgramStyle(const ProgramStyle&) = delete;
    ProgramStyle& operator=(const ProgramStyle&) = delete;

    bool applied() const { return m_applied; }

private:
    bool m_applied = false;
};
