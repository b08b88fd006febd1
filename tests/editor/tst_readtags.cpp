// The tag-file reader on hand-made tag files: pseudo-tags, bisection of
// sorted files down to the first of several equal names, sequential scans of
// unsorted ones, long lines (and what reading them costs), extension fields,
// a pipe in the tag file's place.

#include "tests/common/testmain.h"
#include "tests/common/bytesread.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>

#include "editor/readtags.h"
#include "tests/common/pipewatch.h"

namespace {

const QByteArray kSortedHeader =
    "!_TAG_FILE_FORMAT\t2\t/extended format/\n"
    "!_TAG_FILE_SORTED\t1\t/0=unsorted, 1=sorted, 2=foldcase/\n"
    "!_TAG_PROGRAM_AUTHOR\tSomeone\t//\n"
    "!_TAG_PROGRAM_NAME\tTagger\t//\n"
    "!_TAG_PROGRAM_URL\thttp://127.0.0.1/\t/official site/\n"
    "!_TAG_PROGRAM_VERSION\t5.9\t//\n";

// Builds one extended-format tag line whose address is a line number and whose kind is "f". When
// width is given, a signature field pads the line to width bytes including the newline. For
// example, "a", "/x.lua", 1 is 14 bytes; with width 60 it gets 32 x's: 14 + 12 + 32 + 1 + 1 = 60.
QByteArray tagLine(const QByteArray& name, const QByteArray& file, int line, int width = 0)
{
    QByteArray text = name + '\t' + file + '\t' + QByteArray::number(line) + ";\"\tf";
    if (text.size() + 1 < width)
        text += "\tsignature:(" + QByteArray(width - text.size() - 14, 'x') + ')';
    return text + '\n';
}

// The (file, line) pairs every lookup of name yields, in order.
QList<QPair<QByteArray, unsigned long>> lookUp(const QString& path, const QByteArray& name, int options = 0)
{
    QList<QPair<QByteArray, unsigned long>> hits;
    TagFileInfo info;
    // tagsOpen returns null on failure, and then the list stays empty.
    TagFile* file = tagsOpen(QFile::encodeName(path).constData(), &info);
    if (!file)
        return hits;
    TagEntry entry;
    // tagsFind puts the first match in entry and tagsFindNext moves on to the next match, so hits
    // come out in the order the reader yields them.
    if (tagsFind(file, &entry, name.constData(), options) == TagSuccess) {
        do {
            hits.append(qMakePair(QByteArray(entry.file), entry.lineNumber));
            if (hits.size() > 100000)
                break;  // a reader that never ends must not hang the test
        } while (tagsFindNext(file, &entry) == TagSuccess);
    }
    // The hits hold QByteArray copies of entry.file, so they outlive the handle closed here.
    tagsClose(file);
    return hits;
}

using Hits = QList<QPair<QByteArray, unsigned long>>;

} // namespace

class tst_ReadTags : public QObject {
    Q_OBJECT

private slots:
    void init();
    void pseudoTags();
    void lookups_data();
    void lookups();
    void everyNameOfALargeFile();
    void entryFields_data();
    void entryFields();
    void longLinesAreReadOnce_data();
    void longLinesAreReadOnce();
    void missingFile();
    void pipeIsNoTagFile();
    void fileShrunkWhileOpen();

private:
    QString write(const QByteArray& content);
    // m_dir lives as long as the test object, so every file written stays until the whole test
    // ends.
    QTemporaryDir m_dir;
    // Numbers the files so each write gets a new name and no row ever reads an earlier row's
    // table.
    int m_count = 0;
};

