// Bookmarks, 10,000 of them in 500 files of one project, with the side
// panel's page built over them:
//  - a folder gets a new name that changes 1,000 records: the panel's whole
//    upkeep (map, page and store, through its bookmark thread) against the
//    same change as one transaction through the sqlite3 command, on a copy
//    of the same database;
//  - the GUI thread while the bookmark thread works through a stream of
//    toggles in 40 documents, folder renames and a project rename: the
//    longest pass through its event loop (the time from one return to the
//    loop to the next spent handling events), against the 16 ms of one
//    frame.  Every run does the same work (each bookmark set, then taken
//    away again, each rename undone), cut into the same stretches: 50
//    toggles with one folder rename each, then the project renames and the
//    wait for the store.  The machine lengthens single passes at random, any
//    pass, whatever it does: other programs take the processor (that wait
//    the kernel counts, and it is taken off), and pauses of 10 to 100 ms
//    that no count shows come every second or so, even to a thread that
//    only counts.  A run of a second or more catches one often, so the
//    longest pass of a whole run mostly measures the machine.  So each
//    stretch has the median over nine runs of its longest pass, and the
//    worst stretch counts: what the program makes the GUI thread wait for
//    comes back in the same stretch run after run, a pause of the machine
//    does not.
//   bench bookmark_folder_rename: <ratio>x vs sqlite3 command (target <= 3)
//   bench bookmark_gui_stall: <ratio>x vs 16 ms frame budget (target <= 1)

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QSplitter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "commands/mycommand.h"
#include "editor/managedocument.h"
#include "editor/sqlitetool.h"
#include "editor/textdocument.h"
#include "resources/resources.h"
#include "common/seams.h"

namespace {

const int kFiles = 500;
const int kPerFile = 20;
// Files 0 to 49 lie in the folder that is renamed: 1,000 records.
const int kInFolder = 50;
const char kProject[] = "Bench";

QString fileKey(int i)
{
    return i < kInFolder ? QStringLiteral("qmr/src/big/f%1.lua").arg(i) : QStringLiteral("qmr/src/other/f%1.lua").arg(i);
}

bool makeDatabase(const QString& path)
{
    SQLiteTool store(path);
    if (!store.isConnected())
        return false;
    for (int i = 0; i < kFiles; ++i) {
        QList<BookMark> records;
        for (int line = 0; line < kPerFile; ++line)
            records.append(BookMark(kProject, fileKey(i), line * 3, QStringLiteral("local value%1 = %2").arg(line).arg(i)));
        store.UpdateBookData(records);
    }
    store.closeConnection();
    return true;
}

QStringList dump(const QString& path)
{
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_dump"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(QStringLiteral("SELECT projectname, filename, line, content FROM BookMark"), db);
            while (query.next())
                rows << query.value(0).toString() + '|' + query.value(1).toString() + '|' + query.value(2).toString()
                            + '|' + query.value(3).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_dump"));
    rows.sort();
    return rows;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The reference: the sqlite3 command, one transaction.
double sqliteRename(const QString& path, const QString& from, const QString& to, bool* ok)
{
    const QString sql = QStringLiteral("BEGIN;\nUPDATE BookMark SET filename = '%2' || substr(filename, %3) "
                                       "WHERE projectname = '%4' AND substr(filename, 1, %5) = '%1';\nCOMMIT;\n")
                            .arg(from, to)
                            .arg(from.size() + 1)
                            .arg(QLatin1String(kProject))
                            .arg(from.size());
    QElapsedTimer clock;
    clock.start();
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {path});
    sqlite.write(sql.toUtf8());
    sqlite.closeWriteChannel();
    *ok = sqlite.waitForFinished(30000) && sqlite.exitCode() == 0;
    return clock.nsecsElapsed() / 1e6;
}

// The application measures the GUI thread's passes through its event loop:
// the time spent handling events from one return to the loop to the next.
// Everything the thread does for the window (timers, posted calls, the
// page's slices, painting) runs inside some event's handling.  Time the
// thread was ready to run while the machine ran other programs (the
// kernel's count of its waiting for a processor) is taken off; time it
// waited on anything else, a lock say, counts.
class PassMeter : public QApplication
{
public:
    using QApplication::QApplication;

    // Passes are counted in stretches 0 to stretches - 1 (see setStretch).
    void startPasses(int stretches)
    {
        m_worstNs.assign(stretches, 0);
        m_stretch = 0;
        m_passNs = 0;
        m_measuring = true;
        m_queued = 0;
        if (m_sched < 0)
            m_sched = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        m_connection = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                                        [this]() { endPass(); });
    }
    // The time taken off since startPasses, in nanoseconds.
    qint64 queuedNs() const { return m_queued; }
    // The pass under way and those after it count in this stretch.
    void setStretch(int stretch) { m_stretch = stretch; }
    // The longest pass of each stretch since startPasses, in nanoseconds.
    std::vector<qint64> stopPasses()
    {
        endPass();
        QObject::disconnect(m_connection);
        m_measuring = false;
        return m_worstNs;
    }

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!m_measuring || m_depth > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        ++m_depth;
        const qint64 queuedBefore = runQueueNs();
        QElapsedTimer clock;
        clock.start();
        const bool result = QApplication::notify(receiver, event);
        const qint64 elapsed = clock.nsecsElapsed();
        const qint64 queued = runQueueNs() - queuedBefore;
        m_queued += queued;
        m_passNs += std::max<qint64>(0, elapsed - queued);
        --m_depth;
        return result;
    }

