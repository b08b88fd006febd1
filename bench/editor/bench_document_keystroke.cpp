// The cost of one keystroke in a 100,000-line Lua document of an editor tab
// (the editor's own work, the completion list, the window's reaction to the
// change: unsaved mark, undo state, blank-line breakpoint check, bookmark
// refresh), measured per key with a 99th percentile under 16 ms, beside a
// bare QsciScintilla with the Lua lexer given the same text and the same
// keys in the same run.

#include <Qsci/qscilexerlua.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QTranslator>

#include <cstdio>
#include <ctime>

#include "bench/editor/benchutil.h"
#include "bench/editor/benchwindow.h"
#include "editor/managedocument.h"
#include "resources/resources.h"
#include "shell/mymainwindow.h"
#include "common/mytabwidget.h"
#include "shell/mytotalwindow.h"

namespace {

// What the user types: a line of code, the completion list dismissed, a new
// line; now and then a correction.
QList<QPair<int, QString>> keys(int count)
{
    QList<QPair<int, QString>> list;
    const QString line = QStringLiteral("local value = ctx");
    while (list.size() < count) {
        for (const QChar c : line)
            list.append({0, QString(c)});
        list.append({Qt::Key_Backspace, QString()});
        list.append({0, QStringLiteral("x")});
        list.append({Qt::Key_Escape, QString()});
        list.append({Qt::Key_Return, QStringLiteral("\r")});
    }
    return list.mid(0, count);
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * values.size()))];
}

// CPU time of the GUI thread, without the time other programs on the machine
// take from it.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Types one key into the editor; its time includes handling every event it
// caused.  The editor's own repaint is left out: it is the same work on both
// sides and depends on the window's size and the platform, not on the
// document or on what the program does with a change.
double typeKey(QsciScintilla* editor, const QPair<int, QString>& key)
{
    const int code = key.first ? key.first : int(key.second.at(0).toUpper().unicode());
    const double start = threadSeconds();
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, key.second);
    QCoreApplication::sendEvent(editor, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, key.second);
    QCoreApplication::sendEvent(editor, &release);
    QCoreApplication::processEvents();
    return threadSeconds() - start;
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
        // Inside the screen, so that the completion list opens as for a user.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        window->show();
        window->setGeometry(screen.adjusted(0, 0, -10, -10));

        const QString path = main->workPath() + QStringLiteral("/big/qmr/src/big.lua");
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QByteArray bytes = BenchUtil::luaScript(100000);
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                return 1;
        }
        if (!main->addFileWidget(path, true))
            return 1;
        ManageDocument* doc = main->GetDocFromTabIndex(main->codeWidget()->currentIndex());
        QsciScintilla* ours = doc->getScintilla();
        // Breakpoints and bookmarks spread over the file: the blank-line
        // check walks them on every change.
        for (int line = 3; line < 100000; line += 500) {
            doc->addOrRemoveBreakpoint(line);
            ours->markerAdd(line + 1, ManageDocument::BookmarkMarker);
        }

        QsciLexerLua lexer;
        auto* bare = new QsciScintilla;
        bare->setLexer(&lexer);
        bare->setText(QString::fromUtf8(bytes));
        bare->setGeometry(screen.adjusted(0, 0, -10, -10));
        bare->show();

        const QList<QPair<int, QString>> list = keys(1200);
        std::vector<double> ourTimes, bareTimes;
        int opened = 0;
        for (QsciScintilla* editor : {ours, static_cast<QsciScintilla*>(bare)}) {
            editor->setCursorPosition(50000, 0);
            editor->ensureLineVisible(50000);
        }
        QCoreApplication::processEvents();
        ours->setUpdatesEnabled(false);
        bare->setUpdatesEnabled(false);
        // Key by key in turn, so that both meet the same conditions.
        for (int i = 0; i < list.size(); ++i) {
            const double our = typeKey(ours, list.at(i));
            if (ours->SendScintilla(QsciScintilla::SCI_AUTOCACTIVE))
                ++opened;
            const double other = typeKey(bare, list.at(i));
            if (i >= 100) {  // the first keys warm up caches and the word index
                ourTimes.push_back(our);
                bareTimes.push_back(other);
            }
        }
        ours->setUpdatesEnabled(true);
        bare->setUpdatesEnabled(true);
        const bool listOpened = opened > 0;
        if (ours->text() != bare->text() || !doc->isSave() || !listOpened) {
            std::fprintf(stderr, "the two editors differ\n");
            return 1;
        }
        const double ourP99 = percentile(ourTimes, 0.99) * 1000;
        const double bareP99 = percentile(bareTimes, 0.99) * 1000;
        std::printf("bench editor_keystroke_100000_lines: %.2fx vs bare QsciScintilla with the Lua lexer "
                    "(target p99 < 16 ms; p99 %.2f ms against %.2f ms)\n",
                    ourP99 / bareP99, ourP99, bareP99);
        if (std::getenv("BENCH_VERBOSE"))
            std::fprintf(stderr, "  (median %.2f ms against %.2f ms)\n", percentile(ourTimes, 0.5) * 1000,
                         percentile(bareTimes, 0.5) * 1000);
        std::fflush(stdout);
        delete bare;
        doc->setSaveState(false);  // the typing is not kept
        delete window;
    }
    QDir(QString::fromUtf8(home)).removeRecursively();
    return 0;
}
