// The output pane: line prefixes, trimming, appends from several threads and
// the Lua error references a double click follows.

#include <Qsci/qsciscintilla.h>

#include <QRegularExpression>
#include <QThread>
#include <QtTest>

#include "device/managedebuginfo.h"
#include "tests/common/testmain.h"

class tst_ManageDebugInfo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void prefix_data();
    void prefix();
    void multiLineTextKeepsItsLines();
    void inputStringsAppendsUnchanged();
    void trim_data();
    void trim();
    void trimKeepsEveryByte();
    void isEmpty_data();
    void isEmpty();
    void appendsFromThreadsGiveWholeLines();
    void largeAppendsGoInSlicesInOrder();
    void clearDropsWaitingText();
    void rowsKeepTheirPlaces();
    void longLinesAreCut_data();
    void longLinesAreCut();
    void errorReference_data();
    void errorReference();
    void paneOwnsItsEditor();
    void wrappedLinesKeepTheTimeWithTheirText_data();
    void wrappedLinesKeepTheTimeWithTheirText();

private:
    QsciScintilla* m_editor = nullptr;
    ManageDebugInfo* m_pane = nullptr;
};

void tst_ManageDebugInfo::init()
{
    m_editor = new QsciScintilla;
    m_pane = new ManageDebugInfo(m_editor, nullptr);
}

void tst_ManageDebugInfo::cleanup()
{
    delete m_pane;
    m_pane = nullptr;
}

void tst_ManageDebugInfo::prefix_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("pattern");
    const QString stamp = QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] ");
    QTest::newRow("plain text gets the time") << "build done" << stamp + "build done$";
    QTest::newRow("the error test is case-sensitive") << "Error: x" << stamp + "Error: x$";
    // An error's line has its time like every other line.
    QTest::newRow("error prefix replaced, blank kept, time first") << "error: disk full" << stamp + "error message: disk full$";
    QTest::newRow("bare error prefix") << "error:" << stamp + "error message:$";
    QTest::newRow("error not at the start") << "an error: here" << stamp + "an error: here$";
    QTest::newRow("empty text") << "" << stamp + "$";
}

void tst_ManageDebugInfo::prefix()
{
    QFETCH(QString, input);
    QFETCH(QString, pattern);
    m_pane->inputString(input);
    QCOMPARE(m_editor->lines(), 2);
    const QString line = m_editor->text(0);
    QVERIFY(line.endsWith(QLatin1Char('\n')));
    QVERIFY2(QRegularExpression(pattern).match(line.chopped(1)).hasMatch(), qPrintable(line));
    QVERIFY(m_editor->isReadOnly());
}

void tst_ManageDebugInfo::multiLineTextKeepsItsLines()
{
    m_pane->inputString(QStringLiteral("first\nsecond"));
    QCOMPARE(m_editor->lines(), 3);
    QVERIFY(m_editor->text(0).contains(QLatin1String("] first")));
    QCOMPARE(m_editor->text(1), QStringLiteral("second\n"));
}

void tst_ManageDebugInfo::inputStringsAppendsUnchanged()
{
    m_pane->inputStrings({QStringLiteral("a\n"), QStringLiteral("b\n"), QStringLiteral("c")});
    QCOMPARE(m_editor->text(), QStringLiteral("a\nb\nc"));
    m_pane->inputStrings({});
    QCOMPARE(m_editor->text(), QStringLiteral("a\nb\nc"));
}

void tst_ManageDebugInfo::trim_data()
{
    QTest::addColumn<int>("linesBefore");
    QTest::addColumn<bool>("trim");
    QTest::addColumn<int>("linesAfter");
    // The editor counts the empty line after a final line end.
    QTest::newRow("exactly 100,000 lines stay") << 100000 << true << 100001;
    QTest::newRow("100,001 lines lose the first 50,000") << 100001 << true << 50002;
    QTest::newRow("no trim when asked not to") << 100001 << false << 100002;
    QTest::newRow("a small pane stays") << 10 << true << 11;
}