private:
    // The thread's time waiting for a processor so far (0 where the kernel
    // does not count it).
    qint64 runQueueNs() const
    {
        char text[96];
        if (m_sched < 0)
            return 0;
        const ssize_t size = ::pread(m_sched, text, sizeof text - 1, 0);
        if (size <= 0)
            return 0;
        text[size] = '\0';
        unsigned long long running = 0;
        unsigned long long waiting = 0;
        if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2)
            return 0;
        return qint64(waiting);
    }

    void endPass()
    {
        m_worstNs[m_stretch] = std::max(m_worstNs[m_stretch], m_passNs);
        m_passNs = 0;
    }

    bool m_measuring = false;
    int m_depth = 0;
    qint64 m_passNs = 0;
    int m_sched = -1;
    qint64 m_queued = 0;
    int m_stretch = 0;
    std::vector<qint64> m_worstNs;
    QMetaObject::Connection m_connection;
};

struct Panel {
    QSplitter splitter;
    MyCommand* panel = nullptr;
    explicit Panel(SQLiteTool* store)
    {
        splitter.addWidget(new QWidget);
        panel = new MyCommand(&splitter, &splitter);
        splitter.addWidget(panel);
        splitter.resize(1000, 700);
        panel->setBookMarkStore(store);
        panel->initBookMarkView();
        panel->setCurrentWidget(5);
        splitter.show();
    }
    // Waits, asleep between events (a tick looks at the thread's state),
    // until the bookmark thread and the page have caught up.
    void settle()
    {
        QTimer tick;
        tick.start(1);
        while (!(panel->bookMarkView() && panel->bookMarkIdle()))
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        tick.stop();
        QCoreApplication::processEvents();
    }
};

