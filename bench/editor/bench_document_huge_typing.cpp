// Typing into a 300 MB Lua document of an editor tab, in bursts with pauses
// between them as a user types: the longest the window's thread is kept
// from answering, by a key or by whatever runs in a pause (the completion
// word index is rebuilt a moment after the last change).  Twice: with the
// side panel on its API page, and on its page of the script's functions
// (listed again after each change).  Beside a bare QsciScintilla with the
// Lua lexer given the same text and the same keys and pauses in the same
// run.  Target: the longest stall at most 100 ms.

#include <Qsci/qscilexerlua.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QThread>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "bench/editor/benchutil.h"
#include "bench/editor/benchwindow.h"
#include "commands/mycommand.h"
#include "editor/managedocument.h"
#include "editor/textdocument.h"
#include "resources/resources.h"
#include "shell/mymainwindow.h"
#include "common/mytabwidget.h"
#include "shell/mytotalwindow.h"
#include "common/seams.h"

namespace {

// A pause of ms: the event loop runs as it would, each turn measured.
double pause(int ms)
{
    double longest = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        const double start = BenchWindow::threadSeconds();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        longest = std::max(longest, BenchWindow::threadSeconds() - start);
        QThread::msleep(2);
    }
    return longest;
}

} // namespace

int main(int argc, char* argv[])
{
    const QByteArray home = BenchWindow::makeHome();
    {
        QApplication app(argc, argv);
        initTavrinResources();
        BenchWindow::setUpApplication();
        // The backup of changed documents, once a minute, copies their text
        // on the window's thread: that is no typing, and it is kept out of
        // the run (where it fell, on either side, it was the longest turn).
        Seams::setInterval(QStringLiteral("backup"), 3600 * 1000);
        MyTotalWindow* window = BenchWindow::makeWindow();
        MyMainWindow* main = window->mainWindow();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        window->show();
        window->setGeometry(screen.adjusted(0, 0, -10, -10));

        const QString path = main->workPath() + QStringLiteral("/huge/qmr/src/huge.lua");
        QDir().mkpath(QFileInfo(path).absolutePath());
        QByteArray bytes = BenchUtil::luaScript(0, qint64(300) * 1024 * 1024);
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                return 1;
        }
        if (!main->addFileWidget(path, true))
            return 1;
        ManageDocument* doc = main->GetDocFromTabIndex(main->codeWidget()->currentIndex());
        TextDocument* ours = doc->getScintilla();

        QsciLexerLua lexer;
        auto* bare = new QsciScintilla;
        bare->setLexer(&lexer);
        bare->setAutoCompletionSource(QsciScintilla::AcsNone);
        bare->SendScintilla(QsciScintilla::SCI_SETTEXT, 0UL, bytes.constData());
        bare->setGeometry(screen.adjusted(0, 0, -10, -10));
        bare->show();
        bytes.clear();
        bytes.squeeze();

        // Near the start: the lexers style what is shown from the start on,
        // the same work on both sides that is no typing.
        const int line = 100;
        // A blank line between two functions: Return there leaves the next
        // line's indentation alone in both editors.
        const int pageLine = 208;
        for (QsciScintilla* editor : {static_cast<QsciScintilla*>(ours), bare}) {
            editor->setCursorPosition(line, 0);
            editor->ensureLineVisible(line);
        }
        main->commandPanel()->setCurrentWidget(2);
        // What the opening left to do is not typing.
        pause(3000);

        // One side after the other, each with only its own editor shown, so
        // that what one leaves to do is not counted for the other.  The
        // first burst is not counted: the engine's first change of a text
        // it was given whole grows its buffers across all of it (about a
        // second for 300 MB, the same on both sides).
        const QString typed = QStringLiteral("local value = step1");
        const bool verbose = std::getenv("BENCH_VERBOSE") != nullptr;
        // newLines: each burst ends with Return, which moves every function
        // below it a line down (the function page lists them all again).
        const auto typeInto = [&](QsciScintilla* editor, const char* name, bool newLines) {
            double longest = 0;
            for (int burst = 0; burst < 6; ++burst) {
                double keys = 0;
                for (const QChar c : typed)
                    keys = std::max(keys, BenchWindow::typeKey(editor, c));
                if (newLines) {
                    // Return would take an entry of the completion list.
                    editor->SendScintilla(QsciScintilla::SCI_AUTOCCANCEL);
                    keys = std::max(keys, BenchWindow::typeKey(editor, QChar('\r'), Qt::Key_Return));
                }
                editor->SendScintilla(QsciScintilla::SCI_AUTOCCANCEL);
                const double turns = pause(burst == 5 ? 5000 : 1600);
                if (verbose)
                    std::fprintf(stderr, "  %s, burst %d: slowest key %.1f ms, longest turn of the pause after it %.1f ms\n",
                                 name, burst, keys * 1000, turns * 1000);
                if (burst > 0)
                    longest = std::max({longest, keys, turns});
            }
            return longest;
        };
        bare->hide();
        pause(1000);
        const double ourLongest = typeInto(ours, "ours", false);
        // The function page, once its list is made.
        const QAbstractItemModel* functions = window->findChild<QTreeView*>(QStringLiteral("_command_view"))->model();
        main->commandPanel()->setCurrentWidget(1);
        const double opening = pause(3000);
        const int listed = functions->rowCount();
        ours->setCursorPosition(pageLine, 0);
        ours->ensureLineVisible(pageLine);
        pause(1000);
        const double ourPageLongest = std::max(opening, typeInto(ours, "ours, function page", true));
        if (verbose)
            std::fprintf(stderr, "  ours, the function page opened: longest turn %.1f ms\n", opening * 1000);
        window->hide();
        bare->show();
        pause(3000);
        const double bareLongest = typeInto(bare, "bare", false);
        bare->setCursorPosition(pageLine, 0);
        bare->ensureLineVisible(pageLine);
        pause(1000);
        const double barePageLongest = typeInto(bare, "bare, second line", true);
        if (ours->text(line) != bare->text(line) || ours->text(pageLine + 5) != bare->text(pageLine + 5)
            || ours->lines() != bare->lines() || !ours->completesFromIndex() || !doc->isSave() || listed == 0
            || functions->rowCount() != listed) {
            std::fprintf(stderr, "the two editors differ, or the function page listed nothing: lines %d and %d, "
                                 "line %d \"%s\" and \"%s\", rows %d then %d\n",
                         ours->lines(), bare->lines(), pageLine + 5, qPrintable(ours->text(pageLine + 5)),
                         qPrintable(bare->text(pageLine + 5)), listed, functions->rowCount());
            return 1;
        }
        std::printf("bench editor_typing_300mb_stall: %.2fx vs bare QsciScintilla with the Lua lexer "
                    "(target <= 100 ms for the longest stall; ours %.1f ms, bare %.1f ms)\n",
                    ourLongest / bareLongest, ourLongest * 1000, bareLongest * 1000);
        std::printf("bench editor_typing_300mb_function_page_stall: %.2fx vs bare QsciScintilla with the Lua lexer "
                    "(target <= 100 ms for the longest stall; ours %.1f ms, bare %.1f ms, %d rows listed)\n",
                    ourPageLongest / barePageLongest, ourPageLongest * 1000, barePageLongest * 1000, listed);
        std::fflush(stdout);
        delete bare;
        doc->setSaveState(false);  // the typing is not kept
        delete window;
    }
    QDir(QString::fromUtf8(home)).removeRecursively();
    return 0;
}
