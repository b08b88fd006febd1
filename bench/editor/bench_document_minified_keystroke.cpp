// Keystrokes into a minified script: a document of one 10 MB line with a
// bookmark and a breakpoint on it, the side panel showing the script's
// functions (refreshed while the user types), in the program's shown window.
// The keys go into the long line itself, at its middle, and each is painted
// before the next: the time of a key is the window thread's time from the
// key to the end of its paint.  Beside it a bare QsciScintilla with the Lua
// lexer, shown at the editor's size, gets the same text and keys in the same
// run.  Each key makes both editors style the line again and lay it out
// whole; what the program adds (the marks, the breakpoint's line check, the
// function list, completion) must not convert or search the 10 MB line.
// The ratio is of the median keys.

#include <Qsci/qscilexerlua.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

#include "bench/editor/benchutil.h"
#include "bench/editor/benchwindow.h"
#include "commands/mycommand.h"
#include "common/mytabwidget.h"
#include "common/seams.h"
#include "editor/managedocument.h"
#include "resources/resources.h"
#include "shell/mymainwindow.h"
#include "shell/mytotalwindow.h"

namespace {

// Counts the paints of a widget.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// One key into the editor and everything it causes, its paint included;
// false when the editor was not painted.
bool typePainted(QsciScintilla* editor, PaintCounter& counter, QChar c, double* seconds)
{
    const int before = counter.paints;
    const double start = BenchWindow::threadSeconds();
    BenchWindow::typeKey(editor, c);
    // A paint the key asked for and the event loop has not delivered.
    if (counter.paints == before)
        editor->viewport()->repaint();
    *seconds = BenchWindow::threadSeconds() - start;
    return counter.paints > before;
}

} // namespace

int main(int argc, char* argv[])
{
    const QByteArray home = BenchWindow::makeHome();
    {
        QApplication app(argc, argv);
        initTavrinResources();
        BenchWindow::setUpApplication();
        // The function list follows each change at once.
        Seams::setInterval(QStringLiteral("MyMainWindow.functionList"), 0);
        MyTotalWindow* window = BenchWindow::makeWindow();
        MyMainWindow* main = window->mainWindow();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        window->show();
        window->setGeometry(screen.adjusted(0, 0, -10, -10));

        const QString path = main->workPath() + QStringLiteral("/min/qmr/src/min.lua");
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QByteArray statement = "local a=function(b)return b+1 end;";
        QByteArray line;
        line.reserve((10 << 20) + statement.size());
        while (line.size() < 10 << 20)
            line += statement;
        const QByteArray bytes = "function first(x) return x end\n" + line + '\n';
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                return 1;
        }
        if (!main->addFileWidget(path, true))
            return 1;
        main->commandPanel()->setCurrentWidget(1);
        ManageDocument* doc = main->GetDocFromTabIndex(main->codeWidget()->currentIndex());
        QsciScintilla* ours = doc->getScintilla();
        doc->addOrRemoveBreakpoint(1);
        ours->setCursorPosition(1, 0);
        main->addOrRemoveBookmark();

        QsciLexerLua lexer;
        auto* bare = new QsciScintilla;
        bare->setLexer(&lexer);
        bare->setText(QString::fromUtf8(bytes));
        bare->resize(ours->size());
        bare->show();

        // Between two statements in the middle of the long line.
        const int column = int(line.size() / statement.size() / 2 * statement.size());
        PaintCounter ourPaints, barePaints;
        ours->viewport()->installEventFilter(&ourPaints);
        bare->viewport()->installEventFilter(&barePaints);
        for (QsciScintilla* editor : {ours, static_cast<QsciScintilla*>(bare)}) {
            editor->setCursorPosition(1, column);
            editor->ensureCursorVisible();
        }
        QCoreApplication::processEvents();

        const QString typed = QStringLiteral("local v = x ");
        std::vector<double> ourTimes, bareTimes;
        for (int i = 0; i < typed.size(); ++i) {
            double our = 0;
            double other = 0;
            if (!typePainted(ours, ourPaints, typed.at(i), &our) || !typePainted(bare, barePaints, typed.at(i), &other)) {
                std::fprintf(stderr, "a key was not painted\n");
                return 1;
            }
            // The first keys settle both editors (the first layout of the
            // line, the first completion list).
            if (i >= 2) {
                ourTimes.push_back(our);
                bareTimes.push_back(other);
            }
        }
        int ourLine = 0, ourIndex = 0, bareLine = 0, bareIndex = 0;
        ours->getCursorPosition(&ourLine, &ourIndex);
        bare->getCursorPosition(&bareLine, &bareIndex);
        if (ourLine != 1 || bareLine != 1 || ourIndex != bareIndex || ours->lines() != bare->lines()
            || ours->text(1) != bare->text(1) || !doc->isSave() || main->commandPanel()->currentWidget() != 1) {
            std::fprintf(stderr, "the two editors differ\n");
            return 1;
        }
        const double ourMedian = BenchUtil::median(ourTimes) * 1000;
        const double bareMedian = BenchUtil::median(bareTimes) * 1000;
        std::printf("bench editor_keystroke_minified_10mb: %.2fx vs bare QsciScintilla with the Lua lexer, "
                    "a key into the 10 MB line painted (target <= 1.3)\n",
                    ourMedian / bareMedian);
        if (std::getenv("BENCH_VERBOSE"))
            std::fprintf(stderr, "  (median key %.1f ms against %.1f ms; slowest %.1f ms against %.1f ms)\n", ourMedian,
                         bareMedian, *std::max_element(ourTimes.begin(), ourTimes.end()) * 1000,
                         *std::max_element(bareTimes.begin(), bareTimes.end()) * 1000);
        std::fflush(stdout);
        delete bare;
        doc->setSaveState(false);
        delete window;
    }
    QDir(QString::fromUtf8(home)).removeRecursively();
    return 0;
}
