// The side panel's function list of a document, made on a worker from a copy
// of the text: it follows edits, an answer that is no longer true is not
// given, and a huge document is listed up to a bound that the list names.

#include "tests/common/testmain.h"

#include <QSignalSpy>
#include <QThreadPool>

#include <memory>

#include "editor/functionlister.h"
#include "editor/textdocument.h"

namespace {

const char* const kScript =
    "local M = {}\n"                  // 0
    "function M.start(x)\n"           // 1
    "  return x\n"                    // 2
    "end\n"                           // 3
    "local function helper()\n"       // 4
    "end\n"                           // 5
    "function M:move(dx, dy)\n"       // 6
    "end\n";                          // 7

QStringList rowsOf(const QList<FunctionUnit>& functions)
{
    QStringList rows;
    for (const FunctionUnit& function : functions)
        rows << QStringLiteral("%1:%2").arg(function.line).arg(function.name);
    return rows;
}

// Lets every pool task end and the window's thread take what they sent.
void settle()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

Q_DECLARE_METATYPE(FunctionUnit)

class tst_FunctionLister : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<QList<FunctionUnit>>();
        qRegisterMetaType<TextDocument*>();
    }
    void followsEdits_data();
    void followsEdits();
    void answerNoLongerTrue_data();
    void answerNoLongerTrue();
    void bounds_data();
    void bounds();
    void hugeDocument();
};

void tst_FunctionLister::followsEdits_data()
{
    // An edit replaces the text of one line (from 0), or with -1 the whole
    // text, by another.
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("added") << 2 << "function M.stop() end\n"
                           << QStringList{"1:M.start", "2:M.stop", "4:helper", "6:M:move"};
    QTest::newRow("removed") << 4 << "local helper = 1\n" << QStringList{"1:M.start", "6:M:move"};
    QTest::newRow("renamed") << 1 << "function M.begin(x)\n" << QStringList{"1:M.begin", "4:helper", "6:M:move"};
    QTest::newRow("lines above added") << 0 << "local M = {}\n\n\n" << QStringList{"3:M.start", "6:helper", "8:M:move"};
    QTest::newRow("all gone") << -1 << "" << QStringList{};
}

void tst_FunctionLister::followsEdits()
{
    QFETCH(int, line);
    QFETCH(QString, replacement);
    QFETCH(QStringList, rows);
    TextDocument editor(nullptr, nullptr);
    editor.setUtf8(true);
    editor.setText(kScript);
    FunctionLister lister;
    QSignalSpy listed(&lister, &FunctionLister::listed);
    lister.list(&editor);
    QVERIFY(listed.wait(10000 * TestEnv::kWaitScale));
    QCOMPARE(rowsOf(listed.at(0).at(1).value<QList<FunctionUnit>>()),
             (QStringList{"1:M.start", "4:helper", "6:M:move"}));

    if (line < 0)
        editor.selectAll();
    else
        editor.setSelection(line, 0, line + 1, 0);
    editor.replaceSelectedText(replacement);
    lister.list(&editor);
    QVERIFY(listed.wait(10000 * TestEnv::kWaitScale));
    QCOMPARE(listed.size(), 2);
    QCOMPARE(listed.at(1).at(0).value<TextDocument*>(), &editor);
    QCOMPARE(rowsOf(listed.at(1).at(1).value<QList<FunctionUnit>>()), rows);
    QCOMPARE(listed.at(1).at(2).toInt(), -1);
}

// What happens between a request and its answer: the answer is dropped when
// it is no longer the text's, and the window is answered by the next one.
void tst_FunctionLister::answerNoLongerTrue_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("the text changed") << "edit";
    QTest::newRow("a newer request") << "request";
    QTest::newRow("the document closed") << "close";
}

