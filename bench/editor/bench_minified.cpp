// Find in project and symbol search on a minified script: one line of 10 MB.
//
// Time, in this process: find in project of a text that matches in every
// statement of the line (1.7 million matches) against "grep -oF" printing
// every match of the same file; a symbol lookup in the pop-up of a name
// defined in the middle of the line against one reading of the file.
// Memory, each side in a child process of its own: the peak of the search,
// and of the lookup, against the peak of reading and decoding the file once.
// The goal behind the targets: a 10 MB line searched in under a second and
// in less than 200 MB.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench/editor/benchutil.h"
#include "editor/findinproject.h"
#include "editor/vornsymbolsearchdialog.h"

namespace {

const char kDense[] = "a+1";

// Peak resident set of this process in kB.
long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

QByteArray minifiedScript()
{
    const QByteArray statement = "a=a+1;";
    QByteArray half;
    half.reserve(5 << 20);
    while (half.size() < 5 << 20)
        half += statement;
    return half + "function tapNow(x) end;" + half + '\n';
}

QStringList findInProject(const QString& file)
{
    ProjectSearchRequest request;
    request.text = QString::fromLatin1(kDense);
    request.caseSensitive = true;
    request.files = QStringList{file};
    auto search = std::make_shared<ProjectSearch>(request);
    SearchAllFilee(search);
    return search->take(1 << 30);
}

// The pop-up's entries for name (the text is changed to empty first, so
// that setting the name looks it up).
QStringList lookUp(VornSymbolSearchDialog& dialog, const QString& tags, const QString& name)
{
    dialog.SetData(tags, QString());
    dialog.SetData(tags, name);
    QStringList entries;
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("resultListWidget"));
    for (int i = 0; list && i < list->count(); ++i)
        entries << list->item(i)->text();
    return entries;
}

long childPeak(const QString& program, const QStringList& arguments)
{
    QProcess child;
    child.start(program, arguments);
    if (!child.waitForFinished(600000) || child.exitCode() != 0) {
        std::fprintf(stderr, "child %s failed: %s\n", qPrintable(arguments.value(0)),
                     child.readAllStandardError().constData());
        std::exit(1);
    }
    return child.readAllStandardOutput().trimmed().toLong();
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();

    // Children: one operation, then the peak.
    if (args.size() >= 3 && args.at(1) == QLatin1String("--read")) {
        QString text;
        if (!readSearchText(args.at(2), text).isEmpty())
            return 1;
        std::printf("%ld\n", peakKb());
        return 0;
    }
    if (args.size() >= 3 && args.at(1) == QLatin1String("--find")) {
        if (findInProject(args.at(2)).size() != 1001)
            return 1;
        std::printf("%ld\n", peakKb());
        return 0;
    }
    if (args.size() >= 3 && args.at(1) == QLatin1String("--symbol")) {
        VornSymbolSearchDialog dialog(nullptr, nullptr);
        if (lookUp(dialog, args.at(2), QStringLiteral("tapNow")).size() != 1)
            return 1;
        std::printf("%ld\n", peakKb());
        return 0;
    }

    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("min/qmr/src"));
    QDir().mkpath(src);
    const QString file = src + QStringLiteral("/min.lua");
    const QString tags = dir.filePath(QStringLiteral("min/min"));
    const QString grepOutput = dir.filePath(QStringLiteral("grep.txt"));
    const QByteArray script = minifiedScript();
    {
        QFile out(file);
        QFile tagFile(tags);
        if (!out.open(QIODevice::WriteOnly) || !tagFile.open(QIODevice::WriteOnly))
            return 1;
        out.write(script);
        tagFile.write("!_TAG_FILE_SORTED\t1\t/sorted/\ntapNow\t" + QFile::encodeName(file) + "\t1;\"\tf\n");
    }
    const int matches = script.count(kDense);

    // Both sides once: the same matches, and the entry of the definition.
    const QStringList ours = findInProject(file);
    if (BenchUtil::run(QStringLiteral("grep"), {QStringLiteral("-oF"), QString::fromLatin1(kDense), file}, grepOutput) != 0) {
        std::fprintf(stderr, "grep failed\n");
        return 1;
    }
    QFile grepFile(grepOutput);
    grepFile.open(QIODevice::ReadOnly);
    const int grepMatches = grepFile.readAll().count('\n');
    const QString note = QStringLiteral("the file(%1) has %2 more matches, they are not listed\r").arg(file).arg(matches - 1000);
    if (ours.size() != 1001 || ours.last() != note || grepMatches != matches) {
        std::fprintf(stderr, "results differ: %d lines, %d matches against %d\n", int(ours.size()), matches, grepMatches);
        return 1;
    }
    VornSymbolSearchDialog dialog(nullptr, nullptr);
    const QStringList entries = lookUp(dialog, tags, QStringLiteral("tapNow"));
    if (entries.size() != 1 || !entries.first().contains(QLatin1String("function tapNow(x) end;"))
        || entries.first().size() > 300) {
        std::fprintf(stderr, "the lookup missed: %s\n", qPrintable(entries.value(0).left(300)));
        return 1;
    }

    std::vector<double> findTimes, grepTimes, lookupTimes, readTimes;
    for (int round = 0; round < 7; ++round) {
        double start = BenchUtil::now();
        findInProject(file);
        findTimes.push_back(BenchUtil::now() - start);
        start = BenchUtil::now();
        BenchUtil::run(QStringLiteral("grep"), {QStringLiteral("-oF"), QString::fromLatin1(kDense), file}, grepOutput);
        grepTimes.push_back(BenchUtil::now() - start);
        start = BenchUtil::now();
        lookUp(dialog, tags, QStringLiteral("tapNow"));
        lookupTimes.push_back(BenchUtil::now() - start);
        start = BenchUtil::now();
        QFile whole(file);
        if (!whole.open(QIODevice::ReadOnly) || whole.readAll().isEmpty())
            return 1;
        readTimes.push_back(BenchUtil::now() - start);
    }

    const long readPeak = childPeak(app.applicationFilePath(), {QStringLiteral("--read"), file});
    const long findPeak = childPeak(app.applicationFilePath(), {QStringLiteral("--find"), file});
    const long symbolPeak = childPeak(app.applicationFilePath(), {QStringLiteral("--symbol"), tags});

    std::printf("bench find_in_project_10mb_line: %.2fx vs grep -oF printing every match (target <= 3)\n",
                BenchUtil::median(findTimes) / BenchUtil::median(grepTimes));
    std::printf("bench find_in_project_10mb_line_memory: %.2fx vs peak memory of reading the file (target <= 1.5)\n",
                double(findPeak) / double(readPeak));
    std::printf("bench symbol_search_10mb_line: %.2fx vs one reading of the file (target <= 1.5)\n",
                BenchUtil::median(lookupTimes) / BenchUtil::median(readTimes));
    std::printf("bench symbol_search_10mb_line_memory: %.2fx vs peak memory of reading the file (target <= 1.5)\n",
                double(symbolPeak) / double(readPeak));
    if (std::getenv("BENCH_VERBOSE"))
        std::fprintf(stderr,
                     "  (find: median %.1f ms against %.1f ms, %d matches; lookup: %.1f ms against %.1f ms; "
                     "peaks: find %ld kB, lookup %ld kB, reading %ld kB)\n",
                     BenchUtil::median(findTimes) * 1000, BenchUtil::median(grepTimes) * 1000, matches,
                     BenchUtil::median(lookupTimes) * 1000, BenchUtil::median(readTimes) * 1000, findPeak, symbolPeak,
                     readPeak);
    return 0;
}
