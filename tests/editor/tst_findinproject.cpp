// Find in project without widgets: result lines, files that cannot be
// searched, the batches of the delivery and a new search cancelling the
// one being delivered.  The result pane that shows the rows is tested in
// tests/device/tst_findrows.cpp.

#include "tests/common/testmain.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QThreadPool>
#include <QTimer>

#include "base/shownnames.h"
#include "editor/findinproject.h"
#include "editor/linepiece.h"
#include "common/seams.h"
#include "tests/editor/findfixture.h"
#include "tests/editor/minified.h"

namespace {

struct Batch {
    QStringList lines;
    bool first = false;
    qint64 at = 0;  // ms since the search started
};

// Waits for a timer started now that outlasts twice a batch spacing.  The
// delivery looks for lines more often than it sends batches, so a batch it
// had due when this starts comes before the timer fires.
bool outlastBatchDue()
{
    QTimer later;
    later.setSingleShot(true);
    QSignalSpy fired(&later, &QTimer::timeout);
    later.start(2 * ProjectSearchDelivery::kBatchSpacingMs);
    return QTest::qWaitFor([&fired] { return fired.count() == 1; }, 60000);
}

// Records the batches of a delivery.
class Recorder : public QObject
{
public:
    explicit Recorder(ProjectSearchDelivery* delivery)
    {
        clock.start();
        connect(delivery, &ProjectSearchDelivery::batch, this, [this](const QStringList& lines, bool first) {
            batches.append({lines, first, clock.elapsed()});
        });
        connect(delivery, &ProjectSearchDelivery::finished, this, [this]() { ++finishedCount; });
    }
    QList<Batch> batches;
    int finishedCount = 0;
    QElapsedTimer clock;
};

} // namespace

class tst_FindInProject : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void resultLines();
    void lineEnds_data();
    void lineEnds();
    void namesOnOneRow_data();
    void namesOnOneRow();
    void filesThatCannotBeSearched();
    void linksOutOfTheProject();
    void minifiedFiles_data();
    void minifiedFiles();
    void searchStopsAtTheLinesThePaneKeeps();
    void batches_data();
    void batches();
    void secondSearchDuringDelivery();
    void cancelledSearchDeliversNothing();

private:
    QString write(const QString& relative, const QByteArray& content);
    QStringList filesWithHits(const QString& folder, const QByteArray& word, int hits, QStringList* lines = nullptr);
    ProjectSearchRequest request(const QString& text, const QStringList& files) const;
    QStringList search(const ProjectSearchRequest& request, QVector<RowTarget>* targets = nullptr);

    QTemporaryDir m_dir;
};

void tst_FindInProject::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString tst_FindInProject::write(const QString& relative, const QByteArray& content)
{
    return FindFixture::write(m_dir, relative, content);
}

// Files holding word hits times in all, 37 hits a file at most; lines gets
// the result lines expected.
QStringList tst_FindInProject::filesWithHits(const QString& folder, const QByteArray& word, int hits,
                                             QStringList* lines)
{
    QStringList files;
    for (int f = 0; hits > 0 || f == 0; ++f) {
        const QString path = m_dir.filePath(QStringLiteral("%1/qmr/src/f%2.lua").arg(folder).arg(f, 3, 10, QLatin1Char('0')));
        QByteArray text = "-- nothing here\n";
        for (int i = 0; i < 37 && hits > 0; ++i, --hits) {
            const QByteArray line = "local x" + QByteArray::number(i) + " = " + word;
            text += "\t" + line + "\n";
            if (lines)
                *lines << path + QStringLiteral("(%1) ").arg(i + 2) + QString::fromLatin1(line) + QLatin1Char('\r');
        }
        files << write(QDir(m_dir.path()).relativeFilePath(path), text);
    }
    return files;
}

ProjectSearchRequest tst_FindInProject::request(const QString& text, const QStringList& files) const
{
    return FindFixture::request(text, files);
}

QStringList tst_FindInProject::search(const ProjectSearchRequest& request, QVector<RowTarget>* targets)
{
    return FindFixture::search(request, targets);
}

