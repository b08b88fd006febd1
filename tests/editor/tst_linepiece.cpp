// Pieces of lines: what a row shows of a long line, and the pieces of some
// lines of a file read without holding the file (the focus split between
// two reads, lines asked in any order, the end of the file and of the
// budget, bytes that are no UTF-8, files that are no regular files).

#include "tests/common/testmain.h"

#include <QFile>
#include <QTemporaryDir>

#include "editor/linepiece.h"
#include "tests/common/pipewatch.h"

namespace {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// "line:piece" of each piece, in line order ("line@row:piece" where the
// editor's row is another), then "unread:line" of each line past the budget.
QStringList describe(const LinePieces& pieces)
{
    QStringList out;
    QList<int> lines = pieces.pieces.keys();
    std::sort(lines.begin(), lines.end());
    for (int line : lines) {
        const int row = pieces.rows.value(line, -1);
        const QString at = row == line ? QString::number(line) : QStringLiteral("%1@%2").arg(line).arg(row);
        out << QStringLiteral("%1:%2").arg(at, pieces.pieces.value(line));
    }
    QList<int> unread = pieces.unread.values();
    std::sort(unread.begin(), unread.end());
    for (int line : unread)
        out << QStringLiteral("unread:%1").arg(line);
    return out;
}

} // namespace

class tst_LinePiece : public QObject
{
    Q_OBJECT

private slots:
    void linePieces_data();
    void linePieces();
    void readPieces_data();
    void readPieces();
    void focusSplitBetweenReads();
    void longLineReadAsFarAsItsPiece_data();
    void longLineReadAsFarAsItsPiece();
    void noRegularFile();
};

void tst_LinePiece::linePieces_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("focus");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<bool>("whole");
    const QString more(QChar(0x2026));
    const QString digits = QStringLiteral("0123456789").repeated(50);  // 500 characters
    QTest::newRow("short line whole") << QStringLiteral("local x = 1") << 6 << QStringLiteral("local x = 1") << true;
    QTest::newRow("long line, focus at its start") << digits << 0 << digits.left(kLinePieceChars) + more << false;
    QTest::newRow("long line, focus inside")
        << digits << 250 << more + digits.mid(250 - kLinePieceBefore, kLinePieceChars) + more << false;
    QTest::newRow("long line, focus near its end")
        << digits << 480 << more + digits.right(kLinePieceChars) << false;
    QTest::newRow("pair not split at the start")
        << QStringLiteral("ab") + QString::fromUtf8("\U0001F600") + QStringLiteral("c").repeated(300)
        << 3 + kLinePieceBefore << more + QStringLiteral("c").repeated(kLinePieceChars - 1) + more << false;
}

void tst_LinePiece::linePieces()
{
    QFETCH(QString, line);
    QFETCH(int, focus);
    QFETCH(QString, piece);
    QFETCH(bool, whole);
    LineSpan span;
    span.end = line.size();
    bool isWhole = !whole;
    QCOMPARE(linePiece(line, span, focus, &isWhole), piece);
    QCOMPARE(isWhole, whole);
}

