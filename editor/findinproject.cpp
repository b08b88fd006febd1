#include "editor/findinproject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextCodec>

#include <functional>
#include <mutex>
#include <vector>

#include "base/descriptor.h"
#include "base/folderwalk.h"
#include "base/regularfile.h"
#include "base/shownnames.h"
#include "editor/textfile.h"
#include "editor/textfinder.h"
#include "base/pooltask.h"
#include "common/seams.h"

namespace {

// How often the delivery looks for lines while a search runs.
const int kPollMs = 15;
// Files searched at the same time, between two looks at the cancel mark.
const int kFilesAtOnce = 64;
// Result lines of one file at most.  A generated or minified file can match
// millions of times; past these its matches are only counted, and one line
// says how many were left out.
const int kMostLinesPerFile = 1000;
// Result lines of one search at most, as many as the pane keeps: the search
// ends there and says so.
const int kMostLines = 100000;

bool isInsideFolder(const QString& path, const QString& folder)
{
    return path.startsWith(folder) && path.size() > folder.size() && path.at(folder.size()) == QLatin1Char('/');
}

// Where the files of a search lie in the project folder once links are
// resolved, and their opening by that place: below the project folder's
// descriptor, one folder at a time, following no link, so that a file or a
// folder on its way swapped for a link after this look leads nowhere.  The
// folders' answers are kept, since most files share one.
class ProjectFiles
{
public:
    explicit ProjectFiles(const QString& projectFolder)
        : m_root(projectFolder.isEmpty() ? QString() : QFileInfo(projectFolder).canonicalFilePath())
        , m_rootFd(m_root.isEmpty() ? -1 : openFolder(m_root))
    {
    }

    // Where path really lies, below the project folder; empty when it lies
    // outside (*outside set) or is not there.  Without a project folder the
    // path itself.
    QString locate(const QString& path, bool* outside)
    {
        *outside = false;
        if (m_root.isEmpty())
            return path;
        const QFileInfo info(path);
        QString real;
        if (info.isSymLink()) {
            real = info.canonicalFilePath();
        } else {
            const QString folder = info.path();
            auto known = m_folders.constFind(folder);
            if (known == m_folders.constEnd())
                known = m_folders.insert(folder, QFileInfo(folder).canonicalFilePath());
            if (!known.value().isEmpty())
                real = known.value() + QLatin1Char('/') + info.fileName();
        }
        if (real.isEmpty())
            return QString();
        if (!isInsideFolder(real, m_root)) {
            *outside = true;
            return QString();
        }
        return real.mid(m_root.size() + 1);
    }

    // The regular file locate() gave, opened without waiting; -1 otherwise.
    // Any thread.
    int open(const QString& located) const
    {
        if (m_root.isEmpty())
            return openRegularFile(QFile::encodeName(located).constData());
        if (located.isEmpty() || !m_rootFd.isOpen())
            return -1;
        return openBelow(m_rootFd.get(), located);
    }

private:
    QString m_root;
    Descriptor m_rootFd;
    QHash<QString, QString> m_folders;  // a folder's real path, empty when gone
};

} // namespace

// ---------------------------------------------------------------------------

ProjectSearch::ProjectSearch(ProjectSearchRequest request) : m_request(std::move(request)) {}

void ProjectSearch::append(const QStringList& lines, const QVector<RowTarget>& targets)
{
    if (lines.isEmpty())
        return;
    std::lock_guard<std::mutex> locker(m_lock);
    m_lines += lines;
    m_targets += targets.mid(0, lines.size());
    m_targets.resize(m_lines.size());
}

void ProjectSearch::finish()
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_finished = true;
}

int ProjectSearch::available() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_lines.size() - m_taken;
}

bool ProjectSearch::isFinished() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_finished;
}

QStringList ProjectSearch::take(int count, QVector<RowTarget>* targets)
{
    std::lock_guard<std::mutex> locker(m_lock);
    const int n = qMin(count, m_lines.size() - m_taken);
    const QStringList lines = m_lines.mid(m_taken, n);
    if (targets)
        *targets = m_targets.mid(m_taken, n);
    m_taken += n;
    if (m_taken == m_lines.size()) {
        // Nothing to keep: the taken lines are the caller's now.
        m_lines.clear();
        m_targets.clear();
        m_taken = 0;
    }
    return lines;
}