void tst_FindInProject::resultLines()
{
    const QString a = write(QStringLiteral("lines/qmr/src/a.lua"),
                            "local find = 1\r\n\r\n  if   find  then find() end\r\nfinding = find_x\n");
    const QString b = write(QStringLiteral("lines/qmr/ui/b.json"), "{\"find\" :\xc2\xa0\"Find\"}\n");
    ProjectSearchRequest r = request(QStringLiteral("find"), {a, b});
    r.wholeWord = true;
    QCOMPARE(search(r), QStringList({a + "(1) local find = 1\r",
                                     a + "(3) if find then find() end\r",
                                     a + "(3) if find then find() end\r",
                                     b + "(1) {\"find\" : \"Find\"}\r"}));
    r.caseSensitive = false;
    QCOMPARE(search(r).size(), 5);
    r.wholeWord = false;
    QCOMPARE(search(r).size(), 7);

    // Text of another character set that decodes cleanly is searched too.
    const QString gb = write(QStringLiteral("lines/qmr/src/gb.lua"),
                             QTextCodec::codecForName("GB18030")->fromUnicode(QString::fromUtf8("-- 中文\nlocal 中文 = 1\n")));
    QCOMPARE(search(request(QString::fromUtf8("中文"), {gb})),
             QStringList({gb + QString::fromUtf8("(1) -- 中文\r"), gb + QString::fromUtf8("(2) local 中文 = 1\r")}));
    const QString wide = write(QStringLiteral("lines/qmr/src/wide.lua"),
                               QTextCodec::codecForName("UTF-16LE")->fromUnicode(QString::fromUtf8("\xef\xbb\xbf" "a\n中文\n")));
    QCOMPARE(search(request(QString::fromUtf8("中文"), {wide})), QStringList(wide + QString::fromUtf8("(2) 中文\r")));
    QCOMPARE(search(request(QString(), {a, b})), QStringList());
}

// A row ends at "\n", "\r\n" and a lone "\r" alike, as the editor and the
// pane end it: each match names its own line, with that line's text.
void tst_FindInProject::lineEnds_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("rows");  // "(line) text" of each match

    const QStringList three{"(1) hit one", "(3) two hit", "(4) hit three"};
    QTest::newRow("line feeds") << QByteArray("hit one\n\ntwo hit\nhit three\n") << three;
    QTest::newRow("CR LF") << QByteArray("hit one\r\n\r\ntwo hit\r\nhit three\r\n") << three;
    QTest::newRow("carriage returns") << QByteArray("hit one\r\rtwo hit\rhit three\r") << three;
    QTest::newRow("mixed") << QByteArray("hit one\r\n\rtwo hit\nhit three") << three;
    QTest::newRow("LF CR is two line ends") << QByteArray("hit one\n\rtwo hit\r\nhit three") << three;
    QTest::newRow("carriage return after the last hit") << QByteArray("x\ry\r\nz hit\r")
                                                        << QStringList{"(3) z hit"};
}

void tst_FindInProject::lineEnds()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, rows);
    const QString path = write(QStringLiteral("ends/qmr/src/%1.lua").arg(QTest::currentDataTag()), content);
    QStringList expected;
    for (const QString& row : rows)
        expected << path + row + QLatin1Char('\r');
    QCOMPARE(search(request(QStringLiteral("hit"), {path})), expected);
}

// A file's name may hold a line break: its row shows the name escaped, so
// the pane keeps it one row, and the row leads back to the file.
void tst_FindInProject::namesOnOneRow_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");

    QTest::newRow("line feed") << "two\nrows.lua" << "two\\nrows.lua";
    QTest::newRow("carriage return") << "cr\rname.lua" << "cr\\rname.lua";
    QTest::newRow("tab and escape") << "tab\t\x1b.lua" << "tab\\t\\x1B.lua";
    QTest::newRow("line separator") << QString::fromUtf8("sep\u2028x.lua") << "sep\\u2028x.lua";
    // A backslash of the name is doubled: no other name shows the same row.
    QTest::newRow("backslash n in the name") << "back\\nslash.lua" << "back\\\\nslash.lua";
    QTest::newRow("backslash") << "a\\b.lua" << "a\\\\b.lua";
    QTest::newRow("plain") << "plain name.lua" << "plain name.lua";
}