void tst_ManageDebugInfo::trim()
{
    QFETCH(int, linesBefore);
    QFETCH(bool, trim);
    QFETCH(int, linesAfter);
    QString text;
    text.reserve(linesBefore * 8);
    for (int i = 0; i < linesBefore - 1; ++i)
        text += QStringLiteral("L%1\n").arg(i);
    m_editor->setText(text);
    QCOMPARE(m_editor->lines(), linesBefore);
    m_pane->inputStrings({QStringLiteral("new\n")}, trim);
    // A trim takes a turn of the event loop of its own.
    QTRY_VERIFY(!m_pane->hasWaitingText());
    QCOMPARE(m_editor->lines(), linesAfter);
    QCOMPARE(m_editor->text(linesAfter - 2), QStringLiteral("new\n"));
    if (linesAfter < linesBefore)
        QCOMPARE(m_editor->text(0), QStringLiteral("L50000\n"));
    QVERIFY(m_editor->isReadOnly());
}

// Before a trim the pane walks the engine's gap to the start of the text
// with a character put in and taken out at line starts; the lines kept must
// come out byte for byte, multi-byte characters and long lines included.
// Rows given with the places they lead to keep them, whatever the pane does
// to its lines: appended in slices, behind text of other rows, after a trim
// that takes the first half, and none after a clear.
void tst_ManageDebugInfo::rowsKeepTheirPlaces()
{
    const int total = ManageDebugInfo::kMaxLines + 10;
    QStringList lines;
    QVector<RowTarget> targets;
    for (int i = 0; i < total; ++i) {
        lines << QStringLiteral("row %1\r").arg(i);
        // Every third row only says something.
        targets << (i % 3 == 2 ? RowTarget() : RowTarget{QStringLiteral("/p/f%1.lua").arg(i), i});
    }
    m_pane->inputStrings({QStringLiteral("before\n")});
    m_pane->inputRows(lines, targets);
    m_pane->inputStrings({QStringLiteral("after\n")});
    QTRY_VERIFY_WITH_TIMEOUT(!m_pane->hasWaitingText(), 60000);
    const auto check = [this](int expectedLines) {
        QCOMPARE(m_editor->lines(), expectedLines);
        for (int line = 0; line < m_editor->lines(); ++line) {
            const QString text = m_editor->text(line);
            const RowTarget target = m_pane->rowTarget(line);
            if (!text.startsWith(QLatin1String("row "))) {
                QVERIFY2(!target.leadsSomewhere(), qPrintable(text));
                continue;
            }
            const int i = text.mid(4).trimmed().toInt();
            if (i % 3 == 2) {
                QVERIFY2(!target.leadsSomewhere(), qPrintable(text));
            } else if (target.file != QStringLiteral("/p/f%1.lua").arg(i) || target.line != i) {
                QFAIL(qPrintable(QStringLiteral("line %1 (%2) leads to %3:%4").arg(line).arg(text.trimmed(),
                                                                                          target.file).arg(target.line)));
            }
        }
    };
    // The "after" line came once the pane was over its bound: the first
    // half went before it.
    check(1 + total + 1 + 1 - ManageDebugInfo::kTrimLines);
    QCOMPARE(m_editor->text(0), QStringLiteral("row %1\r").arg(ManageDebugInfo::kTrimLines - 1));

    m_pane->clear();
    m_pane->inputStrings({QStringLiteral("x\n")});
    QTRY_VERIFY(!m_pane->hasWaitingText());
    QVERIFY(!m_pane->rowTarget(0).leadsSomewhere());
    QVERIFY(!m_pane->rowTarget(1).leadsSomewhere());
}

void tst_ManageDebugInfo::trimKeepsEveryByte()
{
    QString before;
    QString kept;
    for (int i = 0; i < 100000; ++i) {
        const QString line = (i % 1000 == 7) ? QStringLiteral("長い行 %1 ").arg(i) + QString(3000, QChar(0x00fc)) + '\n'
                                             : QStringLiteral("行 %1 ü\n").arg(i);
        before += line;
        if (i >= 50000)
            kept += line;
    }
    m_editor->setText(before);
    QCOMPARE(m_editor->lines(), 100001);
    m_pane->inputStrings({QStringLiteral("new\n")});
    QTRY_VERIFY_WITH_TIMEOUT(!m_pane->hasWaitingText(), 30000);
    QCOMPARE(m_editor->text(), kept + QStringLiteral("new\n"));
    QVERIFY(m_editor->isReadOnly());
}

