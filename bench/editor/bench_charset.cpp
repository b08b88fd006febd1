// Character-set detection plus conversion to UTF-8 of 5,000 files (30 %
// GB18030, the rest UTF-8 and ASCII) as a folder copy does it (each file
// read, its set detected, converted when needed and written as a new file),
// against the same detector library with iconv(3), both called in this
// process on the same files in the same run, each file's time the median of
// its rounds.  Then the detection of short texts
// (20 to 200 bytes) in every Chinese, Japanese and Korean set the program
// knows: the share each set is named right, by the program and by the
// detector alone, and a check that no answer decodes with replacement
// characters.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMap>
#include <QTemporaryDir>
#include <QTextCodec>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iconv.h>
#include <uchardet/uchardet.h>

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

QString fixtureName(int i)
{
    return QStringLiteral("/f%1.lua").arg(i);
}

// The program's side: what the folder copy and the package builder call for
// every text file.
bool convertOurs(const QString& from, const QString& to)
{
    return copyTextFileAsUtf8(from, to).isEmpty();
}

// ---------------------------------------------------------------------------
// The reference: the detector library and iconv(3), no Qt.

bool readWhole(const char* path, std::vector<char>& out)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    out.clear();
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        out.insert(out.end(), buffer, buffer + got);
    std::fclose(file);
    return true;
}

std::string detect(const char* data, size_t size)
{
    uchardet_t detector = uchardet_new();
    uchardet_handle_data(detector, data, size);
    uchardet_data_end(detector);
    std::string name = uchardet_get_charset(detector);
    uchardet_delete(detector);
    return name;
}

// Converts to UTF-8; false when iconv refuses a byte sequence.
bool iconvToUtf8(const std::string& from, std::vector<char>& bytes, std::vector<char>& out)
{
    iconv_t cd = iconv_open("UTF-8", from.c_str());
    if (cd == iconv_t(-1))
        return false;
    out.resize(bytes.size() * 2 + 16);
    char* in = bytes.data();
    size_t inLeft = bytes.size();
    char* o = out.data();
    size_t outLeft = out.size();
    bool ok = true;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == size_t(-1)) {
            if (errno == E2BIG) {
                const size_t used = size_t(o - out.data());
                out.resize(out.size() * 2);
                o = out.data() + used;
                outLeft = out.size() - used;
                continue;
            }
            ok = false;
            break;
        }
    }
    if (ok && iconv(cd, nullptr, nullptr, &o, &outLeft) == size_t(-1))
        ok = false;
    out.resize(size_t(o - out.data()));
    iconv_close(cd);
    return ok;
}

bool convertReference(const QByteArray& from, const QByteArray& to, std::vector<char>& bytes,
                       std::vector<char>& converted)
{
    if (!readWhole(from.constData(), bytes))
        return false;
    const std::string code = detect(bytes.data(), bytes.size());
    const std::vector<char>* out = &bytes;
    if (code != "UTF-8" && code != "ASCII") {
        if (!iconvToUtf8(code, bytes, converted))
            return false;
        out = &converted;
    }
    FILE* file = std::fopen(to.constData(), "wbx");
    const bool written = file && std::fwrite(out->data(), 1, out->size(), file) == out->size();
    return file && std::fclose(file) == 0 && written;
}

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

// ---------------------------------------------------------------------------
// Short texts.

struct ShortSet {
    const char* name;   // as the program names the set
    const char* encoder; // codec or iconv name that writes it
    int language;        // 0 simplified Chinese, 1 traditional, 2 Japanese, 3 Korean
};

const ShortSet kShortSets[] = {
    {"GB18030", "GB18030", 0},         {"HZ-GB-2312", "HZ-GB-2312", 0}, {"ISO-2022-CN", "ISO-2022-CN", 0},
    {"BIG5", "BIG5", 1},               {"EUC-TW", "EUC-TW", 1},         {"SHIFT_JIS", "SHIFT_JIS", 2},
    {"EUC-JP", "EUC-JP", 2},           {"ISO-2022-JP", "ISO-2022-JP", 2}, {"EUC-KR", "EUC-KR", 3},
    {"ISO-2022-KR", "ISO-2022-KR", 3},
};

