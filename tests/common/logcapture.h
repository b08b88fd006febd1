#pragma once
// The program's own log while a test looks at it: the log handler is
// installed and writes its day files into a folder of the object's, whose
// lines the test reads back.  What the program means to keep must be found
// there; Qt's warnings never are.  The handler and the log folder the test
// had before come back with the object's end.

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include <functional>

#include "common/logfile.h"
#include "common/seams.h"

class LogCapture
{
public:
    LogCapture()
        : m_folder(m_dir.path() + QStringLiteral("/log"))
        , m_earlierFolder(Seams::logFolder)
    {
        const QString folder = m_folder;
        Seams::logFolder = [folder] { return folder; };
        // The level the test's settings give (the default, Info and above).
        LogFile::resetMinimumLevel();
        m_earlier = qInstallMessageHandler(customMessageHandler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_earlier);
        Seams::logFolder = m_earlierFolder;
        LogFile::resetMinimumLevel();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line of every day file written so far.
    QStringList lines() const
    {
        QStringList all;
        const QDir folder(m_folder);
        for (const QString& name : folder.entryList({QStringLiteral("log-*.log")}, QDir::Files, QDir::Name)) {
            QFile file(folder.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            all += QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
        return all;
    }
    // The lines written at the level labelled (Info, Critical) that hold text.
    QStringList linesWith(const QString& label, const QString& text) const
    {
        QStringList found;
        for (const QString& line : lines()) {
            if (line.startsWith(label + QLatin1Char('[')) && line.contains(text))
                found << line;
        }
        return found;
    }

private:
    QTemporaryDir m_dir;
    QString m_folder;
    std::function<QString()> m_earlierFolder;
    QtMessageHandler m_earlier = nullptr;
};