void tst_FindInProject::namesOnOneRow()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    const QString folder = m_dir.filePath(QStringLiteral("names/%1/qmr/src").arg(QTest::currentDataTag()));
    const QString path = write(QDir(m_dir.path()).relativeFilePath(folder) + QLatin1Char('/') + name,
                               "-- nothing\nlocal hit = 1\n");
    QVERIFY(QFileInfo(path).isFile());
    ProjectSearchRequest r = request(QStringLiteral("hit"), {path, folder + "/gone\n.lua"});
    QVector<RowTarget> targets;
    const QStringList lines = search(r, &targets);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), folder + QLatin1Char('/') + shown + "(2) local hit = 1\r");
    QCOMPARE(lines.at(1), "open file(" + folder + "/gone\\n.lua) failed\r");

    // The match leads to its file; the note about a file leads nowhere.
    QCOMPARE(targets.size(), 2);
    QCOMPARE(targets.at(0).file, path);
    QCOMPARE(targets.at(0).line, 1);
    QVERIFY(!targets.at(1).leadsSomewhere());
}

void tst_FindInProject::filesThatCannotBeSearched()
{
    const QString first = write(QStringLiteral("bad/qmr/src/1.lua"), "hit\n");
    const QString binary = write(QStringLiteral("bad/qmr/src/2.lua"), QByteArray("hit\xff\xfe\xff\x00\x80", 8));
    const QString gone = m_dir.filePath(QStringLiteral("bad/qmr/src/3.lua"));
    const QString last = write(QStringLiteral("bad/qmr/ui/4.json"), "\"hit\"\n");
    const QStringList lines = search(request(QStringLiteral("hit"), {first, binary, gone, last}));
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), first + "(1) hit\r");
    QVERIFY2(lines.at(1).contains(binary) && !lines.at(1).contains(binary + "("), qPrintable(lines.at(1)));
    QCOMPARE(lines.at(2), "open file(" + gone + ") failed\r");
    QCOMPARE(lines.at(3), last + "(1) \"hit\"\r");

    // Names that are not UTF-8 (given as shown) are said first, not read.
    ProjectSearchRequest r = request(QStringLiteral("hit"), {first});
    r.unlisted = QStringList{m_dir.filePath(QStringLiteral("bad/qmr/src/x\\xFF.lua"))};
    QCOMPARE(search(r), QStringList({"the name of the file(" + r.unlisted.first()
                                         + ") is not valid UTF-8, it is not searched\r",
                                     first + "(1) hit\r"}));
}

void tst_FindInProject::linksOutOfTheProject()
{
    const QString outside = write(QStringLiteral("elsewhere/secret.lua"), "hit outside\n");
    const QString inside = write(QStringLiteral("linked/qmr/src/real.lua"), "hit inside\n");
    const QString project = m_dir.filePath(QStringLiteral("linked"));
    QVERIFY(QFile::link(outside, project + "/qmr/src/out.lua"));
    QVERIFY(QFile::link(inside, project + "/qmr/src/in.lua"));
    QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("elsewhere")), project + "/qmr/src/outdir"));
    ProjectSearchRequest r = request(QStringLiteral("hit"), {project + "/qmr/src/out.lua", project + "/qmr/src/in.lua",
                                                             project + "/qmr/src/outdir/secret.lua", inside});
    r.projectFolder = project;
    const QStringList lines = search(r);
    QCOMPARE(lines.size(), 4);
    QVERIFY(!lines.at(0).contains(QLatin1String("hit outside")));
    QVERIFY(lines.at(0).contains(project + "/qmr/src/out.lua"));
    QCOMPARE(lines.at(1), project + "/qmr/src/in.lua(1) hit inside\r");
    QVERIFY(!lines.at(2).contains(QLatin1String("hit outside")));
    QCOMPARE(lines.at(3), inside + "(1) hit inside\r");

    // A folder swapped for a link out of the project after the search looked
    // where its file lies: nothing is read through the link.
    const QString moved = write(QStringLiteral("swapped/qmr/src/sub/x.lua"), "hit inside\n");
    write(QStringLiteral("elsewhere/sub/x.lua"), "hit outside\n");
    const QString swapped = m_dir.filePath(QStringLiteral("swapped"));
    Seams::afterEntryChecked = [&](const QString& path) {
        if (path == moved && QDir().rename(swapped + "/qmr/src/sub", swapped + "/qmr/src/aside"))
            QFile::link(m_dir.filePath(QStringLiteral("elsewhere/sub")), swapped + "/qmr/src/sub");
    };
    r = request(QStringLiteral("hit"), {moved});
    r.projectFolder = swapped;
    const QStringList after = search(r);
    Seams::afterEntryChecked = nullptr;
    QVERIFY(QFileInfo(swapped + "/qmr/src/sub").isSymLink());
    QCOMPARE(after, QStringList("open file(" + moved + ") failed\r"));
}

