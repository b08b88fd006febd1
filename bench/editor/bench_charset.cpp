// Character-set detection plus conversion to UTF-8 of 5,000 files (30 %
// GB18030, the rest UTF-8 and ASCII) against the uchardet and iconv tools
// run on a copy of the same files, in the same run.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextCodec>

#include <cstdio>
#include <cstdlib>

#include "bench/editor/benchutil.h"
#include "editor/textfile.h"

namespace {

const int kFiles = 5000;

QString fileText(int i)
{
    const QString chinese = QString::fromUtf8(
        "-- 这个脚本在手机上运行，查找屏幕上的颜色并点击按钮。\n"
        "local 提示 = \"请先打开应用，然后等待界面加载完成\"\n");
    QString text;
    for (int line = 0; line < 30; ++line) {
        if (i % 10 < 8)
            text += chinese;
        text += QStringLiteral("local v%1_%2 = find(%3, %4)\nif v%1_%2 then tap(%3, %4) end\n")
                    .arg(i)
                    .arg(line)
                    .arg(line * 7)
                    .arg(i % 97);
    }
    return text;
}

bool writeFixtures(const QString& dir)
{
    QTextCodec* gb = QTextCodec::codecForName("GB18030");
    for (int i = 0; i < kFiles; ++i) {
        QFile file(QStringLiteral("%1/f%2.lua").arg(dir).arg(i));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        const QString text = fileText(i);
        file.write(i % 10 < 3 ? gb->fromUnicode(text) : text.toUtf8());
    }
    return true;
}

int convertAll(const QString& dir)
{
    int converted = 0;
    for (int i = 0; i < kFiles; ++i) {
        const QString path = QStringLiteral("%1/f%2.lua").arg(dir).arg(i);
        const QString code = getFileTextCode(path);
        if (code != QLatin1String("UTF-8") && code != QLatin1String("ASCII")) {
            if (convertUtf8(path, code).isEmpty())
                ++converted;
        }
    }
    return converted;
}

const char kReferenceScript[] =
    "set -e\n"
    "cd \"$1\"\n"
    "uchardet *.lua > ../codes.txt\n"
    "while IFS= read -r line; do\n"
    "  f=${line%%: *}; c=${line##*: }\n"
    "  case \"$c\" in\n"
    "    UTF-8|ASCII) ;;\n"
    "    *) iconv -f \"$c\" -t UTF-8 \"$f\" > \"$f.new\" && mv -f \"$f.new\" \"$f\" ;;\n"
    "  esac\n"
    "done < ../codes.txt\n";

bool sameFiles(const QString& a, const QString& b)
{
    for (int i = 0; i < kFiles; ++i) {
        QFile x(QStringLiteral("%1/f%2.lua").arg(a).arg(i));
        QFile y(QStringLiteral("%1/f%2.lua").arg(b).arg(i));
        if (!x.open(QIODevice::ReadOnly) || !y.open(QIODevice::ReadOnly) || x.readAll() != y.readAll())
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QTemporaryDir root;
    const QString script = root.filePath(QStringLiteral("reference.sh"));
    {
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(kReferenceScript);
    }

    std::vector<double> ours, reference;
    for (int round = 0; round < 3; ++round) {
        const QString oursDir = root.filePath(QStringLiteral("ours%1/files").arg(round));
        const QString referenceDir = root.filePath(QStringLiteral("reference%1/files").arg(round));
        QDir().mkpath(oursDir);
        QDir().mkpath(referenceDir);
        if (!writeFixtures(oursDir) || !writeFixtures(referenceDir))
            return 1;

        double start = BenchUtil::now();
        const int converted = convertAll(oursDir);
        ours.push_back(BenchUtil::now() - start);

        start = BenchUtil::now();
        const int status = BenchUtil::run(QStringLiteral("bash"), {script, referenceDir});
        reference.push_back(BenchUtil::now() - start);

        if (status != 0 || converted != kFiles * 3 / 10 || !sameFiles(oursDir, referenceDir)) {
            std::fprintf(stderr, "the two sides did not do the same work (converted %d, status %d)\n", converted,
                         status);
            return 1;
        }
        QDir(root.filePath(QStringLiteral("ours%1").arg(round))).removeRecursively();
        QDir(root.filePath(QStringLiteral("reference%1").arg(round))).removeRecursively();
    }
    const double ratio = BenchUtil::median(ours) / BenchUtil::median(reference);
    std::printf("bench charset_detect_convert_5000_files: %.2fx vs uchardet and iconv (target <= 1.5)\n", ratio);
    if (std::getenv("BENCH_VERBOSE"))
        std::fprintf(stderr, "  (median %.0f ms against %.0f ms)\n", BenchUtil::median(ours) * 1000,
                 BenchUtil::median(reference) * 1000);
    return 0;
}