// Writes content to a new file and returns its path. If the open fails, the path is returned
// anyway, and the lookup then meets a missing file.
QString tst_ReadTags::write(const QByteArray& content)
{
    const QString path = m_dir.filePath(QStringLiteral("tags%1").arg(++m_count));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

void tst_ReadTags::init()
{
    // Runs before each test function, so a temporary folder that could not be made fails every
    // test instead of writing files elsewhere.
    QVERIFY(m_dir.isValid());
}

void tst_ReadTags::pseudoTags()
{
    TagFileInfo info;
    TagFile* file = tagsOpen(QFile::encodeName(write(kSortedHeader + tagLine("a", "/x.lua", 1))).constData(), &info);
    QVERIFY(file);
    QVERIFY(info.opened);
    // The "!_TAG_FILE_FORMAT" value 2 and the "!_TAG_FILE_SORTED" value 1 of kSortedHeader come
    // back here as format and sort.
    QCOMPARE(info.format, short(2));
    QCOMPARE(info.sort, int(TagSorted));
    QCOMPARE(QByteArray(info.author), QByteArray("Someone"));
    QCOMPARE(QByteArray(info.name), QByteArray("Tagger"));
    QCOMPARE(QByteArray(info.url), QByteArray("http://127.0.0.1/"));
    QCOMPARE(QByteArray(info.version), QByteArray("5.9"));
    // A live handle closes with TagSuccess, while a null one gives TagFailure, as missingFile
    // checks.
    QCOMPARE(tagsClose(file), TagSuccess);

    // Without pseudo-tags: format 1, unsorted, no texts.
    file = tagsOpen(QFile::encodeName(write(tagLine("a", "/x.lua", 1))).constData(), &info);
    QVERIFY(file);
    QCOMPARE(info.format, short(1));
    QCOMPARE(info.sort, int(TagUnsorted));
    // With no pseudo-tags, each text pointer is left null rather than pointing to an empty string.
    QVERIFY(!info.author && !info.name && !info.url && !info.version);
    tagsClose(file);
}

void tst_ReadTags::lookups_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("options");
    QTest::addColumn<Hits>("expected");

    // Five lines in name order, with "beta" three times in three files, so bisection has to land
    // on the first "beta" and then step forward.
    const QByteArray three = tagLine("alpha", "/a.lua", 1) + tagLine("beta", "/a.lua", 2)
                             + tagLine("beta", "/b.lua", 3) + tagLine("beta", "/c.lua", 4)
                             + tagLine("gamma", "/a.lua", 5);
    const Hits threeBetas = {{"/a.lua", 2}, {"/b.lua", 3}, {"/c.lua", 4}};
    QTest::newRow("sorted: repeated name in file order") << kSortedHeader + three << QByteArray("beta") << 0 << threeBetas;
    QTest::newRow("sorted: first name") << kSortedHeader + three << QByteArray("alpha") << 0 << Hits{{"/a.lua", 1}};
    QTest::newRow("sorted: last name") << kSortedHeader + three << QByteArray("gamma") << 0 << Hits{{"/a.lua", 5}};
    QTest::newRow("sorted: name past the end") << kSortedHeader + three << QByteArray("zeta") << 0 << Hits();
    // Bytewise, uppercase sorts before lowercase, so "Aaa" lies before the first tag line.
    QTest::newRow("sorted: name before the start") << kSortedHeader + three << QByteArray("Aaa") << 0 << Hits();
    // "bet" sorts between "alpha" and "beta" but equals neither.
    QTest::newRow("sorted: name between two") << kSortedHeader + three << QByteArray("bet") << 0 << Hits();
    // Without TagIgnoreCase the comparison is case-sensitive.
    QTest::newRow("sorted: case differs") << kSortedHeader + three << QByteArray("Beta") << 0 << Hits();
    // Without TagPartialMatch the whole name must be equal.
    QTest::newRow("sorted: a prefix of a name is no match") << kSortedHeader + three << QByteArray("gam") << 0 << Hits();
    // With TagPartialMatch, "be" as a prefix matches all three "beta" lines.
    QTest::newRow("sorted: partial match option") << kSortedHeader + three << QByteArray("be") << int(TagPartialMatch) << threeBetas;

    // The lines are in no order, so both "beta" hits can come out in file order only through a
    // full sequential scan.
    QByteArray unsorted = tagLine("gamma", "/a.lua", 5) + tagLine("beta", "/c.lua", 4) + tagLine("alpha", "/a.lua", 1)
                          + tagLine("beta", "/a.lua", 2);
    const Hits scattered = {{"/c.lua", 4}, {"/a.lua", 2}};
    QTest::newRow("no sort pseudo-tag: sequential") << unsorted << QByteArray("beta") << 0 << scattered;
    QTest::newRow("sorted 0: sequential")
        << "!_TAG_FILE_SORTED\t0\t//\n" + unsorted << QByteArray("beta") << 0 << scattered;
    QTest::newRow("sorted 2: sequential for a case-sensitive search")
        << "!_TAG_FILE_SORTED\t2\t//\n" + unsorted << QByteArray("beta") << 0 << scattered;
    // TagIgnoreCase finds "BETA" too, and the scan reports it last, as it stands last in the file.
    QTest::newRow("unsorted: ignore-case option")
        << unsorted + tagLine("BETA", "/d.lua", 9) << QByteArray("Beta") << int(TagIgnoreCase)
        << Hits{{"/c.lua", 4}, {"/a.lua", 2}, {"/d.lua", 9}};

    // Lines beyond the first buffer sizes, around the bisection's points.
    QByteArray longLines;
    // There are 26 lines, "aname" to "zname". Each line's number is its letter's character code,
    // and only "mname" is 700 bytes long while the rest are 300.
    for (char c = 'a'; c <= 'z'; ++c)
        longLines += tagLine(QByteArray(1, c) + "name", "/long.lua", c, c == 'm' ? 700 : 300);
    QTest::newRow("300-byte lines") << kSortedHeader + longLines << QByteArray("qname") << 0 << Hits{{"/long.lua", 'q'}};
    QTest::newRow("a 700-byte line") << kSortedHeader + longLines << QByteArray("mname") << 0 << Hits{{"/long.lua", 'm'}};
    QTest::newRow("last of long lines") << kSortedHeader + longLines << QByteArray("zname") << 0 << Hits{{"/long.lua", 'z'}};

    // Equal names across several 512-byte steps: the lookup lands in their
    // middle and must step back to the first.
    QByteArray manyDuplicates;
    Hits dupHits;
    // Each line is 60 bytes, so the 60 "dup" lines take 3600 bytes, about seven 512-byte steps,
    // with 1800 bytes of other names on either side.
    for (int i = 0; i < 30; ++i)
        manyDuplicates += tagLine("aaa", "/before.lua", i + 1, 60);
    for (int i = 0; i < 60; ++i) {
        manyDuplicates += tagLine("dup", "/dup.lua", i + 1, 60);
        dupHits.append({"/dup.lua", static_cast<unsigned long>(i + 1)});
    }
    for (int i = 0; i < 30; ++i)
        manyDuplicates += tagLine("zzz", "/after.lua", i + 1, 60);
    QTest::newRow("duplicates across 512-byte boundaries") << kSortedHeader + manyDuplicates << QByteArray("dup") << 0 << dupHits;

    // One "aaa" line, then five "zzz" lines of 300 bytes each. The run of matches ends at the end
    // of the file, so stepping forward has to stop there.
    QByteArray lastDuplicates = tagLine("aaa", "/a.lua", 1, 300);
    Hits lastHits;
    for (int i = 0; i < 5; ++i) {
        lastDuplicates += tagLine("zzz", "/z.lua", i + 1, 300);
        lastHits.append({"/z.lua", static_cast<unsigned long>(i + 1)});
    }
    QTest::newRow("duplicates at the end of the file") << kSortedHeader + lastDuplicates << QByteArray("zzz") << 0 << lastHits;

    // A lone "b" line, with no tab, still counts as an entry, and the blank lines must not derail
    // the bisection on its way to "c".
    QTest::newRow("empty lines are skipped, a line without a tab is a bare name")
        << kSortedHeader + "\n" + tagLine("a", "/a.lua", 1) + "\n\nb\n" + tagLine("c", "/c.lua", 3)
        << QByteArray("c") << 0 << Hits{{"/c.lua", 3}};
    // There is no header, so this file is scanned. The entry's line number is 7 only if the "\r"
    // is dropped from the line first.
    QTest::newRow("carriage returns are no part of the line")
        << QByteArray("name\t/x.lua\t7\r\n") << QByteArray("name") << 0 << Hits{{"/x.lua", 7}};
    // A refused open and a failed find both give an empty list, so this row only checks that
    // nothing is found.
    QTest::newRow("empty file") << QByteArray() << QByteArray("name") << 0 << Hits();
}

