/*
 * Installs a Qt message handler that writes each message, above a minimum level, as one line in a
 * log file named for the message's day. The minimum level is read from the settings once and kept
 * in an atomic until resetMinimumLevel clears it. A thread-local flag keeps the handler from
 * re-entering itself, and a mutex lets one thread at a time append. ClearLogFile deletes the day
 * files not modified for over a month.
 */
#include "shell/logfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSettings>
#include <atomic>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/descriptor.h"
#include "shell/seams.h"

namespace {

// -1 means not read yet. minimumLevel fills it on first use, and resetMinimumLevel puts -1 back so
// the next message reads the settings again.
std::atomic<int> g_minimumLevel{-1};

// A message raised while the handler itself runs (reading the settings,
// opening the file) would otherwise recurse or lock the log mutex twice.
thread_local bool t_inHandler = false;

QMutex& logMutex()
{
    static QMutex mutex;
    return mutex;
}

int minimumLevel()
{
    int level = g_minimumLevel.load();
    if (level == -1) {
        QSettings settings(QCoreApplication::organizationName(), QCoreApplication::applicationName());
        // The default of 1 drops Debug messages (level 0) unless the setting is lowered to 0.
        level = settings.value(QStringLiteral("TOTAL/LogLevel"), 1).toInt();
        g_minimumLevel.store(level);
    }
    return level;
}

} // namespace

namespace LogFile {

// QtWarningMsg gets -1, and the handler never writes a message with a negative level.
int levelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return 0;
    case QtInfoMsg: return 1;
    case QtCriticalMsg: return 3;
    case QtFatalMsg: return 4;
    case QtWarningMsg: break;
    }
    return -1;
}

QString labelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return QStringLiteral("Debug");
    case QtInfoMsg: return QStringLiteral("Info");
    case QtCriticalMsg: return QStringLiteral("Critical");
    case QtFatalMsg: return QStringLiteral("Fatal");
    case QtWarningMsg: break;
    }
    return QString();
}

QString formatLine(QtMsgType type, const QTime& time, const QString& message,
                   const QMessageLogContext& context)
{
    // One multi-argument arg() so that "%1" inside the message stays as it is.
    return QStringLiteral("%1[%2]:%3 (%4:%5,%6)\n")
        .arg(labelOf(type), time.toString(Qt::TextDate), message,
             context.file ? QString::fromUtf8(context.file) : QString(),
             QString::number(context.line),
             context.function ? QString::fromUtf8(context.function) : QString());
}

QString folder()
{
    return Seams::logFolder();
}

QString filePath(const QDate& date)
{
    return folder() + QStringLiteral("/log-%1.log").arg(date.toString(QStringLiteral("yyyy-MM-dd")));
}

bool isDayFileName(const QString& name)
{
    // Built once. Only names of exactly this form count as day files, so ClearLogFile leaves every
    // other file in the folder alone.
    static const QRegularExpression pattern(QStringLiteral("^log-\\d{4}-\\d{2}-\\d{2}\\.log$"));
    return pattern.match(name).hasMatch();
}

void resetMinimumLevel()
{
    g_minimumLevel.store(-1);
}

} // namespace LogFile

QString LogFile::escapedPeerText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

void customMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (t_inHandler)
        return;
    t_inHandler = true;
    // The destructor clears the flag on every return path, including the early ones below.
    struct Leave {
        ~Leave() { t_inHandler = false; }
    } leave;

    const int min = minimumLevel();
    const int level = LogFile::levelOf(type);
    // Warnings and messages under the minimum are dropped before the mutex is taken or the disk is
    // touched.
    if (level < 0 || level < min)
        return;

    QMutexLocker locker(&logMutex());
    // The same instant gives both the time in the line and the day file, so a message near
    // midnight lands in the file of its own timestamp.
    const QDateTime now = Seams::now();
    const QString line = LogFile::formatLine(type, now.time(), message, context);
    const QString dir = LogFile::folder();
    // If the folder cannot be made, the open below fails and the message is dropped.
    if (!QDir(dir).exists())
        QDir().mkpath(dir);
    // Opened without waiting and used only as a regular file: opening a
    // pipe in the day file's place for writing would wait for a reader, in
    // every thread that logs.
    const int fd = ::open(QFile::encodeName(LogFile::filePath(now.date())).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    struct stat info;
    // A directory, device or other non-regular file in the day file's place gets nothing, and the
    // descriptor is closed all the same.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const QByteArray bytes = line.toUtf8();  // UTF-8 without a byte-order mark
        writeAll(fd, bytes.constData(), size_t(bytes.size()));
    }
    ::close(fd);
}

// Nothing happens when the log folder does not exist.
void ClearLogFile()
{
    const QString dir = LogFile::folder();
    QDir folder(dir);
    if (!folder.exists())
        return;
    const QDateTime now = Seams::now();
    const QFileInfoList entries = folder.entryInfoList(QDir::AllEntries, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        // Folders and files not named like a day file are kept.
        if (!entry.isFile() || !LogFile::isDayFileName(entry.fileName()))
            continue;
        // A file last modified on the 10th gets the 10th of the next month, and it is removed once
        // now lies past that instant.
        if (entry.lastModified().addMonths(1).secsTo(now) > 0)
            QFile::remove(entry.absoluteFilePath());
    }
}