// ---------------------------------------------------------------------------

QString searchResultLine(const QString& path, int line, const QString& lineText)
{
    return oneLineText(path) + QLatin1Char('(') + QString::number(line) + QStringLiteral(") ") + lineText.simplified()
           + QLatin1Char('\r');
}

namespace {

// A row of the pane that says something about a file: on one row whatever
// its name holds.
QString messageRow(const QString& text)
{
    return oneLineText(text) + QLatin1Char('\r');
}

} // namespace

QString readSearchText(const QString& path, QString& text, qint64 maxBytes)
{
    // Regular files only: a pipe would hold the search until a writer came.
    const Descriptor fd(openRegularFile(QFile::encodeName(path).constData()));
    return readSearchText(fd.get(), path, text, maxBytes);
}

QString readSearchText(int fd, const QString& path, QString& text, qint64 maxBytes)
{
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return QObject::tr("open file(") + path + QObject::tr(") failed");
    // A file that grows after its size was looked at is read no further
    // than one byte past the bound.
    const QString tooLarge = QObject::tr("the file(%1) is too large to be searched").arg(path);
    if (file.size() > maxBytes)
        return tooLarge;
    QByteArray bytes;
    if (!readAtMost(file, maxBytes, bytes))
        return QObject::tr("open file(") + path + QObject::tr(") failed");
    if (bytes.size() > maxBytes)
        return tooLarge;
    // A byte order mark of UTF-16 or UTF-32 names the set; otherwise text holds
    // no zero bytes (a file that does is no text, whatever a decoder makes of
    // it) and is UTF-8, or GB18030 as the editor falls back to.
    QString decoded;
    QTextCodec* marked = QTextCodec::codecForUtfText(bytes, nullptr);
    const bool isText = marked ? decodeTextCleanly(marked, bytes, decoded)
                               : !bytes.contains('\0')
                                     && (decodeTextCleanly(QTextCodec::codecForName("UTF-8"), bytes, decoded)
                                         || decodeTextCleanly(QTextCodec::codecForName("GB18030"), bytes, decoded));
    if (!isText)
        return QObject::tr("the file(%1) is not text of a known character set, it is not searched").arg(path);
    // Rows end where the editor ends them, so each match names the line a
    // double click opens.
    lineFeedsOnly(decoded);
    decoded.replace(QChar(0x00A0), QLatin1Char(' '));
    text = decoded;
    return QString();
}