void tst_ReadTags::lookups()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, name);
    QFETCH(int, options);
    QFETCH(Hits, expected);
    QCOMPARE(lookUp(write(content), name, options), expected);
}

void tst_ReadTags::everyNameOfALargeFile()
{
    // Random names, some repeated many times, line lengths from 20 to 900
    // bytes: every name present is found completely, every absent one not.
    QRandomGenerator random(7);
    QList<QPair<QByteArray, int>> tags;
    for (int i = 0; i < 1500; ++i) {
        QByteArray name;
        const int length = 1 + static_cast<int>(random.bounded(6));
        for (int c = 0; c < length; ++c)
            name += static_cast<char>('a' + random.bounded(4) + (random.bounded(5) == 0 ? 'A' - 'a' : 0));
        // One name in ten repeats 1 to 40 times, which gives runs of equal names for the bisection
        // to step back through.
        const int repeats = random.bounded(10) == 0 ? 1 + static_cast<int>(random.bounded(40)) : 1;
        for (int r = 0; r < repeats; ++r)
            tags.append({name, static_cast<int>(tags.size() + 1)});
    }
    // The stable sort by bytes keeps equal names in increasing number order, which is both the
    // file order and the order expected from lookUp.
    std::stable_sort(tags.begin(), tags.end(), [](const QPair<QByteArray, int>& a, const QPair<QByteArray, int>& b) {
        return a.first < b.first;
    });
    QByteArray content = kSortedHeader;
    QMap<QByteArray, Hits> expected;
    for (const auto& tag : tags) {
        // One line in eight is 400 to 899 bytes long, and the rest are 20 to 99. A width below the
        // text's own length adds no padding.
        const int width = random.bounded(8) == 0 ? 400 + static_cast<int>(random.bounded(500))
                                                 : 20 + static_cast<int>(random.bounded(80));
        content += tagLine(tag.first, "/f.lua", tag.second, width);
        expected[tag.first].append({"/f.lua", static_cast<unsigned long>(tag.second)});
    }
    const QString path = write(content);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(lookUp(path, it.key()), it.value());
    // "E" and "e" lie outside the letters used. Seven letters exceed the longest name of six. "~"
    // sorts after every letter and "!" before every letter.
    for (const QByteArray& absent : {QByteArray("E"), QByteArray("aaaaaaa"), QByteArray("ddddddd"),
                                     QByteArray("e"), QByteArray("~"), QByteArray("!")}) {
        QVERIFY2(lookUp(path, absent).isEmpty(), absent.constData());
    }
}