void tst_FindInProject::minifiedFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rows");  // result lines of matches
    QTest::addColumn<qint64>("notListed");

    // A row holds a piece of its line around the match, however long the
    // line: one row per match of a 3 MB line would otherwise hold the whole
    // line each time.
    const QByteArray needles = minifiedLine(3 << 20, "tapWhenReady", 64 << 10);
    QTest::newRow("needles in a 3 MB line") << needles << "tapWhenReady" << needles.count("tapWhenReady") << qint64(0);
    QTest::newRow("needle at both ends of a long line")
        << "tapWhenReady;" + minifiedLine(100000) + "tapWhenReady" << "tapWhenReady" << 2 << qint64(0);
    // Every statement matches: the file's first thousand are listed, the
    // rest counted.
    QTest::newRow("a match in every statement") << minifiedLine(24000) << "a+1" << 1000 << qint64(3000);
    QTest::newRow("long line, letter case ignored")
        << minifiedLine(6000).toUpper() << "a+1" << 1000 << qint64(0);
}

void tst_FindInProject::minifiedFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    QFETCH(int, rows);
    QFETCH(qint64, notListed);
    const QString path = write(QStringLiteral("minified/qmr/src/%1.lua").arg(QTest::currentDataTag()), content);
    ProjectSearchRequest r = request(text, {path});
    r.caseSensitive = QString::fromLatin1(QTest::currentDataTag()).indexOf(QLatin1String("case ignored")) < 0;
    const QStringList lines = search(r);
    QCOMPARE(lines.size(), rows + (notListed > 0 ? 1 : 0));
    const QString head = path + QStringLiteral("(1) ");
    for (int i = 0; i < rows; ++i) {
        const QString& line = lines.at(i);
        QVERIFY2(line.startsWith(head) && line.endsWith(QLatin1Char('\r')), qPrintable(line.left(300)));
        const QString piece = line.mid(head.size(), line.size() - head.size() - 1);
        QVERIFY2(piece.size() <= kLinePieceChars + 2, qPrintable(QString::number(piece.size())));
        QVERIFY2(piece.contains(text, Qt::CaseInsensitive), qPrintable(piece));
        // A piece of the line, marked where the line goes on.
        QString bare = piece;
        const bool before = bare.startsWith(QChar(0x2026));
        const bool after = bare.endsWith(QChar(0x2026));
        bare = bare.mid(before ? 1 : 0, bare.size() - (before ? 1 : 0) - (after ? 1 : 0));
        const QString whole = QString::fromLatin1(content);
        QVERIFY(whole.contains(bare));
        QCOMPARE(before, !whole.startsWith(bare));
        QCOMPARE(after, !whole.endsWith(bare));
    }
    if (notListed > 0)
        QCOMPARE(lines.last(), QStringLiteral("the file(%1) has %2 more matches, they are not listed\r").arg(path).arg(notListed));
}

void tst_FindInProject::searchStopsAtTheLinesThePaneKeeps()
{
    // 101 files of a thousand matches each: the search ends at the hundred
    // thousand lines the pane keeps, and says so.
    QStringList files;
    for (int f = 0; f < 101; ++f)
        files << write(QStringLiteral("many/qmr/src/f%1.lua").arg(f), QByteArray("hit\n").repeated(1000));
    const QStringList lines = search(request(QStringLiteral("hit"), files));
    QCOMPARE(lines.size(), 100001);
    QCOMPARE(lines.at(99999), files.at(99) + QStringLiteral("(1000) hit\r"));
    QCOMPARE(lines.last(), QStringLiteral("the search stopped after 100000 result lines\r"));
}

