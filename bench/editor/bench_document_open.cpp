// Opening a 10 MB Lua file in an editor tab (read, character-set check,
// the document with its set-up, highlighting of the whole text, stored
// markers put on it) against a bare QsciScintilla with QScintilla's Lua lexer
// given the same text and highlighting it whole, in the same run.

#include <Qsci/qscilexerlua.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTranslator>

#include <cstdio>

#include "bench/editor/benchutil.h"
#include "bench/editor/benchwindow.h"
#include "editor/managedocument.h"
#include "editor/sqlitetool.h"
#include "resources/resources.h"
#include "shell/mymainwindow.h"
#include "common/mytabwidget.h"
#include "shell/mytotalwindow.h"

namespace {

// SCI_COLOURISE from position 0 to -1 styles the whole text at once rather than as it is painted,
// so each side pays its full highlighting inside its timed span and the styles compared afterwards
// are final.
void styleWhole(QsciScintilla* editor)
{
    editor->SendScintilla(QsciScintilla::SCI_COLOURISE, 0L, -1L);
}

int markedCount(ManageDocument* doc)
{
    int count = 0;
    const unsigned mask = 1u << ManageDocument::BookmarkMarker;
    for (int line = doc->getScintilla()->markerFindNext(0, mask); line >= 0;
         line = doc->getScintilla()->markerFindNext(line + 1, mask))
        ++count;
    return count;
}

} // namespace

int main(int argc, char* argv[])
{
    // The directory named by home is removed only after the inner block closes, so the window and
    // the application are destroyed before it goes.
    const QByteArray home = BenchWindow::makeHome();
    int status = 0;
    {
        QApplication app(argc, argv);
        initTavrinResources();
        BenchWindow::setUpApplication();
        MyTotalWindow* window = BenchWindow::makeWindow();
        MyMainWindow* main = window->mainWindow();

        const QString path = main->workPath() + QStringLiteral("/big/qmr/src/big.lua");
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The file is written once, before the rounds, and every round opens that same file.
        const QByteArray bytes = BenchUtil::luaScript(0, 10 * 1024 * 1024);
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                return 1;
        }
        QList<BookMark> marks;
        for (int line = 100; line < 200000; line += 1000)
            marks.append(BookMark(QStringLiteral("big"), QStringLiteral("qmr/src/big.lua"), line, QStringLiteral("x")));
        SQLiteTool::GetInstance()->UpdateBookData(marks);
        // Decoded once, outside the timing, so the bare side is timed from a ready QString while
        // our side includes reading and decoding.
        const QString text = QString::fromUtf8(bytes);

        std::vector<double> ours, reference;
        for (int round = 0; round < 9; ++round) {
            double start = BenchUtil::now();
            // Our time runs from the open until the document reports its bookmarks loaded; events
            // are spun in 1 ms slices meanwhile, so whatever those events do before then counts in
            // our time.
            if (!main->addFileWidget(path, true)) {
                std::fprintf(stderr, "the file did not open\n");
                return 1;
            }
            ManageDocument* doc = main->GetDocFromTabIndex(main->codeWidget()->currentIndex());
            styleWhole(doc->getScintilla());
            while (!doc->bookmarksLoaded())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            ours.push_back(BenchUtil::now() - start);

            // The lexer lives for the whole loop body, longer than bare, which holds its address
            // and is deleted at the end of the round.
            QsciLexerLua lexer;
            start = BenchUtil::now();
            auto* bare = new QsciScintilla;
            bare->setLexer(&lexer);
            bare->setText(text);
            styleWhole(bare);
            reference.push_back(BenchUtil::now() - start);

            // Both hold the same text with the same highlighting.
            bool same = doc->getScintilla()->text() == bare->text()
                && markedCount(doc) == marks.size();
            // Styles are sampled every 997 positions; for about 10.5 million bytes that is roughly
            // 10,500 checks.
            const long length = bare->SendScintilla(QsciScintilla::SCI_GETLENGTH);
            for (long position = 0; same && position < length; position += 997) {
                same = doc->getScintilla()->SendScintilla(QsciScintilla::SCI_GETSTYLEAT, position)
                    == bare->SendScintilla(QsciScintilla::SCI_GETSTYLEAT, position);
            }
            delete bare;
            if (!same) {
                std::fprintf(stderr, "the two editors differ\n");
                return 1;
            }
            // Each round ends by closing the tab.
            main->closeDocument(main->codeWidget()->currentIndex(), false);
        }
        // Ratio of medians: for example, 260 ms against 200 ms prints 1.30x, right at the target.
        const double ratio = BenchUtil::median(ours) / BenchUtil::median(reference);
        std::printf("bench editor_open_10mb_lua: %.2fx vs bare QsciScintilla with the Lua lexer (target <= 1.3)\n",
                    ratio);
        if (std::getenv("BENCH_VERBOSE"))
            std::fprintf(stderr, "  (median %.1f ms against %.1f ms)\n", BenchUtil::median(ours) * 1000,
                         BenchUtil::median(reference) * 1000);
        delete window;
    }
    QDir(QString::fromUtf8(home)).removeRecursively();
    return status;
}