void tst_ReadTags::entryFields_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<int>("lineNumber");
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<bool>("fileScope");
    QTest::addColumn<QByteArray>("fields");

    // The "line:" field overrides the address for lineNumber, while pattern keeps the raw "12".
    // The bare "f" becomes the kind, and neither is listed among the other fields.
    QTest::newRow("number, bare kind, line field wins")
        << QByteArray("n\t/a.lua\t12;\"\tf\tline:40") << QByteArray("12") << 40 << QByteArray("f") << false << QByteArray();
    // "kind:" sets the kind, and an empty "file:" field sets fileScope. Neither of them shows up
    // in the fields list, and a pattern address leaves lineNumber at 0.
    QTest::newRow("pattern address")
        << QByteArray("n\t/a.lua\t/^function n()$/;\"\tkind:function\tfile:")
        << QByteArray("/^function n()$/") << 0 << QByteArray("function") << true << QByteArray();
    // An escaped "\/" does not end the pattern.
    QTest::newRow("escaped delimiter inside the pattern")
        << QByteArray("n\t/a.lua\t/^a\\/b$/;\"\tf") << QByteArray("/^a\\/b$/") << 0 << QByteArray("f") << false << QByteArray();
    QTest::newRow("backward pattern")
        << QByteArray("n\t/a.lua\t?^n?;\"\tv") << QByteArray("?^n?") << 0 << QByteArray("v") << false << QByteArray();
    // With no closing "/", the pattern runs to the end of the line, so no kind or field is parsed.
    QTest::newRow("pattern without its end: no fields")
        << QByteArray("n\t/a.lua\t/^n;\"\tf") << QByteArray("/^n;\"\tf") << 0 << QByteArray() << false << QByteArray();
    QTest::newRow("other fields in order")
        << QByteArray("n\t/a.lua\t3;\"\tm\tclass:M\tsignature:(a, b)")
        << QByteArray("3") << 3 << QByteArray("m") << false << QByteArray("class=M;signature=(a, b);");
    // Without ';"' there is no kind and there are no fields.
    QTest::newRow("number without fields") << QByteArray("n\t/a.lua\t9") << QByteArray("9") << 9 << QByteArray() << false << QByteArray();

    // There are 45 extension fields, so the reader must grow its field list beyond its first size
    // and keep every field in order.
    QByteArray many = "n\t/a.lua\t1;\"\tf";
    QByteArray manyFields;
    for (int i = 0; i < 45; ++i) {
        many += "\tk" + QByteArray::number(i) + ":v";
        manyFields += "k" + QByteArray::number(i) + "=v;";
    }
    QTest::newRow("more fields than the first room") << many << QByteArray("1") << 1 << QByteArray("f") << false << manyFields;
}