const char* const kPhrases[4] = {
    "查找屏幕上的颜色|你好|点击开始按钮后等待三秒|请先打开应用|主循环|每隔一秒检查一次界面是否加载完成|然后点击确定|"
    "任务完成|作者|张三|说明文件|这个脚本在手机上运行|如果找不到图片就返回|设置|错误|保存配置|读取文件失败|"
    "网络连接已断开|重新登录",
    "查找螢幕上的顏色|你好|點擊開始按鈕後等待三秒|請先打開應用程式|主迴圈|每隔一秒檢查一次介面是否載入完成|然後點擊確定|"
    "任務完成|作者|說明檔案|這個腳本在手機上執行|如果找不到圖片就返回|設定|錯誤|儲存設定|讀取檔案失敗|網路連線已中斷|重新登入",
    "画面の色を探す|こんにちは|スタートボタンを押してから三秒待つ|アプリを開いてください|メインループ|"
    "一秒ごとに画面の読み込みが終わったか確認する|完了しました|作者|説明書|このスクリプトはスマホで動きます|"
    "画像が見つからない場合は戻る|設定|エラー|設定を保存する|ファイルの読み込みに失敗しました|ネットワークが切断されました",
    "화면에서 색을 찾는다|안녕하세요|시작 버튼을 누른 후 삼초 기다린다|먼저 앱을 여세요|메인 루프|"
    "일초마다 화면이 로드되었는지 확인한다|완료되었습니다|작성자|설명서|이 스크립트는 휴대폰에서 실행됩니다|"
    "이미지를 찾지 못하면 돌아간다|설정|오류|설정 저장|파일 읽기 실패|네트워크 연결이 끊어졌습니다",
};

QByteArray encodeShort(const ShortSet& set, const QString& text)
{
    if (QTextCodec* codec = QTextCodec::codecForName(set.encoder))
        return codec->fromUnicode(text);
    const QByteArray utf8 = text.toUtf8();
    std::vector<char> in(utf8.begin(), utf8.end()), out;
    iconv_t cd = iconv_open(set.encoder, "UTF-8");
    if (cd == iconv_t(-1))
        return QByteArray();
    out.resize(in.size() * 4 + 16);
    char* i = in.data();
    size_t inLeft = in.size();
    char* o = out.data();
    size_t outLeft = out.size();
    const bool ok = iconv(cd, &i, &inLeft, &o, &outLeft) != size_t(-1)
        && iconv(cd, nullptr, nullptr, &o, &outLeft) != size_t(-1);
    iconv_close(cd);
    return ok ? QByteArray(out.data(), int(o - out.data())) : QByteArray();
}

// Lua-like lines of 20 to 200 bytes in the set, made from the phrases.
QList<QByteArray> shortTexts(const ShortSet& set, int count)
{
    static const char* const forms[] = {"-- %1\n", "print(\"%1\")\n", "-- %1\nprint(\"%1\")\n", "%1\n",
                                        "local s = \"%1\"\n", "%1, %1.\n"};
    const QStringList phrases = QString::fromUtf8(kPhrases[set.language]).split(QLatin1Char('|'));
    quint32 seed = 12345u + quint32(set.language);
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) & 0x7fff);
    };
    QList<QByteArray> texts;
    while (texts.size() < count) {
        const int target = 20 + next() % 181;
        QString text;
        QByteArray bytes;
        for (;;) {
            const QString longer = text + QString::fromLatin1(forms[next() % 6]).arg(phrases.at(next() % phrases.size()));
            const QByteArray encoded = encodeShort(set, longer);
            if (encoded.size() > 200 || (encoded.size() > target && !bytes.isEmpty()))
                break;
            text = longer;
            bytes = encoded;
            if (bytes.size() >= target)
                break;
        }
        if (bytes.size() >= 20)
            texts.append(bytes);
    }
    return texts;
}

bool sameSet(QString answer, const QString& expected)
{
    answer = answer.toUpper();
    return answer == expected || (expected == QLatin1String("EUC-KR") && answer == QLatin1String("UHC"));
}