void tst_LinePiece::readPieces_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<QStringList>("pieces");
    const QString more(QChar(0x2026));
    const QByteArray filler = QByteArray("x").repeated(1000);

    QTest::newRow("short lines whole, asked in any order, twice")
        << QByteArray("one\ntwo name()\nthree\n") << QList<int>{3, 2, 3} << qint64(1000)
        << QStringList{"2:two name()", "3:three"};
    QTest::newRow("a long line: a piece from a little before the name")
        << filler + "name()" + filler << QList<int>{1} << qint64(1 << 20)
        << QStringList{"1:" + more + QString(kLinePieceBefore, QLatin1Char('x')) + "name()"
                       + QString(kLinePieceChars - kLinePieceBefore - 6, QLatin1Char('x')) + more};
    QTest::newRow("a long line without the name: its start")
        << filler << QList<int>{1} << qint64(1 << 20)
        << QStringList{"1:" + QString(kLinePieceChars, QLatin1Char('x')) + more};
    QTest::newRow("the last line without a line feed; lines past the end get nothing")
        << QByteArray("a\nlast name") << QList<int>{2, 3, 9} << qint64(1000) << QStringList{"2:last name"};
    QTest::newRow("CR LF line ends, no-break spaces made blanks")
        << QByteArray("a\r\nb\xc2\xa0name\r\n") << QList<int>{1, 2} << qint64(1000)
        << QStringList{"1:a", "2:b name"};
    // The tag file counts lines by line feeds; the editor also ends a row at
    // a lone carriage return: the piece is the name's row, and its number
    // is the editor's.
    QTest::newRow("lone carriage returns: the row of the name")
        << QByteArray("a\rb\rx name()\ry\nz name\n") << QList<int>{1, 2} << qint64(1000)
        << QStringList{"1@3:x name()", "2@5:z name"};
    QTest::newRow("CR CR LF ends two rows")
        << QByteArray("a\r\r\nb name\r\n") << QList<int>{2} << qint64(1000) << QStringList{"2@3:b name"};
    QTest::newRow("no name in the line: its first row")
        << QByteArray("x\ry\nname\n") << QList<int>{1, 2} << qint64(1000) << QStringList{"1:x", "2@3:name"};
    QTest::newRow("lines past the budget are unread")
        << filler + "\nname\n" + filler + "\nname\n" << QList<int>{2, 4} << qint64(1500)
        << QStringList{"2:name", "unread:4"};
    QTest::newRow("the budget ends inside a line: the piece goes on")
        << QByteArray("name") + filler << QList<int>{1} << qint64(300)
        << QStringList{"1:name" + QString(kLinePieceChars - 4, QLatin1Char('x')) + more};
    QTest::newRow("bytes that are no UTF-8 in the piece: no piece")
        << QByteArray("ok\nbad \xff name\n") << QList<int>{1, 2} << qint64(1000) << QStringList{"1:ok"};
    QTest::newRow("bytes that are no UTF-8 elsewhere in the file")
        << QByteArray("\xff\xfe\nname\n") << QList<int>{2} << qint64(1000) << QStringList{"2:name"};
    // The name is looked for by its rarest letter ("m"); a line full of it
    // is searched as well, and a letter before the name's place is no start.
    QTest::newRow("a name whose rarest letter fills the line")
        << QByteArray("m").repeated(3000) + "name\n" << QList<int>{1} << qint64(1 << 20)
        << QStringList{"1:" + more + QString(kLinePieceChars - 4, QLatin1Char('m')) + "name"};
    QTest::newRow("the rarest letter just before the name") << QByteArray("mname\n") << QList<int>{1}
                                                             << qint64(1000) << QStringList{"1:mname"};
    QTest::newRow("Chinese around the name, cut between whole characters")
        << QString::fromUtf8("中").repeated(400).toUtf8() + "name" + QString::fromUtf8("文").repeated(400).toUtf8()
        << QList<int>{1} << qint64(1 << 20)
        << QStringList{"1:" + more + QString::fromUtf8("中").repeated(kLinePieceBefore) + "name"
                       + QString::fromUtf8("文").repeated(kLinePieceChars - kLinePieceBefore - 4) + more};
}

void tst_LinePiece::readPieces()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<int>, lines);
    QFETCH(qint64, budget);
    QFETCH(QStringList, pieces);
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("a.lua"), content);
    qint64 left = budget;
    const LinePieces read = readLinePieces(path, lines, "name", &left);
    QVERIFY(read.opened);
    QCOMPARE(describe(read), pieces);
    QVERIFY(left >= 0 && left <= budget);
}