void tst_ReadTags::entryFields()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, pattern);
    QFETCH(int, lineNumber);
    QFETCH(QByteArray, kind);
    QFETCH(bool, fileScope);
    QFETCH(QByteArray, fields);

    TagFileInfo info;
    // The line is written alone with no header, so the file is scanned sequentially.
    TagFile* file = tagsOpen(QFile::encodeName(write(line + '\n')).constData(), &info);
    QVERIFY(file);
    TagEntry entry;
    QCOMPARE(tagsFind(file, &entry, "n", 0), TagSuccess);
    QCOMPARE(QByteArray(entry.name), QByteArray("n"));
    QCOMPARE(QByteArray(entry.file), QByteArray("/a.lua"));
    QCOMPARE(QByteArray(entry.pattern), pattern);
    QCOMPARE(entry.lineNumber, static_cast<unsigned long>(lineNumber));
    QCOMPARE(QByteArray(entry.kind), kind);
    QCOMPARE(entry.fileScope, fileScope);
    QByteArray seen;
    for (unsigned i = 0; i < entry.fieldCount; ++i)
        seen += QByteArray(entry.fields[i].key) + '=' + entry.fields[i].value + ';';
    QCOMPARE(seen, fields);
    // The file holds a single entry, so there is no next one.
    QCOMPARE(tagsFindNext(file, &entry), TagFailure);
    tagsClose(file);
}