// Prints the accuracy lines; false when an answer decodes a text with
// replacement characters.
bool shortTextAccuracy(const QString& dir)
{
    const int perSet = 200;
    bool clean = true;
    for (const ShortSet& set : kShortSets) {
        const QList<QByteArray> texts = shortTexts(set, perSet);
        int right = 0, detectorRight = 0, undetermined = 0;
        for (int i = 0; i < texts.size(); ++i) {
            const QString path = QStringLiteral("%1/short%2.txt").arg(dir).arg(i);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(texts.at(i)) != texts.at(i).size())
                return false;
            file.close();
            const QString answer = getFileTextCode(path);
            if (sameSet(answer, QLatin1String(set.name)))
                ++right;
            if (sameSet(QString::fromStdString(detect(texts.at(i).constData(), size_t(texts.at(i).size()))),
                        QLatin1String(set.name)))
                ++detectorRight;
            if (isUndeterminedTextCode(answer)) {
                ++undetermined;
                continue;
            }
            if (answer.compare(QLatin1String("ASCII"), Qt::CaseInsensitive) == 0)
                continue; // left as it is, never decoded
            QTextCodec* codec = QTextCodec::codecForName(answer.toLatin1());
            if (!codec)
                continue; // refused by name when converted
            QString text;
            if (!readFile(path, text, codec).isEmpty() || text.contains(QChar(0xFFFD))) {
                std::fprintf(stderr, "  %s text %d: answer %s decodes with replacement characters\n", set.name, i,
                             qPrintable(answer));
                clean = false;
            }
        }
        const double n = texts.size();
        std::printf("  short-text accuracy %-11s %5.1f %% (detector alone %5.1f %%, undetermined %4.1f %%)\n",
                    set.name, 100.0 * right / n, 100.0 * detectorRight / n, 100.0 * undetermined / n);
    }
    return clean;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    // In memory when the machine offers it: the disk's journal would only
    // add noise to what both sides do alike.
    const QString memory = QStringLiteral("/dev/shm");
    QTemporaryDir root(QFileInfo(memory).isWritable() ? memory + QStringLiteral("/bench_charset-XXXXXX")
                                                      : QDir::tempPath() + QStringLiteral("/bench_charset-XXXXXX"));

    const QString fixtures = root.filePath(QStringLiteral("fixtures"));
    QDir().mkpath(fixtures);
    if (!writeFixtures(fixtures))
        return 1;
    // Every file is timed on both sides in every round.  A file's time on a
    // side is its median over the rounds, so a scheduler pause that falls on
    // one call (a loaded machine pauses a process for milliseconds, the
    // length of hundreds of calls) does not count; the totals add those.
    const int rounds = 7;
    std::vector<std::vector<double>> oursPerFile(kFiles), referencePerFile(kFiles);
    std::vector<char> bytes, converted;
    for (int round = 0; round < rounds; ++round) {
        const QString oursDir = root.filePath(QStringLiteral("ours%1").arg(round));
        const QString referenceDir = root.filePath(QStringLiteral("reference%1").arg(round));
        QDir().mkpath(oursDir);
        QDir().mkpath(referenceDir);

        // File by file, the two sides take turns at going first, so that a
        // change of load on the machine falls on both alike.
        int oursFailed = 0, referenceFailed = 0;
        for (int i = 0; i < kFiles; ++i) {
            const QString name = fixtureName(i);
            const QString fromPath = fixtures + name;
            const QString toPath = oursDir + name;
            const QByteArray from = fromPath.toLocal8Bit();
            const QByteArray to = (referenceDir + name).toLocal8Bit();
            for (int side = 0; side < 2; ++side) {
                if ((side + i + round) % 2 == 0) {
                    const double start = BenchUtil::now();
                    oursFailed += convertOurs(fromPath, toPath) ? 0 : 1;
                    oursPerFile[size_t(i)].push_back(BenchUtil::now() - start);
                } else {
                    const double start = BenchUtil::now();
                    referenceFailed += convertReference(from, to, bytes, converted) ? 0 : 1;
                    referencePerFile[size_t(i)].push_back(BenchUtil::now() - start);
                }
            }
        }

        if (oursFailed != 0 || referenceFailed != 0 || !sameFiles(oursDir, referenceDir)) {
            std::fprintf(stderr, "the two sides did not do the same work (failed %d and %d)\n", oursFailed,
                         referenceFailed);
            return 1;
        }
        QDir(oursDir).removeRecursively();
        QDir(referenceDir).removeRecursively();
    }
    double ours = 0, reference = 0;
    for (int i = 0; i < kFiles; ++i) {
        ours += BenchUtil::median(oursPerFile[size_t(i)]);
        reference += BenchUtil::median(referencePerFile[size_t(i)]);
    }
    const double ratio = ours / reference;
    std::printf("bench charset_detect_convert_5000_files: %.2fx vs uchardet and iconv in-process (target <= 1.2)\n",
                ratio);
    if (std::getenv("BENCH_VERBOSE"))
        std::printf("  (sum of per-file medians %.0f ms against %.0f ms)\n", ours * 1000, reference * 1000);

    const QString shortDir = root.filePath(QStringLiteral("short"));
    QDir().mkpath(shortDir);
    if (!shortTextAccuracy(shortDir)) {
        std::fprintf(stderr, "an answer decodes short texts with replacement characters\n");
        return 1;
    }
    return 0;
}
