// Find in project over 2,000 files / 50 MB: from listing the project's files
// to the last result line ready for delivery (the 100 ms pacing between the
// pane's batches is excluded), against "grep -rnF" over the same tree, in
// the same run.  Both must report the same (file, line) pairs.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench/editor/benchutil.h"
#include "editor/findinproject.h"
#include "projects/manageproject.h"

namespace {

// Both searches look for this text. makeTree writes it followed by "(x, y)", so each hit line
// holds it once.
const char kNeedle[] = "tapWhenReady";

// 40 folders of 50 files of about 25 KB of script text; about one line in a
// hundred holds the needle once.
qint64 makeTree(const QString& src)
{
    // The words are joined by spaces, so no word or pair of words spells the needle, and only the
    // lines written at the needle step produce hits.
    static const char* const words[] = {"local", "function", "return", "if", "then", "end", "screen.tap", "sleep",
                                        "color", "x", "y", "for", "in", "pairs", "do", "while", "true", "false",
                                        "nil", "string.format", "table.insert", "math.floor", "点击", "等待",
                                        "\"中文\"", "==", "~=", "(", ")", "{", "}", "tap"};
    // The fixed seed makes every run build the same tree and the same hit lines.
    QRandomGenerator random(11);
    qint64 total = 0;
    for (int d = 0; d < 40; ++d) {
        const QString folder = QStringLiteral("%1/part%2").arg(src).arg(d);
        QDir().mkpath(folder);
        for (int f = 0; f < 50; ++f) {
            QByteArray text;
            while (text.size() < 25000) {
                // Each line starts with 0 to 3 tabs and then holds 3 to 12 words.
                text += QByteArray(static_cast<int>(random.bounded(4)), '\t');
                const int count = 3 + static_cast<int>(random.bounded(10));
                for (int w = 0; w < count; ++w) {
                    text += words[random.bounded(static_cast<int>(sizeof words / sizeof *words))];
                    text += ' ';
                }
                if (random.bounded(100) == 0)
                    text += QByteArray(kNeedle) + "(x, y)";
                text += '\n';
            }
            QFile file(QStringLiteral("%1/script%2.lua").arg(folder).arg(f));
            // An open failure returns -1, and main checks for a negative size before going on.
            if (!file.open(QIODevice::WriteOnly))
                return -1;
            file.write(text);
            total += text.size();
        }
    }
    return total;
}

// grep's output goes to a file: written to /dev/null it would stop at the
// first match.
int grep(const QString& src, const QString& output)
{
    // Fixed-string, recursive search with line numbers, so each output line reads path:line:text.
    // grep exits with 0 only when it found a match.
    return BenchUtil::run(QStringLiteral("grep"), {QStringLiteral("-rnF"), QString::fromLatin1(kNeedle), src}, output);
}

// Lists every file under src and ui and runs a case-sensitive search. take with a limit of 2^30,
// far above any count here, returns all result lines.
QStringList findInProject(const QString& projectFolder, const QString& src, const QString& ui)
{
    ProjectSearchRequest request;
    request.text = QString::fromLatin1(kNeedle);
    request.caseSensitive = true;
    request.files = ManageProject::searchDir(src, true).getFiles() + ManageProject::searchDir(ui, true).getFiles();
    request.projectFolder = projectFolder;
    auto search = std::make_shared<ProjectSearch>(request);
    SearchAllFilee(search);
    return search->take(1 << 30);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("bench"));
    const QString src = project + QStringLiteral("/qmr/src");
    const QString ui = project + QStringLiteral("/qmr/ui");
    // ui is created empty so that searchDir has a folder to list.
    QDir().mkpath(ui);
    const qint64 bytes = makeTree(src);
    if (bytes < 0) {
        std::fprintf(stderr, "cannot write the tree\n");
        return 1;
    }
    const QString grepOutput = dir.filePath(QStringLiteral("grep.txt"));

    // Both sides once, to warm the cache and to check they agree.
    const QStringList ours = findInProject(project, src, ui);
    // A nonzero exit means grep failed or found nothing, and either way the comparison cannot be
    // made.
    if (grep(src, grepOutput) != 0) {
        std::fprintf(stderr, "grep failed\n");
        return 1;
    }
    QSet<QString> ourHits, grepHits;
    for (const QString& line : ours) {
        // Each of our lines is taken to start with the path followed by the line number in
        // parentheses. For example, ".../script3.lua(17)..." becomes ".../script3.lua:17", the
        // same form as grep's output.
        const int paren = line.indexOf(QLatin1Char('('));
        ourHits.insert(line.left(paren) + QLatin1Char(':') + line.mid(paren + 1, line.indexOf(QLatin1Char(')')) - paren - 1));
    }
    QFile grepFile(grepOutput);
    grepFile.open(QIODevice::ReadOnly);
    for (const QByteArray& line : grepFile.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        // Keeping only the text before the second colon turns ".../script3.lua:17:tap..." into
        // ".../script3.lua:17".
        const int first = line.indexOf(':');
        const int second = line.indexOf(':', first + 1);
        grepHits.insert(QString::fromUtf8(line.left(second)));
    }
    // The count check requires our list to have exactly as many lines as there are distinct grep
    // pairs, so duplicates in our results fail the check even when the sets match.
    if (ourHits.isEmpty() || ourHits != grepHits || ours.size() != grepHits.size()) {
        std::fprintf(stderr, "results differ: %d lines against %d\n", int(ours.size()), int(grepHits.size()));
        return 1;
    }

    std::vector<double> ourTimes, grepTimes;
    for (int round = 0; round < 9; ++round) {
        double start = BenchUtil::now();
        findInProject(project, src, ui);
        ourTimes.push_back(BenchUtil::now() - start);
        start = BenchUtil::now();
        grep(src, grepOutput);
        grepTimes.push_back(BenchUtil::now() - start);
    }
    // BenchUtil::median takes the middle value of a sorted copy, here the fifth of nine.
    const double ratio = BenchUtil::median(ourTimes) / BenchUtil::median(grepTimes);
    // The size uses decimal megabytes: 2,000 files of just over 25,000 bytes print as 50.
    std::printf("bench find_in_project_2000_files_%dMB: %.2fx vs grep -rnF (target <= 3)\n",
                int(bytes / 1000000), ratio);
    // The estimate assumes batches of 100 lines with one 100 ms pause between them; 1,234 hits
    // make 13 batches and therefore 12 pauses.
    if (std::getenv("BENCH_VERBOSE"))
        std::fprintf(stderr, "  (median %.1f ms against %.1f ms, %d hits; the pane's pacing adds %d x 100 ms)\n",
                     BenchUtil::median(ourTimes) * 1000, BenchUtil::median(grepTimes) * 1000, int(ours.size()),
                     int((ours.size() + 99) / 100 - 1));
    return 0;
}
