// Keystrokes in a minified script: a document of one 10 MB line with a
// bookmark and a breakpoint on it, the side panel showing the script's
// functions (refreshed while the user types).  Each change makes the window
// record the line's marks, check the breakpoint's line for blanks and list
// the functions again; none of it may convert the line or the document.
// Document-word completion must not search the 10 MB on each key either.
// The slowest key, under 16 ms, beside the slowest key of a bare
// QsciScintilla with the Lua lexer given the same text and keys in the same
// run.

#include <Qsci/qscilexerlua.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include <cstdio>
#include <ctime>

#include "bench/editor/benchutil.h"
#include "bench/editor/benchwindow.h"
#include "commands/mycommand.h"
#include "editor/managedocument.h"
#include "resources/resources.h"
#include "shell/mymainwindow.h"
#include "common/mytabwidget.h"
#include "shell/mytotalwindow.h"
#include "common/seams.h"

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
        QByteArray bytes = "function first(x) return x end\n";
        while (bytes.size() < 10 << 20)
            bytes += "local a=function(b)return b+1 end;";
        bytes += '\n';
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
        bare->setGeometry(screen.adjusted(0, 0, -10, -10));
        bare->show();

        const QString typed = QStringLiteral("local value = ctx ").repeated(10);
        std::vector<double> ourTimes, bareTimes;
        for (QsciScintilla* editor : {ours, static_cast<QsciScintilla*>(bare)})
            editor->setCursorPosition(0, 0);
        QCoreApplication::processEvents();
        ours->setUpdatesEnabled(false);
        bare->setUpdatesEnabled(false);
        for (int i = 0; i < typed.size(); ++i) {
            const double our = BenchWindow::typeKey(ours, typed.at(i));
            const double other = BenchWindow::typeKey(bare, typed.at(i));
            if (i >= 10) {
                ourTimes.push_back(our);
                bareTimes.push_back(other);
            }
        }
        ours->setUpdatesEnabled(true);
        bare->setUpdatesEnabled(true);
        if (ours->text(0) != bare->text(0) || !doc->isSave() || main->commandPanel()->currentWidget() != 1) {
            std::fprintf(stderr, "the two editors differ\n");
            return 1;
        }
        const double ourMax = *std::max_element(ourTimes.begin(), ourTimes.end()) * 1000;
        const double bareMax = *std::max_element(bareTimes.begin(), bareTimes.end()) * 1000;
        std::printf("bench editor_keystroke_minified_10mb: %.2fx vs bare QsciScintilla with the Lua lexer "
                    "(target slowest key < 16 ms; slowest %.2f ms against %.2f ms)\n",
                    ourMax / bareMax, ourMax, bareMax);
        std::fflush(stdout);
        delete bare;
        doc->setSaveState(false);
        delete window;
    }
    QDir(QString::fromUtf8(home)).removeRecursively();
    return 0;
}