void SearchAllFilee(std::shared_ptr<ProjectSearch> search)
{
    const ProjectSearchRequest& request = search->request();
    const TextFinder finder(request.text, request.caseSensitive, request.wholeWord);
    if (finder.isEmpty()) {
        search->finish();
        return;
    }
    ProjectFiles files(request.projectFolder);
    // The files whose names the program cannot name to the system are said
    // first: they are not searched, and nobody should take that for no match.
    QStringList unlisted;
    for (const QString& shown : request.unlisted.mid(0, kMostLines))
        unlisted.append(QObject::tr("the name of the file(%1) is not valid UTF-8, it is not searched").arg(shown)
                        + QLatin1Char('\r'));
    search->append(unlisted);
    int listed = unlisted.size();
    // Files are read and searched several at a time; their lines are added
    // in file order.  The search stops between two groups when cancelled.
    // A match's line leads to its file; a line that says something about a
    // file leads nowhere.
    struct FileRows {
        QStringList lines;
        QVector<RowTarget> targets;
    };
    const std::function<FileRows(const QString&, const QString&)> searchFile =
        [&finder, &files](const QString& path, const QString& located) {
        FileRows rows;
        QString text;
        const Descriptor fd(files.open(located));
        const QString error = readSearchText(fd.get(), path, text);
        if (!error.isEmpty()) {
            rows.lines.append(messageRow(error));
            return rows;
        }
        qint64 total = 0;
        const QVector<LineMatch> matches = findAllLines(text, finder, kMostLinesPerFile, &total);
        text.clear();
        rows.lines.reserve(matches.size() + 1);
        rows.targets.reserve(matches.size());
        for (const LineMatch& match : matches) {
            rows.lines.append(searchResultLine(path, match.line + 1, match.text));
            rows.targets.append(RowTarget{path, match.line});
        }
        if (total > matches.size())
            rows.lines.append(messageRow(QObject::tr("the file(%1) has %2 more matches, they are not listed")
                                             .arg(path)
                                             .arg(total - matches.size())));
        return rows;
    };
    for (int from = 0; from < request.files.size() && !search->isCancelled(); from += kFilesAtOnce) {
        QStringList group;
        QStringList located;
        QStringList outside;
        for (const QString& path : request.files.mid(from, kFilesAtOnce)) {
            bool leadsOut = false;
            const QString place = files.locate(path, &leadsOut);
            if (!leadsOut) {
                group.append(path);
                located.append(place);
                outside.append(QString());
            } else {
                group.append(QString());
                located.append(QString());
                outside.append(
                    messageRow(QObject::tr("the file(%1) lies outside the project, it is not searched").arg(path)));
            }
            if (Seams::afterEntryChecked)
                Seams::afterEntryChecked(path);
        }
        std::vector<FileRows> found(size_t(group.size()));
        PoolWork::runEach(group.size(), [&group, &located, &found, &searchFile](int i) {
            if (!group.at(i).isEmpty())
                found[size_t(i)] = searchFile(group.at(i), located.at(i));
        });
        for (int i = 0; i < group.size(); ++i) {
            FileRows rows = outside.at(i).isEmpty() ? found[size_t(i)] : FileRows{QStringList(outside.at(i)), {}};
            if (listed + rows.lines.size() > kMostLines) {
                rows.lines = rows.lines.mid(0, kMostLines - listed);
                rows.lines.append(QObject::tr("the search stopped after %1 result lines").arg(kMostLines)
                                  + QLatin1Char('\r'));
                search->append(rows.lines, rows.targets);
                search->finish();
                return;
            }
            listed += rows.lines.size();
            search->append(rows.lines, rows.targets);
        }
    }
    search->finish();
}

// ---------------------------------------------------------------------------

ProjectSearchDelivery::ProjectSearchDelivery(QObject* parent) : QObject(parent)
{
    // The batches may be queued to their receiver (and watched by tests).
    qRegisterMetaType<QVector<RowTarget>>();
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &ProjectSearchDelivery::deliver);
}

ProjectSearchDelivery::~ProjectSearchDelivery()
{
    cancel();
}

void ProjectSearchDelivery::start(ProjectSearchRequest request)
{
    cancel();
    auto search = std::make_shared<ProjectSearch>(std::move(request));
    m_search = search;
    m_firstSent = false;
    PoolTask<void>::start([search]() { SearchAllFilee(search); });
    m_timer.start();
}

void ProjectSearchDelivery::cancel()
{
    if (m_search) {
        m_search->cancel();
        m_search.reset();
    }
    m_timer.stop();
}

void ProjectSearchDelivery::deliver()
{
    const std::shared_ptr<ProjectSearch> search = m_search;
    if (!search) {
        m_timer.stop();
        return;
    }
    // Whether it has ended first: then the count that follows is final.
    const bool done = search->isFinished();
    const int available = search->available();
    if (!m_firstSent) {
        if (available < kBatchLines && !done)
            return;
        m_firstSent = true;
        QVector<RowTarget> targets;
        const QStringList lines = search->take(kBatchLines, &targets);
        emit batch(lines, true, targets);
        m_sinceBatch.start();  // the spacing counts from the batch shown
    } else if (m_sinceBatch.elapsed() >= kBatchSpacingMs && (available >= kBatchLines || (done && available > 0))) {
        QVector<RowTarget> targets;
        const QStringList lines = search->take(kBatchLines, &targets);
        emit batch(lines, false, targets);
        m_sinceBatch.start();
    }
    // A receiver may have started another search meanwhile.
    if (m_search == search && done && search->available() == 0) {
        m_search.reset();
        m_timer.stop();
        emit finished();
    }
}