void tst_FunctionLister::answerNoLongerTrue()
{
    QFETCH(QString, meanwhile);
    auto editor = std::make_unique<TextDocument>(nullptr, nullptr);
    editor->setText(kScript);
    FunctionLister lister;
    QSignalSpy listed(&lister, &FunctionLister::listed);
    lister.list(editor.get());
    // Still in the same turn of the event loop: the answer cannot have been
    // taken yet, whether or not the worker is done.
    if (meanwhile == "edit") {
        editor->insertAt(QStringLiteral("function late()\n"), 0, 0);
    } else if (meanwhile == "request") {
        editor->insertAt(QStringLiteral("function late()\n"), 0, 0);
        lister.list(editor.get());
    } else {
        editor.reset();
    }
    settle();
    if (meanwhile == "request") {
        // Only the newer request's answer, made after the first had ended.
        QTRY_COMPARE_WITH_TIMEOUT(listed.size(), 1, 10000);
        settle();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(rowsOf(listed.at(0).at(1).value<QList<FunctionUnit>>()).value(0), QStringLiteral("0:late"));
        return;
    }
    QCOMPARE(listed.size(), 0);
    if (!editor)
        return;
    lister.list(editor.get());
    QVERIFY(listed.wait(10000 * TestEnv::kWaitScale));
    QCOMPARE(rowsOf(listed.at(0).at(1).value<QList<FunctionUnit>>()),
             (QStringList{"0:late", "2:M.start", "5:helper", "7:M:move"}));
}

void tst_FunctionLister::bounds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("stoppedAt");
    QTest::newRow("the whole text") << QByteArray("function a()\nfunction b(") << false
                                    << QStringList{"0:a", "1:b"} << -1;
    QTest::newRow("cut inside a line: that line is not looked at")
        << QByteArray("function a()\nfunction b()\nfunction c(") << true << QStringList{"0:a", "1:b"} << 2;
    QTest::newRow("cut at a line end") << QByteArray("function a()\n\n") << true << QStringList{"0:a"} << 2;
    QTest::newRow("cut inside the first line") << QByteArray("function a()") << true << QStringList{} << 0;
    QByteArray many;
    QStringList listed;
    for (int i = 0; i < FunctionLister::kMostFunctions; ++i) {
        many += "function f" + QByteArray::number(i) + "()\n\n";
        listed << QStringLiteral("%1:f%2").arg(2 * i).arg(i);
    }
    QTest::newRow("one function more than listed")
        << many + "function over()\n" << false << listed << 2 * FunctionLister::kMostFunctions;
}

void tst_FunctionLister::bounds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, cut);
    QFETCH(QStringList, rows);
    QFETCH(int, stoppedAt);
    const FunctionLister::Answer answer = FunctionLister::scan(bytes, cut, true);
    QCOMPARE(rowsOf(answer.functions), rows);
    QCOMPARE(answer.stoppedAt, stoppedAt);
}

// A document beyond the bound: what the window's thread copies is its first
// part, without moving the engine's gap away from where typing left it; the
// list names the first line it did not look at.
void tst_FunctionLister::hugeDocument()
{
    TextDocument editor(nullptr, nullptr);
    const QByteArray line = "local filler = 12345678901234567890123456789\n";
    const int lines = int(FunctionLister::kMostBytes / line.size()) + 1;
    const QByteArray text = "function first()\n" + line.repeated(lines) + "function beyond()\n";
    editor.SendScintilla(QsciScintilla::SCI_SETTEXT, 0UL, text.constData());
    const long caret = text.size() / 2;
    editor.SendScintilla(QsciScintilla::SCI_GOTOPOS, caret);
    editor.SendScintilla(QsciScintilla::SCI_ADDTEXT, 1UL, "x");
    QCOMPARE(long(editor.SendScintilla(QsciScintilla::SCI_GETGAPPOSITION)), caret + 1);

    FunctionLister lister;
    QSignalSpy listed(&lister, &FunctionLister::listed);
    lister.list(&editor);
    QCOMPARE(long(editor.SendScintilla(QsciScintilla::SCI_GETGAPPOSITION)), caret + 1);
    QVERIFY(listed.wait(10000 * TestEnv::kWaitScale));
    QCOMPARE(rowsOf(listed.at(0).at(1).value<QList<FunctionUnit>>()), QStringList{"0:first"});
    // The list stops at the line that holds the first byte not copied.
    QCOMPARE(listed.at(0).at(2).toInt(),
             int(editor.SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, FunctionLister::kMostBytes)));
    QCOMPARE(long(editor.SendScintilla(QsciScintilla::SCI_GETGAPPOSITION)), caret + 1);
}

TAVRIN_TEST_MAIN(tst_FunctionLister)
#include "tst_functionlister.moc"
