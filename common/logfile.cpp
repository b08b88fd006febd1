#include "common/logfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <mutex>
#include <atomic>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/descriptor.h"
#include "base/folderwalk.h"
#include "base/regularfile.h"
#include "common/storefiles.h"
#include "common/seams.h"

namespace {

std::atomic<int> g_minimumLevel{-1};

// A message raised while the handler itself runs (reading the settings,
// opening the file) would otherwise recurse or lock the log mutex twice.
thread_local bool t_inHandler = false;

std::mutex& logMutex()
{
    static std::mutex mutex;
    return mutex;
}

int minimumLevel()
{
    int level = g_minimumLevel.load();
    if (level == -1) {
        CheckedSettings settings(QCoreApplication::organizationName(), QCoreApplication::applicationName());
        level = settings.value(QStringLiteral("TOTAL/LogLevel"), 1).toInt();
        g_minimumLevel.store(level);
    }
    return level;
}

// Says once on the standard error stream that the day file at path is not
// written; the log cannot say it of itself.  Called under the log mutex.
void refuseDayFile(const QString& path)
{
    static QString said;
    if (said == path)
        return;
    said = path;
    std::fprintf(stderr, "the log file (%s) is not a regular file, nothing is written to it\n",
                 QFile::encodeName(path).constData());
    std::fflush(stderr);
}

// Bytes of the text in UTF-8.
qint64 utf8Bytes(const QString& text)
{
    qint64 bytes = 0;
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const ushort c = text.at(i).unicode();
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

// The message as the text of one line: a backslash doubled, line breaks,
// tabs, other control characters, the Unicode line and paragraph
// separators and halves of characters written as escapes, and no more
// than LogFile::kMostMessageBytes bytes of that, never cut inside an
// escape or a character.  A longer message says how long it was.
QString oneLine(const QString& message)
{
    QString out;
    int bytes = 0;
    const int size = message.size();
    int i = 0;
    const auto fits = [&bytes](int more) { return bytes + more <= LogFile::kMostMessageBytes; };
    for (; i < size; ++i) {
        const QChar c = message.at(i);
        const ushort u = c.unicode();
        const char* escape = nullptr;
        switch (u) {
        case '\\': escape = "\\\\"; break;
        case '\n': escape = "\\n"; break;
        case '\r': escape = "\\r"; break;
        case '\t': escape = "\\t"; break;
        default: break;
        }
        if (escape) {
            if (!fits(2))
                break;
            out += QLatin1String(escape, 2);
            bytes += 2;
        } else if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(message.at(i + 1).unicode())) {
            if (!fits(4))
                break;
            out += c;
            out += message.at(++i);
            bytes += 4;
        } else if (c.category() == QChar::Other_Control || u == QChar::LineSeparator || u == QChar::ParagraphSeparator
                   || QChar::isSurrogate(u)) {
            if (!fits(6))
                break;
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
            bytes += 6;
        } else {
            const int more = u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
            if (!fits(more))
                break;
            out += c;
            bytes += more;
        }
    }
    if (i < size)
        out += QStringLiteral(" [cut: the message has %1 bytes]").arg(utf8Bytes(message));
    return out;
}

} // namespace

namespace LogFile {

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
        .arg(labelOf(type), time.toString(Qt::TextDate), oneLine(message),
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
    static const QRegularExpression pattern(QStringLiteral("^log-\\d{4}-\\d{2}-\\d{2}\\.log$"));
    return pattern.match(name).hasMatch();
}

void resetMinimumLevel()
{
    g_minimumLevel.store(-1);
}

} // namespace LogFile

void customMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (t_inHandler)
        return;
    t_inHandler = true;
    struct Leave {
        ~Leave() { t_inHandler = false; }
    } leave;

    const int min = minimumLevel();
    const int level = LogFile::levelOf(type);
    if (level < 0 || level < min)
        return;

    std::lock_guard<std::mutex> locker(logMutex());
    const QDateTime now = Seams::now();
    const QString line = LogFile::formatLine(type, now.time(), message, context);
    const QString dir = LogFile::folder();
    if (!QDir(dir).exists())
        QDir().mkpath(dir);
    // The folder as its path leads (it lies in the user's Documents,
    // wherever that is); the day file below it, following no link.  Opened
    // without waiting and used only as a regular file: opening a pipe in the
    // day file's place for writing would wait for a reader, in every thread
    // that logs, and a link there would have every thread write wherever it
    // points.
    const Descriptor folder(openFolder(dir));
    if (!folder.isOpen())
        return;
    const QString path = LogFile::filePath(now.date());
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    const Descriptor fd(openAt(folder.get(), name.constData(),
                               O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, 0666));
    struct stat info;
    const bool regular = fd.isOpen() && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode);
    if (!regular) {
        // A link (ELOOP), a pipe nobody reads (ENXIO), a folder (EISDIR) or
        // anything else that is no regular file.
        const int why = errno;
        if (fd.isOpen() || why == ELOOP || why == ENXIO || why == EISDIR)
            refuseDayFile(path);
        return;
    }
    const QByteArray bytes = line.toUtf8();  // UTF-8 without a byte-order mark
    writeAll(fd.get(), bytes.constData(), size_t(bytes.size()));
}

void ClearLogFile()
{
    const QString dir = LogFile::folder();
    const Descriptor folder(openFolder(dir));
    QVector<FolderEntry> entries;
    if (!folder.isOpen() || !listFolder(folder.get(), entries))
        return;
    if (Seams::afterFolderListed)
        Seams::afterFolderListed(dir);
    const QDateTime now = Seams::now();
    // Only day files go, each a regular file below the folder listed: a
    // link under a day file's name stays, and so does what it points to.
    for (const FolderEntry& entry : qAsConst(entries)) {
        if (!entry.isFile() || !LogFile::isDayFileName(QFile::decodeName(entry.name)))
            continue;
        const QDateTime modified = QDateTime::fromMSecsSinceEpoch(qint64(entry.info.st_mtim.tv_sec) * 1000
                                                                  + entry.info.st_mtim.tv_nsec / 1000000);
        if (modified.addMonths(1).secsTo(now) <= 0)
            continue;
        unlinkIfStill(folder.get(), entry.name, entry.info);
    }
}