void tst_ManageDebugInfo::isEmpty_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("empty");
    QTest::newRow("nothing") << "" << true;
    QTest::newRow("blanks and line ends") << "  \n\t\n  " << true;
    QTest::newRow("text") << "\n x \n" << false;
}

void tst_ManageDebugInfo::isEmpty()
{
    QFETCH(QString, text);
    QFETCH(bool, empty);
    m_editor->setText(text);
    QCOMPARE(m_pane->isEmpty(), empty);
    m_pane->clear();
    QVERIFY(m_pane->isEmpty());
}

void tst_ManageDebugInfo::appendsFromThreadsGiveWholeLines()
{
    const int threads = 4;
    const int perThread = 1000;
    QList<QThread*> workers;
    for (int t = 0; t < threads; ++t) {
        workers.append(QThread::create([this, t, perThread]() {
            for (int i = 0; i < perThread; ++i)
                m_pane->inputString(QStringLiteral("T%1-%2 %3").arg(t).arg(i).arg(QString(20, QLatin1Char('x'))));
        }));
    }
    for (QThread* w : workers)
        w->start();
    for (QThread* w : workers)
        QVERIFY(w->wait(10000));
    qDeleteAll(workers);
    QTRY_COMPARE_WITH_TIMEOUT(m_editor->lines(), threads * perThread + 1, 10000);

    const QRegularExpression whole(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] T(\\d)-(\\d+) x{20}\\n$"));
    QVector<int> next(threads, 0);
    for (int line = 0; line < threads * perThread; ++line) {
        const QRegularExpressionMatch m = whole.match(m_editor->text(line));
        QVERIFY2(m.hasMatch(), qPrintable(m_editor->text(line)));
        const int t = m.captured(1).toInt();
        // Each thread's lines arrive in the order it wrote them.
        QCOMPARE(m.captured(2).toInt(), next[t]);
        ++next[t];
    }
}

// A flood of lines reaches the editor in slices, one per turn of the event
// loop; what is appended meanwhile (from this thread or another) comes after
// it, and nothing is lost or doubled.
void tst_ManageDebugInfo::largeAppendsGoInSlicesInOrder()
{
    const int count = 5 * ManageDebugInfo::kSliceLines + 7;
    QStringList batch;
    for (int i = 0; i < count; ++i)
        batch << QStringLiteral("line %1\n").arg(i);
    // A line longer than a slice's characters goes whole, in a slice of its own.
    const QString longLine = QString(ManageDebugInfo::kSliceChars + 10, QLatin1Char('y')) + QLatin1Char('\n');
    batch << longLine << QStringLiteral("after long\n");
    m_pane->inputStrings(batch);
    QVERIFY(m_pane->hasWaitingText());
    QCOMPARE(m_editor->lines(), ManageDebugInfo::kSliceLines + 1);
    QVERIFY(!m_pane->isEmpty());
    m_pane->inputString(QStringLiteral("status"));
    QThread* other = QThread::create([this] { m_pane->inputStrings({QStringLiteral("from a thread\n")}); });
    other->start();
    QVERIFY(other->wait(10000));
    delete other;
    QTRY_VERIFY(!m_pane->hasWaitingText());
    QTRY_COMPARE(m_editor->lines(), count + 5);
    for (int i = 0; i < count; ++i)
        QCOMPARE(m_editor->text(i), QStringLiteral("line %1\n").arg(i));
    QCOMPARE(m_editor->text(count), longLine);
    QCOMPARE(m_editor->text(count + 1), QStringLiteral("after long\n"));
    QVERIFY(m_editor->text(count + 2).endsWith(QLatin1String("] status\n")));
    QCOMPARE(m_editor->text(count + 3), QStringLiteral("from a thread\n"));
    QVERIFY(m_editor->isReadOnly());
}