void tst_FindInProject::batches_data()
{
    QTest::addColumn<int>("hits");
    QTest::addColumn<QList<int>>("sizes");
    QTest::newRow("no hit: one empty batch") << 0 << QList<int>{0};
    QTest::newRow("one hit") << 1 << QList<int>{1};
    QTest::newRow("100 hits") << 100 << QList<int>{100};
    QTest::newRow("200 hits") << 200 << QList<int>{100, 100};
    QTest::newRow("250 hits") << 250 << QList<int>{100, 100, 50};
    QTest::newRow("1000 hits") << 1000 << QVector<int>(10, 100).toList();
}

void tst_FindInProject::batches()
{
    QFETCH(int, hits);
    QFETCH(QList<int>, sizes);
    QStringList expected;
    const QStringList files = filesWithHits(QStringLiteral("batches%1").arg(hits), "needle", hits, &expected);
    ProjectSearchDelivery delivery;
    Recorder recorder(&delivery);
    delivery.start(request(QStringLiteral("needle"), files));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.finishedCount, 1, 10000);
    QVERIFY(!delivery.isRunning());

    QList<int> seen;
    QStringList all;
    for (int i = 0; i < recorder.batches.size(); ++i) {
        const Batch& batch = recorder.batches.at(i);
        seen << batch.lines.size();
        all << batch.lines;
        QCOMPARE(batch.first, i == 0);
        if (i > 0)
            QVERIFY2(batch.at - recorder.batches.at(i - 1).at >= ProjectSearchDelivery::kBatchSpacingMs,
                     qPrintable(QString::number(batch.at)));
    }
    QCOMPARE(seen, sizes);
    // In file order, each file's hits in line order.
    QCOMPARE(all, expected);
}

void tst_FindInProject::secondSearchDuringDelivery()
{
    QStringList files = filesWithHits(QStringLiteral("second"), "alpha", 600);
    files << write(QStringLiteral("second/qmr/ui/b.json"), QByteArray("\"beta\"\n").repeated(30));
    ProjectSearchDelivery delivery;
    Recorder recorder(&delivery);
    delivery.start(request(QStringLiteral("alpha"), files));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.batches.size() >= 2, 10000);
    // All of the first search's lines are found: a stale batch would have
    // lines to carry.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    QVERIFY(delivery.isRunning());
    const int before = recorder.batches.size();
    delivery.start(request(QStringLiteral("beta"), files));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.finishedCount, 1, 10000);
    // A batch of the first search still on its way would come before this.
    QVERIFY(outlastBatchDue());

    const QList<Batch> after = recorder.batches.mid(before);
    QCOMPARE(after.size(), 1);
    QVERIFY(after.first().first);
    QCOMPARE(after.first().lines.size(), 30);
    for (const QString& line : after.first().lines)
        QVERIFY(line.endsWith(QLatin1String("\"beta\"\r")));
}

void tst_FindInProject::cancelledSearchDeliversNothing()
{
    const QStringList files = filesWithHits(QStringLiteral("cancelled"), "gamma", 300);
    ProjectSearchDelivery delivery;
    Recorder recorder(&delivery);
    delivery.start(request(QStringLiteral("gamma"), files));
    delivery.cancel();
    QVERIFY(!delivery.isRunning());
    // Whatever the cancelled search found is there once its task has ended;
    // a delivery of it would come before a timer started after that.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    QVERIFY(outlastBatchDue());
    QCOMPARE(recorder.batches.size(), 0);
    QCOMPARE(recorder.finishedCount, 0);

    // A delivery destroyed while its search runs leaves the worker to end by itself.
    {
        ProjectSearchDelivery doomed;
        doomed.start(request(QStringLiteral("gamma"), files));
    }
    QThreadPool::globalInstance()->waitForDone();
}

TAVRIN_TEST_MAIN(tst_FindInProject)
#include "tst_findinproject.moc"
