// Typing into a 300 MB Lua document of an editor tab, in bursts with pauses
// between them as a user types: the longest the window's thread is kept
// from answering, by a key or by whatever runs in a pause (the completion
// word index is rebuilt a moment after the last change).  Beside a bare
// QsciScintilla with the Lua lexer given the same text and the same keys
// and pauses in the same run.  Target: the longest stall at most 100 ms.

#include <Qsci/qscilexerlua.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "bench/editor/benchutil.h"
#include "bench/editor/benchwindow.h"
#include "editor/managedocument.h"
#include "editor/textdocument.h"
#include "resources/resources.h"
#include "shell/mymainwindow.h"
#include "shell/mytabwidget.h"
#include "shell/mytotalwindow.h"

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
        for (QsciScintilla* editor : {static_cast<QsciScintilla*>(ours), bare}) {
            editor->setCursorPosition(line, 0);
            editor->ensureLineVisible(line);
        }
        // What the opening left to do is not typing.
        pause(3000);

        // One side after the other, each with only its own editor shown, so
        // that what one leaves to do is not counted for the other.  The
        // first burst is not counted: the engine's first change of a text
        // it was given whole grows its buffers across all of it (about a
        // second for 300 MB, the same on both sides).
        const QString typed = QStringLiteral("local value = step1");
        const bool verbose = std::getenv("BENCH_VERBOSE") != nullptr;
        const auto typeInto = [&](QsciScintilla* editor, const char* name) {
            double longest = 0;
            for (int burst = 0; burst < 6; ++burst) {
                double keys = 0;
                for (const QChar c : typed)
                    keys = std::max(keys, BenchWindow::typeKey(editor, c));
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
        const double ourLongest = typeInto(ours, "ours");
        window->hide();
        bare->show();
        pause(3000);
        const double bareLongest = typeInto(bare, "bare");
        if (ours->text(line) != bare->text(line) || !ours->completesFromIndex() || !doc->isSave()) {
            std::fprintf(stderr, "the two editors differ\n");
            return 1;
        }
        std::printf("bench editor_typing_300mb_stall: %.2fx vs bare QsciScintilla with the Lua lexer "
                    "(target longest stall <= 100 ms; longest %.1f ms against %.1f ms)\n",
                    ourLongest / bareLongest, ourLongest * 1000, bareLongest * 1000);
        std::fflush(stdout);
        delete bare;
        doc->setSaveState(false);  // the typing is not kept
        delete window;
    }
    QDir(QString::fromUtf8(home)).removeRecursively();
    return 0;
}