void tst_ReadTags::longLinesAreReadOnce_data()
{
    // A minified source line gives a tag line as long (its text in the
    // pattern, or a name the tag's pattern took whole): every lookup costs
    // about one reading of the file, wherever the long line stands.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("options");
    QTest::addColumn<Hits>("expected");

    // A pattern 512 KiB long, standing for a minified source line.
    const QByteArray longPattern = "/^" + QByteArray(512 * 1024, 'x') + "$/;\"\tf\tline:7";
    const QByteArray longTag = "lib\t/min.lua\t" + longPattern + '\n';
    // The file has "alpha", the long "lib" line, three "main" lines and "zeta", all in sorted
    // order.
    QByteArray before = kSortedHeader + tagLine("alpha", "/a.lua", 1) + longTag;
    Hits three;
    for (int i = 0; i < 3; ++i) {
        before += tagLine("main", "/m.lua", i + 1);
        three.append({"/m.lua", static_cast<unsigned long>(i + 1)});
    }
    before += tagLine("zeta", "/z.lua", 9);
    QTest::newRow("long line right before the tags found") << before << QByteArray("main") << 0 << three;
    QTest::newRow("the long line is the tag found") << before << QByteArray("lib") << 0 << Hits{{"/min.lua", 7}};
    QTest::newRow("name before the long line") << before << QByteArray("alpha") << 0 << Hits{{"/a.lua", 1}};
    // "m" sorts between "lib" and "main", right next to the long line.
    QTest::newRow("absent name next to the long line") << before << QByteArray("m") << 0 << Hits();

    // Here the name itself is 512 KiB long and sorts between "alpha" and "main".
    QByteArray longName = kSortedHeader + tagLine("alpha", "/a.lua", 1)
                          + tagLine("lib" + QByteArray(512 * 1024, 'x'), "/min.lua", 7);
    for (int i = 0; i < 3; ++i)
        longName += tagLine("main", "/m.lua", i + 1);
    QTest::newRow("long name right before the tags found") << longName << QByteArray("main") << 0 << three;
    QTest::newRow("a long name is no match for its start") << longName << QByteArray("libx") << 0 << Hits();
    QTest::newRow("a long name found by its start")
        << longName << QByteArray("libx") << int(TagPartialMatch) << Hits{{"/min.lua", 7}};

    // Six long lines named a to f, each followed by a short line named with the doubled letter.
    // "a" sorts before "aa", so the file stays in order.
    QByteArray several = kSortedHeader;
    for (char c = 'a'; c <= 'f'; ++c)
        several += QByteArray(1, c) + "\t/min.lua\t" + longPattern + '\n' + tagLine(QByteArray(2, c), "/s.lua", c);
    QTest::newRow("one of several long lines") << several << QByteArray("d") << 0 << Hits{{"/min.lua", 7}};
    QTest::newRow("between long lines") << several << QByteArray("ee") << 0 << Hits{{"/s.lua", 'e'}};

    // Four equal names, each on a 256 KiB line, so stepping back to the first match crosses long
    // lines.
    QByteArray equal = kSortedHeader;
    Hits equalHits;
    for (int i = 0; i < 4; ++i) {
        equal += "same\t/min.lua\t/^" + QByteArray(256 * 1024, 'y') + "$/;\"\tf\tline:" + QByteArray::number(i + 1) + '\n';
        equalHits.append({"/min.lua", static_cast<unsigned long>(i + 1)});
    }
    QTest::newRow("equal names on long lines") << equal << QByteArray("same") << 0 << equalHits;
}

void tst_ReadTags::longLinesAreReadOnce()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, name);
    QFETCH(int, options);
    QFETCH(Hits, expected);
    const QString path = write(content);
    // bytesReadSoFar gives a negative value where the system keeps no count, and then the test is
    // skipped.
    const qint64 before = bytesReadSoFar();
    if (before < 0)
        QSKIP("this system does not count the bytes a process reads");
    QCOMPARE(lookUp(path, name, options), expected);
    // Twice the file (the bisection's probes and the lines found) and the
    // reads' rounding; reading the long line again at every step back
    // would take hundreds of times the file.
    const qint64 read = bytesReadSoFar() - before;
    // For the files with a 512 KiB line, the bound is about 1.5 MiB plus 1 MiB.
    QVERIFY2(read <= 3 * content.size() + 1024 * 1024,
             qPrintable(QStringLiteral("%1 bytes read for a file of %2").arg(read).arg(content.size())));
}

