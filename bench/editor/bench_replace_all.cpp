// Replace all of 100,000 hits in one document (the editor's replace-all, one
// undo step) against "sed s/…/…/g" on the same text, in the same run.  Both
// must give the same text.

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <Qsci/qsciscintilla.h>

#include <cstdio>
#include <cstdlib>

#include "bench/editor/benchutil.h"
#include "editor/replaceall.h"

namespace {

// Each of the 100,000 lines holds exactly one case-sensitive "oldName" and one "old_name", which
// does not match it, plus multibyte UTF-8 text, so byte and character offsets differ along each
// line.
QByteArray makeDocument()
{
    QByteArray text;
    for (int i = 0; i < 100000; ++i) {
        text += "\tlocal value" + QByteArray::number(i % 97) + " = oldName(" + QByteArray::number(i)
                + ") -- 调用 old_name\n";
    }
    return text;
}

// The result of BenchUtil::run is returned unchanged; main treats any nonzero value as sed
// failing.
int sed(const QString& input, const QString& output)
{
    return BenchUtil::run(QStringLiteral("sed"), {QStringLiteral("s/oldName/newLongerName/g"), input}, output);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("document.lua"));
    const QString output = dir.filePath(QStringLiteral("sed.lua"));
    const QByteArray document = makeDocument();
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(document);
    }
    // A shown editor, as the user's is; it redraws after every change.
    QsciScintilla editor;
    // UTF-8 mode makes the multibyte comment text round-trip, so editor.text().toUtf8() can be
    // compared byte for byte with sed's output.
    editor.setUtf8(true);
    editor.resize(800, 600);
    editor.show();

    std::vector<double> ours, reference;
    QByteArray ourText;
    for (int round = 0; round < 7; ++round) {
        // Each round restores the original text and empties the undo buffer, so every replace
        // starts from the same 100,000 hits and undo history does not pile up across rounds.
        editor.setText(QString::fromUtf8(document));
        editor.SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
        // A few bookmarks, which stay on their lines.
        for (const unsigned long line : {10000UL, 50000UL, 90000UL})
            editor.SendScintilla(QsciScintillaBase::SCI_MARKERADD, line, 1L);
        double start = BenchUtil::now();
        // Anything other than 100,000 replacements stops the run before any timing is reported.
        const int count = replaceAllInEditor(&editor, QStringLiteral("oldName"), QStringLiteral("newLongerName"), true, false);
        ours.push_back(BenchUtil::now() - start);
        if (count != 100000) {
            std::fprintf(stderr, "replaced %d, not 100000\n", count);
            return 1;
        }
        ourText = editor.text().toUtf8();
        if (editor.SendScintilla(QsciScintillaBase::SCI_MARKERNEXT, 0UL, -1L) != 10000) {
            std::fprintf(stderr, "a bookmark moved\n");
            return 1;
        }
        // sed always reads the untouched input file, so it writes the same output every round.
        start = BenchUtil::now();
        if (sed(input, output) != 0) {
            std::fprintf(stderr, "sed failed\n");
            return 1;
        }
        reference.push_back(BenchUtil::now() - start);
    }
    // Only the last round's editor text is compared, against the output sed left in that same
    // round.
    QFile sedFile(output);
    sedFile.open(QIODevice::ReadOnly);
    if (sedFile.readAll() != ourText) {
        std::fprintf(stderr, "the texts differ\n");
        return 1;
    }
    const double ratio = BenchUtil::median(ours) / BenchUtil::median(reference);
    std::printf("bench replace_all_100000_hits: %.2fx vs sed (target <= 2)\n", ratio);
    if (std::getenv("BENCH_VERBOSE"))
        std::fprintf(stderr, "  (median %.1f ms against %.1f ms)\n", BenchUtil::median(ours) * 1000,
                     BenchUtil::median(reference) * 1000);
    return 0;
}