int pageLines(QStandardItemModel* model)
{
    int lines = 0;
    for (int p = 0; p < model->rowCount(); ++p)
        for (int f = 0; f < model->item(p)->rowCount(); ++f)
            lines += model->item(p)->child(f)->rowCount();
    return lines;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    PassMeter app(argc, argv);
    // The page paints with its images, as in the program.
    initTavrinResources();
    QLoggingCategory::setFilterRules("default.debug=false\ndefault.info=false");
    QTemporaryDir dir;
    const QString ours = dir.path() + "/ours.db";
    const QString theirs = dir.path() + "/theirs.db";
    if (!makeDatabase(ours) || !QFile::copy(ours, theirs)) {
        std::fprintf(stderr, "bookmarks: cannot make the database\n");
        return 1;
    }

    // --- folder rename
    std::unique_ptr<SQLiteTool> store(new SQLiteTool(ours));
    auto panel = std::make_unique<Panel>(store.get());
    panel->settle();
    if (pageLines(panel->panel->bookMarkModel()) != kFiles * kPerFile) {
        std::fprintf(stderr, "bookmarks: the page lacks rows\n");
        return 1;
    }
    std::vector<double> oursMs;
    std::vector<double> theirsMs;
    QString from = QStringLiteral("qmr/src/big/");
    QString to = QStringLiteral("qmr/src/large/");
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer clock;
        clock.start();
        panel->panel->UpdateDirBookmarkData(kProject, from, to);
        panel->settle();
        oursMs.push_back(clock.nsecsElapsed() / 1e6);
        bool ok = false;
        theirsMs.push_back(sqliteRename(theirs, from, to, &ok));
        if (!ok) {
            std::fprintf(stderr, "bookmarks: the sqlite3 command failed\n");
            return 1;
        }
        std::swap(from, to);
    }
    const QStringList oursRows = dump(ours);
    if (oursRows != dump(theirs) || oursRows.size() != kFiles * kPerFile
        || panel->panel->bookMarkLoop()->fileKeys(kProject, from).size() != kInFolder
        || pageLines(panel->panel->bookMarkModel()) != kFiles * kPerFile) {
        std::fprintf(stderr, "bookmarks: the two sides differ after the renames\n");
        return 1;
    }
    const double renameOurs = median(oursMs);
    const double renameTheirs = median(theirsMs);

    // --- the GUI thread while the bookmark thread works
    std::vector<std::unique_ptr<QWidget>> hosts;
    std::vector<ManageDocument*> docs;
    for (int i = 0; i < 40; ++i) {
        hosts.emplace_back(new QWidget);
        const QString path = QStringLiteral("/work/%1/%2").arg(QLatin1String(kProject), fileKey(100 + i));
        auto* doc = new ManageDocument(hosts.back().get(), path, nullptr, QFont(), QColor(Qt::black), nullptr,
                                       hosts.back().get());
        QString text;
        for (int line = 0; line < 200; ++line)
            text += QStringLiteral("local value%1 = %1\n").arg(line);
        doc->getScintilla()->setText(text);
        for (int line = 0; line < kPerFile; ++line) {
            doc->getScintilla()->setCursorPosition(line * 3, 0);
            doc->addOrRemoveBookmark();
        }
        docs.push_back(doc);
    }
    // A stream of toggles, each written to the store, and every 50th post a
    // folder rename of 1,000 records, while the page is shown.  The first
    // half of a run sets 300 bookmarks, the second takes them away again,
    // and the renames come in pairs, so every run starts from the same state
    // and does the same work.
    QString folder = from;
    const int kSteps = 600;
    const int kStretchSteps = 50;
    const int kStretches = kSteps / kStretchSteps + 1;
    auto stream = [&]() {
        app.startPasses(kStretches);
        int step = 0;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&]() {
            app.setStretch(step / kStretchSteps);
            const int pair = step % (kSteps / 2);
            ManageDocument* doc = docs[pair % docs.size()];
            doc->getScintilla()->setCursorPosition(1 + (pair % 150), 0);
            doc->addOrRemoveBookmark();
            panel->panel->updateBookMark(doc, true, true);
            if (step % 50 == 25) {
                const QString next = folder == from ? QStringLiteral("qmr/src/x/") : from;
                panel->panel->UpdateDirBookmarkData(kProject, folder, next);
                folder = next;
            }
            ++step;
        });
        driver.start(2);
        while (step < kSteps)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        driver.stop();
        app.setStretch(kStretches - 1);
        // And the project, with all 10,000 bookmarks, gets a new name and
        // then its old one back.
        panel->panel->UpdateProjectBookmarkData(kProject, QStringLiteral("Renamed"));
        panel->panel->UpdateProjectBookmarkData(QStringLiteral("Renamed"), kProject);
        // The store writes take a while yet.  The GUI thread waits for them
        // the way a window does, asleep between events, not spinning, which
        // would take the processor from the threads measured alongside it.
        panel->settle();
        return app.stopPasses();
    };
    const int kRuns = 9;
    std::vector<std::vector<double>> byStretch(kStretches);
    std::vector<double> runWorst;
    QString queuedText;
    for (int run = 0; run < kRuns; ++run) {
        const std::vector<qint64> worst = stream();
        for (int i = 0; i < kStretches; ++i)
            byStretch[i].push_back(worst[i] / 1e6);
        runWorst.push_back(*std::max_element(worst.begin(), worst.end()) / 1e6);
        queuedText += QString::asprintf(" %.2f", app.queuedNs() / 1e6);
    }
    // The map, the page and the store agree after all of it.
    panel->settle();
    const BookMarkData map = panel->panel->bookMarkLoop()->map();
    int mapLines = 0;
    for (const auto& files : map)
        for (const auto& records : files)
            mapLines += records.size();
    if (mapLines != dump(ours).size() || mapLines != pageLines(panel->panel->bookMarkModel())) {
        std::fprintf(stderr, "bookmarks: map, page and store differ after the stream\n");
        return 1;
    }
    if (folder != from || pageLines(panel->panel->bookMarkModel()) != kFiles * kPerFile) {
        std::fprintf(stderr, "bookmarks: the runs did not end where they began\n");
        return 1;
    }
    std::vector<double> stretchMs;
    for (const auto& runs : byStretch)
        stretchMs.push_back(median(runs));
    const double stallMs = *std::max_element(stretchMs.begin(), stretchMs.end());
    QString stretchText;
    for (double ms : stretchMs)
        stretchText += QString::asprintf(" %.2f", ms);
    QString runText;
    for (double ms : runWorst)
        runText += QString::asprintf(" %.2f", ms);

    panel.reset();
    std::fprintf(stderr,
                 "bookmark_folder_rename: panel %.2f ms, sqlite3 command %.2f ms (median of 7)\n"
                 "bookmark_gui_stall: longest pass per stretch (median of %d runs):%s ms\n"
                 "bookmark_gui_stall: longest pass per whole run:%s ms\n"
                 "bookmark_gui_stall: waits for a processor taken off per run:%s ms\n",
                 renameOurs, renameTheirs, kRuns, qPrintable(stretchText), qPrintable(runText), qPrintable(queuedText));
    std::printf("bench bookmark_folder_rename: %.2fx vs sqlite3 command (target <= 3)\n", renameOurs / renameTheirs);
    std::printf("bench bookmark_gui_stall: %.2fx vs 16 ms frame budget (target <= 1)\n", stallMs / 16.0);
    return 0;
}