void tst_ReadTags::missingFile()
{
    TagFileInfo info;
    // The open fails, and info still reports why, through opened and errorNumber.
    QVERIFY(!tagsOpen(QFile::encodeName(m_dir.filePath(QStringLiteral("none"))).constData(), &info));
    QVERIFY(!info.opened);
    QCOMPARE(info.errorNumber, ENOENT);
    TagEntry entry;
    // Every entry point given a null handle returns TagFailure.
    QCOMPARE(tagsFind(nullptr, &entry, "a", 0), TagFailure);
    QCOMPARE(tagsFindNext(nullptr, &entry), TagFailure);
    QCOMPARE(tagsClose(nullptr), TagFailure);
}

void tst_ReadTags::pipeIsNoTagFile()
{
    // Opening a pipe for reading waits for a writer: a tag file that is no
    // regular file is refused at once.
    const QString pipe = m_dir.filePath(QStringLiteral("pipe.tags"));
    if (!makePipe(pipe))
        QSKIP("no named pipes here");
    TagFileInfo info;
    // The watch is set up before the open, so that finish() can tell whether tagsOpen returned
    // without waiting for a writer.
    PipeWatch watch(pipe);
    TagFile* file = tagsOpen(QFile::encodeName(pipe).constData(), &info);
    QVERIFY2(watch.finish(), "the reader waited on the pipe");
    QVERIFY(!file);
    QVERIFY(!info.opened);
    // A pipe is refused with EINVAL, while a folder is refused with EISDIR.
    QCOMPARE(info.errorNumber, EINVAL);
    // file is null here, and closing it only returns TagFailure.
    tagsClose(file);

    // A folder neither.
    QVERIFY(!tagsOpen(QFile::encodeName(m_dir.path()).constData(), &info));
    QCOMPARE(info.errorNumber, EISDIR);
}

void tst_ReadTags::fileShrunkWhileOpen()
{
    // A rebuild may rewrite the file under an open handle: the lookup may
    // miss tags but ends.
    QByteArray content = kSortedHeader;
    // There are 400 names, "name1000" to "name1399", all four digits long, so their bytewise order
    // is also their numeric order. Each line is 50 bytes.
    for (int i = 0; i < 400; ++i)
        content += tagLine("name" + QByteArray::number(1000 + i), "/f.lua", i + 1, 50);
    const QString path = write(content);
    TagFileInfo info;
    TagFile* file = tagsOpen(QFile::encodeName(path).constData(), &info);
    QVERIFY(file);
    {
        // The QFile closes when the block ends, before any lookup reads the shortened file.
        QFile shrink(path);
        QVERIFY(shrink.open(QIODevice::ReadWrite));
        // The file is cut to a third of its size while the handle is still open.
        QVERIFY(shrink.resize(content.size() / 3));
        shrink.seek(content.size() / 3 - 10);
        // The cut end is overwritten with a partial line that has a tab but no newline.
        shrink.write("\tbroken");
    }
    TagEntry entry;
    // The names cover one beyond the cut, the first tag, one further on in the file, and one that
    // is absent.
    for (const char* name : {"name1399", "name1000", "name1100", "zzz"}) {
        int steps = 0;
        if (tagsFind(file, &entry, name, 0) == TagSuccess) {
            // The count stops at 1000, so a reader that loops on the damaged file fails the test
            // instead of hanging it.
            while (tagsFindNext(file, &entry) == TagSuccess && ++steps < 1000) {
            }
        }
        QVERIFY(steps < 1000);
    }
    tagsClose(file);
}

TAVRIN_TEST_MAIN(tst_ReadTags)
#include "tst_readtags.moc"