void tst_LinePiece::focusSplitBetweenReads()
{
    // The file is read in parts; a name across the border of two is found
    // wherever the border falls in it.
    QTemporaryDir dir;
    for (int shift = -6; shift <= 1; ++shift) {
        const int border = 256 * 1024;
        QByteArray content = QByteArray("y").repeated(border + shift) + "tapWhenReady" + QByteArray("z").repeated(5000);
        const QString path = writeFile(dir, QStringLiteral("split%1.lua").arg(shift + 10), content);
        qint64 budget = 1 << 20;
        const LinePieces read = readLinePieces(path, {1}, "tapWhenReady", &budget);
        const QString piece = read.pieces.value(1);
        QVERIFY2(piece.startsWith(QChar(0x2026) + QString(kLinePieceBefore, QLatin1Char('y')) + "tapWhenReady"),
                 qPrintable(QStringLiteral("shift %1: %2").arg(shift).arg(piece.left(80))));
        QCOMPARE(read.rows.value(1), 1);

        // The same behind two rows that end in carriage returns, one of them
        // in the first part: the name stands on the third row.
        const QString behind = writeFile(dir, QStringLiteral("rows%1.lua").arg(shift + 10), "a\rb\r" + content.mid(4));
        budget = 1 << 20;
        const LinePieces rows = readLinePieces(behind, {1}, "tapWhenReady", &budget);
        QCOMPARE(rows.pieces.value(1), piece);
        QCOMPARE(rows.rows.value(1), 3);
    }
}

void tst_LinePiece::longLineReadAsFarAsItsPiece_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("focus");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<int>("row");
    const QString more(QChar(0x2026));
    // Each head is followed by megabytes of the same line, carriage returns
    // among them: the piece and the row are those of the whole line.
    QTest::newRow("the name near the start")
        << QByteArray("local name = 1;") << QByteArray("name")
        << "local name = 1;" + QString(kLinePieceChars - 15, QLatin1Char('y')) + more << 1;
    QTest::newRow("the name behind two rows")
        << QByteArray("a\rb\rlocal name = 1;") << QByteArray("name")
        << "local name = 1;" + QString(kLinePieceChars - 15, QLatin1Char('y')) + more << 3;
    QTest::newRow("no name asked for: the line's start")
        << QByteArray("local name = 1;") << QByteArray()
        << "local name = 1;" + QString(kLinePieceChars - 15, QLatin1Char('y')) + more << 1;
}

// A minified line is read only as far as its piece needs once its name is
// found: the rest of the line changes neither the piece nor its row.
void tst_LinePiece::longLineReadAsFarAsItsPiece()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, focus);
    QFETCH(QString, piece);
    QFETCH(int, row);
    QTemporaryDir dir;
    QByteArray rest = QByteArray("y").repeated(4 << 20);
    for (int at = 1 << 20; at < rest.size(); at += 1 << 20)
        rest[at] = '\r';
    const QString path = writeFile(dir, QStringLiteral("min.lua"), head + rest + "\nnext\n");
    const qint64 budget = 16 << 20;
    qint64 left = budget;
    const LinePieces read = readLinePieces(path, {1}, focus, &left);
    QCOMPARE(read.pieces.value(1), piece);
    QCOMPARE(read.rows.value(1), row);
    QVERIFY2(budget - left <= 256 * 1024, qPrintable(QString::number(budget - left)));
}

void tst_LinePiece::noRegularFile()
{
    QTemporaryDir dir;
    qint64 budget = 1000;
    QVERIFY(!readLinePieces(dir.filePath(QStringLiteral("gone.lua")), {1}, "name", &budget).opened);
    QVERIFY(!readLinePieces(dir.path(), {1}, "name", &budget).opened);
    const QString pipe = dir.filePath(QStringLiteral("pipe.lua"));
    if (!makePipe(pipe))
        QSKIP("no named pipes here");
    PipeWatch watch(pipe);
    QVERIFY(!readLinePieces(pipe, {1}, "name", &budget).opened);
    QVERIFY2(watch.finish(), "the read waited on the pipe");
}

TAVRIN_TEST_MAIN(tst_LinePiece)
#include "tst_linepiece.moc"