void tst_ManageDebugInfo::clearDropsWaitingText()
{
    QStringList batch;
    for (int i = 0; i < 3 * ManageDebugInfo::kSliceLines; ++i)
        batch << QStringLiteral("old %1\n").arg(i);
    m_pane->inputStrings(batch);
    QVERIFY(m_pane->hasWaitingText());
    m_pane->clear();
    QVERIFY(m_pane->isEmpty());
    QVERIFY(!m_pane->hasWaitingText());
    m_pane->inputStrings({QStringLiteral("new\n")});
    QTRY_VERIFY(!m_pane->hasWaitingText());
    QCOMPARE(m_editor->text(), QStringLiteral("new\n"));
}

// A line of megabytes (a Lua error quoting the rest of a minified line)
// is shown cut with how much was left out; the lines around it, shorter
// lines and characters of two code units stay whole.  From another thread
// the text is cut once, before it is handed over.
void tst_ManageDebugInfo::longLinesAreCut_data()
{
    const int max = ManageDebugInfo::kMaxLineChars;
    const QString pair = QString::fromUcs4(U"\U0001F600");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("fromThread");
    const QString huge = QString(4 * 1024 * 1024, QLatin1Char('a'));
    const QString cutHuge = QString(max, QLatin1Char('a')) + QStringLiteral(" (%1 more characters left out)").arg(huge.size() - max);
    for (bool fromThread : {false, true}) {
        const char* from = fromThread ? ", from a thread" : "";
        QTest::newRow(qPrintable(QString("at the bound%1").arg(from)))
            << QString(max, QLatin1Char('b')) + '\n' << QString(max, QLatin1Char('b')) + '\n' << fromThread;
        QTest::newRow(qPrintable(QString("one beyond%1").arg(from)))
            << QString(max + 1, QLatin1Char('b')) + '\n'
            << QString(max, QLatin1Char('b')) + QStringLiteral(" (1 more characters left out)\n") << fromThread;
        QTest::newRow(qPrintable(QString("megabytes between short lines%1").arg(from)))
            << "before\n" + huge + "\nafter\n" << "before\n" + cutHuge + "\nafter\n" << fromThread;
        QTest::newRow(qPrintable(QString("last line without its end%1").arg(from)))
            << "x\n" + huge << "x\n" + cutHuge << fromThread;
    }
    // The editor starts a row at a carriage return too; find results end in
    // one, and a batch of them is as long as its rows together.
    QString rows;
    for (int i = 0; i < 300; ++i)
        rows += QStringLiteral("/p/a.lua(%1) -- needle ").arg(i + 1) + QString(140, QLatin1Char('x')) + '\r';
    QTest::newRow("a batch of rows ending in carriage returns stays whole") << rows << rows << false;
    QTest::newRow("a batch of rows ending in carriage returns stays whole, from a thread") << rows << rows << true;
    QTest::newRow("a long row among carriage-return rows is cut alone")
        << "a\r" + huge + "\rb\r" << "a\r" + cutHuge + "\rb\r" << false;
    QTest::newRow("a long row ended by both is cut alone")
        << "a\r\n" + huge + "\r\nb" << "a\r\n" + cutHuge + "\r\nb" << false;
    QTest::newRow("a pair across the bound stays whole")
        << QString(max - 1, QLatin1Char('c')) + pair + "tail\n"
        << QString(max - 1, QLatin1Char('c')) + QStringLiteral(" (6 more characters left out)\n") << false;
}

void tst_ManageDebugInfo::longLinesAreCut()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(bool, fromThread);
    QCOMPARE(ManageDebugInfo::boundedLines(text), shown);
    if (fromThread) {
        QThread* other = QThread::create([this, text] { m_pane->inputStrings({text}); });
        other->start();
        QVERIFY(other->wait(10000));
        delete other;
    } else {
        m_pane->inputStrings({text});
    }
    QTRY_VERIFY(!m_pane->isEmpty() && !m_pane->hasWaitingText());
    QCOMPARE(m_editor->text(), shown);
}

void tst_ManageDebugInfo::errorReference_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("lineNumber");
    QTest::newRow("project chunk name")
        << "[12:00:01] [string \"demo->util/math.lua\"]:12: attempt to call nil" << true << "demo"
        << "util/math.lua" << 12;
    QTest::newRow("bare file of the current project")
        << "[string \"main.lua\"]:3: unexpected symbol" << true << "" << "main.lua" << 3;
    QTest::newRow("no reference") << "[12:00:01] build done" << false << "" << "" << 0;
    QTest::newRow("not a lua file") << "[string \"demo->ui/a.json\"]:3:" << false << "" << "" << 0;
}

void tst_ManageDebugInfo::errorReference()
{
    QFETCH(QString, line);
    QFETCH(bool, valid);
    QFETCH(QString, project);
    QFETCH(QString, file);
    QFETCH(int, lineNumber);
    const LuaErrorReference ref = ManageDebugInfo::parseErrorReference(line);
    QCOMPARE(ref.valid, valid);
    QCOMPARE(ref.projectFolder, project);
    QCOMPARE(ref.file, file);
    QCOMPARE(ref.line, lineNumber);
}

void tst_ManageDebugInfo::paneOwnsItsEditor()
{
    QPointer<QsciScintilla> editor(m_editor);
    delete m_pane;
    m_pane = nullptr;
    QVERIFY(editor.isNull());
    init();
}

void tst_ManageDebugInfo::wrappedLinesKeepTheTimeWithTheirText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("atSpaces");  // every wrap at a space
    // The pane's "database held" and "file not saved" lines in Chinese: no
    // space but the one after the time.
    QTest::newRow("Chinese, a path in it")
        << QString::fromUtf8("另一个程序占用书签数据库/tmp/Tavrin-x1/bookmarks.db：现在修改的书签和断点将等待，"
                             "数据库空闲后立即保存")
        << false;
    QTest::newRow("Chinese, a path in brackets")
        << QString::fromUtf8("文件(/home/user/Documents/qmrworkspace/demo/qmr/src/main.lua)未保存，磁盘上的文件保持不变")
        << false;
    QTest::newRow("English breaks at its spaces")
        << QStringLiteral("The file main.lua was not saved because it was changed on the disk since it was read; "
                          "the file on disk is kept, and nothing else is changed by this")
        << true;
}

// Wrapped in a narrow pane, a line keeps its time with the start of its
// text (the time stood alone on its line above a Chinese text, whose only
// space was the one after it); Chinese wraps between its characters, never
// before "，" or "。", English at its spaces, and the text stays as it was.
void tst_ManageDebugInfo::wrappedLinesKeepTheTimeWithTheirText()
{
    QFETCH(QString, text);
    QFETCH(bool, atSpaces);
    m_editor->setWrapMode(QsciScintilla::WrapWord);
    m_editor->resize(260, 300);
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor));
    m_pane->inputString(text);
    const QString line = ManageDebugInfo::formatLine(text);
    QCOMPARE(m_editor->text(0), line + QLatin1Char('\n'));
    // Where each row the pane shows starts, in characters of the line.
    using Sci = QsciScintillaBase;
    QTRY_VERIFY(m_editor->SendScintilla(Sci::SCI_WRAPCOUNT, 0UL) >= 3);
    const QByteArray bytes = line.toUtf8();
    QList<int> rowStarts;
    long lastY = m_editor->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, 0L);
    for (long at = 0; at < bytes.size();
         at = m_editor->SendScintilla(Sci::SCI_POSITIONAFTER, (unsigned long)at)) {
        const long y = m_editor->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, at);
        if (y != lastY)
            rowStarts << QString::fromUtf8(bytes.left(int(at))).size();
        lastY = y;
    }
    QVERIFY(rowStarts.size() >= 2);
    const int stamp = QStringLiteral("[00:00:00] ").size();
    QVERIFY2(rowStarts.first() > stamp, qPrintable(line.left(rowStarts.first())));
    for (const int start : rowStarts) {
        const QString shown = line.left(start) + QLatin1String(" | ") + line.mid(start);
        QVERIFY2(!QString::fromUtf8("，。）：").contains(line.at(start)), qPrintable(shown));
        if (atSpaces)
            QVERIFY2(line.at(start - 1) == QLatin1Char(' '), qPrintable(shown));
    }
}

TAVRIN_TEST_MAIN(tst_ManageDebugInfo)
#include "tst_managedebuginfo.moc"
