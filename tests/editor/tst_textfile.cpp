// Text files: character-set detection on fixtures encoded at test time,
// reading, safe writing and conversion to UTF-8.

#include "tests/common/testmain.h"
#include "tests/common/bytesread.h"

#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <sys/resource.h>

#include "editor/documentopen.h"
#include "editor/findinproject.h"
#include "base/regularfile.h"
#include "editor/textfile.h"
#include "tests/common/pipewatch.h"

namespace {

// Drives the editor's text-file functions through QtTest data tables. Each row's bytes are encoded
// at run time, by Qt codecs or the helpers below, and written into one temporary folder that all
// tests share. The bytes then go to detection, reading, writing, conversion or copying, and the
// test compares the returned error text and the bytes left in the file. Most checks hold exact
// error strings, so a change of wording in the code under test must be matched here. Tests that
// tighten process limits restore them before any check, because a failing QVERIFY returns at once.
const QString kZh = QString::fromUtf8(
    "这是一个用于测试字符集检测的中文文本，包含常见的汉字和标点符号。"
    "我们希望检测器能够正确识别编码。脚本运行在手机上，自动化测试工具。");
const QString kTw = QString::fromUtf8(
    "這是一個用於測試字符集檢測的中文文本，包含常見的漢字和標點符號。腳本運行在手機上。");
const QString kJa = QString::fromUtf8(
    "これは文字コードの検出をテストするための日本語のテキストです。スクリプトは携帯電話で動作します。");
const QString kKo = QString::fromUtf8(
    "이것은 문자 집합 감지를 테스트하기 위한 한국어 텍스트입니다. 스크립트는 휴대폰에서 실행됩니다.");
const QString kRu = QString::fromUtf8(
    "Это русский текст для проверки кодировки файла скрипта, который работает на телефоне.");

// Encodes text with the Qt codec of that name; the assertion stops a debug build when Qt has no
// such codec, since the null pointer would be used on the next line.
QByteArray encode(const char* codec, const QString& text)
{
    QTextCodec* c = QTextCodec::codecForName(codec);
    Q_ASSERT(c);
    return c->fromUnicode(text);
}

// GB18030 bytes of exactly `size` bytes: `lead` ASCII bytes, then Chinese
// characters of two bytes each, padded with ASCII.  With an odd lead a
// character straddles every 4096-byte block boundary.
QByteArray gb18030OfSize(int size, int lead)
{
    QTextCodec* gb = QTextCodec::codecForName("GB18030");
    QByteArray bytes(lead, 'a');
    // Cycles through kZh with no end condition of its own; only the size check below leaves the
    // loop, and the padding count that follows relies on size being at least lead.
    for (int i = 0;; i = (i + 1) % kZh.size()) {
        const QByteArray character = gb->fromUnicode(kZh.mid(i, 1));
        // Every kZh character, punctuation included, must take two bytes in GB18030, or the even
        // layout that the block-boundary rows rely on is lost.
        Q_ASSERT(character.size() == 2);
        // Worked example: size 8192 with lead 1 reaches 1 + 4095 * 2 = 8191 bytes, the next pair
        // would make 8193, so one 'b' pads it, and the pair at index 4095 covers bytes 4095 and
        // 4096. Size 4096 with lead 0 is filled exactly by 2048 pairs, with no padding.
        if (bytes.size() + character.size() > size)
            break;
        bytes += character;
    }
    bytes += QByteArray(size - bytes.size(), 'b');
    return bytes;
}

// UTF-16 with its byte-order mark, the bytes made here so that no codec adds
// or drops a mark of its own.
QByteArray utf16(const QString& text, bool littleEndian)
{
    // The byte-order mark comes first: FF FE for little endian, FE FF for big endian.
    QByteArray bytes = littleEndian ? QByteArray("\xff\xfe") : QByteArray("\xfe\xff");
    // Iterates UTF-16 code units, so a character beyond the BMP is written as its two surrogates;
    // for example, 'a' (U+0061) becomes 61 00 little endian and 00 61 big endian.
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xff);
        bytes += littleEndian ? low : high;
        bytes += littleEndian ? high : low;
    }
    return bytes;
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file yields a marker that no fixture holds, so a comparison against
    // empty expected bytes cannot pass by accident.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    // Opening WriteOnly truncates an earlier fixture of the same name; a failing QVERIFY or
    // QCOMPARE here returns from this helper only, and the failure is recorded while the calling
    // test goes on.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

} // namespace

// Every test writes its fixtures into the one member folder and reuses file names across rows, so
// each row overwrites the file the previous row left.
class tst_TextFile : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init before every test function, so each test fails at once when the temporary
    // folder could not be created.
    void init() { QVERIFY(dir.isValid()); }

    void getFileTextCode_data();
    void getFileTextCode();
    void getFileTextCodeMissingFile();
    void shortTextsNeverDecodeWithReplacement_data();
    void shortTextsNeverDecodeWithReplacement();

    void readFile_data();
    void readFile();
    void readFileMissingKeepsText();
    void readFileTakesMemoryForTheFileOnly();
    void readFileRefused_data();
    void readFileRefused();
    void pipesAreNoTextFiles_data();
    void pipesAreNoTextFiles();

    void writeFile_data();
    void writeFile();
    void writeFileFailureKeepsOldBytes();
    void writeFileIntoMissingFolder();

    void convertUtf8_data();
    void convertUtf8();
    void convertUtf8Refused_data();
    void convertUtf8Refused();
    void convertUtf8Undecodable_data();
    void convertUtf8Undecodable();
    void copyTextFileAsUtf8_data();
    void copyTextFileAsUtf8();

    void isTextFile_data();
    void isTextFile();

    void documentText_data();
    void documentText();
    void documentTooLargeIsNotRead();
    void fileLargerThanItsSize_data();
    void fileLargerThanItsSize();

private:
    // Created with the test object and removed with it, so it lives for the whole run and holds
    // whatever files earlier tests left unless they removed them.
    QTemporaryDir dir;
};

void tst_TextFile::getFileTextCode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    const QByteArray ascii("local x = 1\nprint(x)\n");
    // An empty file counts as UTF-8, while a file of 7-bit bytes alone is reported as ASCII.
    QTest::newRow("empty file") << QByteArray() << "UTF-8";
    QTest::newRow("7-bit only") << ascii << "ASCII";
    QTest::newRow("7-bit and A0") << QByteArray(ascii + "\xa0\n") << "ISO-8859-1";
    // The explicit length 7 covers the three mark bytes and the four after them; the mark alone
    // must decide the answer.
    QTest::newRow("UTF-8 mark wins over what follows")
        << QByteArray("\xef\xbb\xbf\xff\xfe\x80\x81", 7) << "UTF-8";
    QTest::newRow("UTF-8 Chinese") << QByteArray("-- " + kZh.toUtf8() + "\n") << "UTF-8";
    QTest::newRow("UTF-8 of two, three and four bytes")
        << QString::fromUtf8("-- café ࠀ 中文 \xf0\x90\x80\x80 😀\nprint('é')\n").toUtf8() << "UTF-8";
    QTest::newRow("GB18030") << QByteArray("-- " + encode("GB18030", kZh) + "\nprint(1)\n") << "GB18030";
    // Sizes of whole 4096-byte blocks, and an odd lead that splits a character across the block
    // end, check that detection still sees each character whole.
    QTest::newRow("GB18030 of 4096 bytes") << gb18030OfSize(4096, 0) << "GB18030";
    QTest::newRow("GB18030 of 8192 bytes") << gb18030OfSize(8192, 0) << "GB18030";
    QTest::newRow("GB18030 character across the block end") << gb18030OfSize(8192, 1) << "GB18030";
    QTest::newRow("Big5") << QByteArray("-- " + encode("Big5", kTw) + "\n") << "BIG5";
    QTest::newRow("Shift_JIS") << QByteArray("-- " + encode("Shift_JIS", kJa) + "\n") << "SHIFT_JIS";
    QTest::newRow("EUC-KR") << QByteArray("-- " + encode("EUC-KR", kKo) + "\n") << "EUC-KR";
    // UTF-16 is reported without its byte order, whichever mark the file starts with.
    QTest::newRow("UTF-16 little endian") << utf16(kZh, true) << "UTF-16";
    QTest::newRow("UTF-16 big endian") << utf16(kZh, false) << "UTF-16";
    // Short Chinese scripts the detector has no answer for, or answers
    // wrongly, fall back to GB18030 when they decode cleanly in it.
    QTest::newRow("short GB18030, no answer") << encode("GB18030", QString::fromUtf8("设置，设置。\n")) << "GB18030";
    QTest::newRow("short GB18030 comment and print")
        << encode("GB18030", QString::fromUtf8("-- 你好\nprint(\"你好\")\n")) << "GB18030";
    QTest::newRow("short GB18030 taken for TIS-620") << encode("GB18030", QString::fromUtf8("-- 重新登录\n")) << "GB18030";
    QTest::newRow("short GB2312 taken for WINDOWS-1252") << encode("GB18030", QString::fromUtf8("作者\n")) << "GB18030";
    QTest::newRow("short GB18030 taken for UTF-8") << encode("GB18030", QString::fromUtf8("-- 说明文件\n")) << "GB18030";
    QTest::newRow("Western text stays Western")
        << encode("windows-1252", QString::fromUtf8("print(\"Größe\")\n")) << "ISO-8859-1";
    QTest::newRow("HZ escapes") << encode("HZ-GB-2312", QString::fromUtf8("-- 查找屏幕上的颜色\n")) << "HZ-GB-2312";
    QTest::newRow("ISO-2022-CN escapes")
        << encode("ISO-2022-CN", QString::fromUtf8("-- 查找屏幕上的颜色\n")) << "ISO-2022-CN";
    // Neither the answer nor the fallbacks decode these bytes: no set.
    QTest::newRow("Cyrillic single-byte set") << encode("windows-1251", kRu) << QString();
    QTest::newRow("GB18030 cut inside its last character")
        << QByteArray("-- " + encode("GB18030", kZh) + "\xb0") << QString();
    // Three-byte forms that look like Chinese characters but are no UTF-8:
    // a surrogate, an overlong form, a lead without its second continuation.
    const QByteArray zh = kZh.toUtf8();
    QTest::newRow("UTF-8 Chinese with a surrogate")
        << QByteArray("-- " + zh + "\xed\xa0\x80" + zh + "\n") << QString();
    QTest::newRow("UTF-8 Chinese with an overlong form")
        << QByteArray("-- " + zh + "\xe0\x80\x80" + zh + "\n") << QString();
    QTest::newRow("UTF-8 Chinese with a cut character")
        << QByteArray("-- " + zh + "\xe4\xb8" + zh + "\n") << QString();
}

void tst_TextFile::getFileTextCode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    const QString path = dir.filePath(QStringLiteral("fixture.lua"));
    writeBytes(path, bytes);
    // Detection from the path and from the whole byte array must agree for every row, and
    // isUndeterminedTextCode must hold exactly for the rows that expect no set.
    const QString code = ::getFileTextCode(path);
    QCOMPARE(code, expected);
    QCOMPARE(::isUndeterminedTextCode(code), expected.isEmpty());
    // The same bytes held whole (as the editor's open has them) get the
    // same answer.
    QCOMPARE(::getTextCodeOfBytes(bytes), expected);
}

// Short texts in every set a reader can decode: whatever the detection
// answers, converting either gives clean UTF-8 or is refused and keeps the
// file; no character is ever replaced.
void tst_TextFile::shortTextsNeverDecodeWithReplacement_data()
{
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QString>("text");
    // Each list is encoded in every set of its script below; the texts are short, so detection has
    // few bytes to judge.
    const QStringList zh = {QString::fromUtf8("-- 作者：张三\nprint(\"你好\")\n"), QString::fromUtf8("设置，设置。\n"),
                            QString::fromUtf8("local s = \"保存配置\"\n"), QString::fromUtf8("-- 重新登录\n"),
                            QString::fromUtf8("作者\n")};
    const QStringList tw = {QString::fromUtf8("print(\"主迴圈\")\n-- 說明檔案\n"), QString::fromUtf8("-- 你好\n"),
                            QString::fromUtf8("print(\"作者\")\n")};
    const QStringList ja = {QString::fromUtf8("local s = \"エラー\"\n"), QString::fromUtf8("local s = \"完了しました\"\n"),
                            QString::fromUtf8("-- 画面の色を探す\n")};
    const QStringList ko = {QString::fromUtf8("local s = \"설정 저장\"\n"), QString::fromUtf8("-- 설명서\n"),
                            QString::fromUtf8("오류\n")};
    // The pointers refer to the local lists and are read only while the rows are added here, and
    // each row takes its own copy of the text.
    const struct {
        const char* codec;
        const QStringList* texts;
    } sets[] = {{"GB18030", &zh}, {"HZ-GB-2312", &zh}, {"ISO-2022-CN", &zh}, {"Big5", &tw}, {"Shift_JIS", &ja},
                {"EUC-JP", &ja}, {"ISO-2022-JP", &ja}, {"EUC-KR", &ko}, {"ISO-2022-KR", &ko}};
    // The nine sets give 5 * 3 + 3 + 3 * 3 + 3 * 2 = 33 rows, named like "GB18030 0".
    for (const auto& set : sets) {
        for (int i = 0; i < set.texts->size(); ++i)
            QTest::addRow("%s %d", set.codec, i) << QByteArray(set.codec) << set.texts->at(i);
    }
}

void tst_TextFile::shortTextsNeverDecodeWithReplacement()
{
    QFETCH(QByteArray, codec);
    QFETCH(QString, text);
    const QString path = dir.filePath(QStringLiteral("short.lua"));
    // The codec column is a QByteArray because encode takes the codec name as a const char*.
    const QByteArray bytes = encode(codec.constData(), text);
    writeBytes(path, bytes);
    const QString code = ::getFileTextCode(path);
    const QString error = ::convertUtf8(path, code);
    const QByteArray after = readBytes(path);
    // A refusal is accepted only if the file keeps its bytes exactly.
    if (!error.isEmpty()) {
        QCOMPARE(after, bytes);
        return;
    }
    // The converter state counts bytes that are not UTF-8, while the U+FFFD check catches a
    // conversion that replaced characters before writing, which would still be valid UTF-8; both
    // checks are needed.
    QTextCodec::ConverterState state;
    const QString decoded = QTextCodec::codecForName("UTF-8")->toUnicode(after.constData(), after.size(), &state);
    QVERIFY2(state.invalidChars == 0, qPrintable(code + " left bytes that are not UTF-8"));
    QVERIFY2(!decoded.contains(QChar(0xFFFD)), qPrintable(code + " replaced characters"));
}

void tst_TextFile::getFileTextCodeMissingFile()
{
    // A missing file gives this failure text rather than an empty answer, and convertUtf8Refused
    // shows the same text is refused when passed back as a set name.
    QCOMPARE(::getFileTextCode(dir.filePath(QStringLiteral("missing.lua"))),
             QStringLiteral("the file text code check failed!"));
}

void tst_TextFile::readFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QString>("expected");

    // The literal is split so that the hex escape ends before 'b', which would otherwise be read
    // as one more hex digit.
    QTest::newRow("no-break space becomes a space")
        << QByteArray("a\xc2\xa0" "b") << QByteArray("UTF-8") << "a b";
    // A lone carriage return ends a row as the editor ends it: dropping it
    // joined two rows.
    QTest::newRow("every line end a line feed")
        << QByteArray("a\r\nb\rc\n") << QByteArray("UTF-8") << "a\nb\nc\n";
    QTest::newRow("carriage returns only")
        << QByteArray("a\r\rb\r") << QByteArray("UTF-8") << "a\n\nb\n";
    // Traced: a, LF ends a row; a lone CR ends an empty row; b; the first CR ends a row; CR LF
    // ends the next empty row; then c, giving "a\n\nb\n\nc".
    QTest::newRow("LF CR is two rows, CR CR LF too")
        << QByteArray("a\n\rb\r\r\nc") << QByteArray("UTF-8") << "a\n\nb\n\nc";
    QTest::newRow("GB18030 decoded")
        << encode("GB18030", kZh) << QByteArray("GB18030") << kZh;
    // U+4E0D is the bytes 4E 0D in UTF-16: only real carriage returns go.
    QTest::newRow("UTF-16 holding the byte 0D")
        << utf16(QString::fromUtf8("不是\r\n不"), true) << QByteArray("UTF-16")
        << QString::fromUtf8("不是\n不");
}

void tst_TextFile::readFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, codec);
    QFETCH(QString, expected);
    const QString path = dir.filePath(QStringLiteral("read.txt"));
    writeBytes(path, bytes);
    // Preset to "old" so that a success which left the text untouched fails the comparison.
    QString text = QStringLiteral("old");
    QCOMPARE(::readFile(path, text, QTextCodec::codecForName(codec)), QString());
    QCOMPARE(text, expected);
}

void tst_TextFile::readFileMissingKeepsText()
{
    const QString path = dir.filePath(QStringLiteral("missing.txt"));
    QString text = QStringLiteral("old");
    // The message has two lines: the operation with the path, then the reason.
    QCOMPARE(::readFile(path, text, QTextCodec::codecForName("UTF-8")),
             QStringLiteral("open file(") + path + QStringLiteral(") failed\nthe file or its folder does not exist"));
    QCOMPARE(text, QStringLiteral("old"));
}

// A small file is read with memory for its size, not for the largest text
// there may be: it reads while the process may take little more memory.
void tst_TextFile::readFileTakesMemoryForTheFileOnly()
{
    const QString path = dir.filePath(QStringLiteral("small.lua"));
    writeBytes(path, "print(1)\n");
    // VmSize in /proc/self/status is given in kB, so it is multiplied by 1024; for example, 204800
    // kB is 209715200 bytes.
    QFile status(QStringLiteral("/proc/self/status"));
    QVERIFY(status.open(QIODevice::ReadOnly));
    qint64 used = 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            used = line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    QVERIFY(used > 0);
    struct rlimit saved;
    QVERIFY(getrlimit(RLIMIT_AS, &saved) == 0);
    struct rlimit tight = saved;
    // The cap is the current size plus 128 << 20 = 134217728 bytes: room to read a nine-byte file,
    // but not for a buffer sized far beyond it.
    tight.rlim_cur = rlim_t(used + (128 << 20));
    // An existing soft limit below that cap would mean the test no longer measures readFile alone,
    // so the test is skipped.
    if (saved.rlim_cur != RLIM_INFINITY && saved.rlim_cur < tight.rlim_cur)
        QSKIP("the address space is already limited");
    QString text;
    QString error;
    bool outOfMemory = false;
    QVERIFY(setrlimit(RLIMIT_AS, &tight) == 0);
    // An allocation refused under the cap throws std::bad_alloc; catching it turns a crash into a
    // failed check.
    try {
        error = ::readFile(path, text, nullptr);
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    }
    // The limit is restored before any check, because a failing QVERIFY returns and would leave
    // the rest of the run capped.
    setrlimit(RLIMIT_AS, &saved);
    QVERIFY(!outOfMemory);
    QCOMPARE(error, QString());
    QCOMPARE(text, QStringLiteral("print(1)\n"));
}

// Bytes the codec cannot decode cleanly, and files too large to hold as
// text, give an error naming the file; the output text keeps its value.
void tst_TextFile::readFileRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("size"); // a sparse file of that size instead of bytes
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QString>("error"); // %1 is the path

    const QString undecodable = QStringLiteral("the text of file(%1) cannot be read as %2");
    const QString tooLarge = QStringLiteral("the file(%1) is too large to be opened as text");
    // arg("%1", "UTF-8") writes %1 back in place of %1 and fills %2, so the row keeps one
    // placeholder for the path supplied later.
    QTest::newRow("GB18030 read as UTF-8") << encode("GB18030", kZh) << qint64(0) << QByteArray("UTF-8")
                                           << undecodable.arg("%1", "UTF-8");
    QTest::newRow("UTF-8 cut inside its last character") << QByteArray("-- \xe4\xb8") << qint64(0)
                                                          << QByteArray("UTF-8") << undecodable.arg("%1", "UTF-8");
    QTest::newRow("GB18030 cut inside its last character") << QByteArray("-- \xb0") << qint64(0)
                                                            << QByteArray("GB18030") << undecodable.arg("%1", "GB18030");
    QTest::newRow("bytes outside the Big5 table") << QByteArray("a\xff\xff") << qint64(0) << QByteArray("Big5")
                                                  << undecodable.arg("%1", "Big5");
    // 1 << 30 is 1073741824 bytes; the 2 GiB row (2147483648) and the 5 GiB row (5368709120) lie
    // beyond the 32-bit int range.
    QTest::newRow("1 GiB") << QByteArray() << (qint64(1) << 30) << QByteArray("UTF-8") << tooLarge;
    QTest::newRow("2 GiB") << QByteArray() << (qint64(2) << 30) << QByteArray("UTF-8") << tooLarge;
    QTest::newRow("5 GiB") << QByteArray() << (qint64(5) << 30) << QByteArray("UTF-8") << tooLarge;
}

void tst_TextFile::readFileRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, size);
    QFETCH(QByteArray, codec);
    QFETCH(QString, error);
    const QString path = dir.filePath(QStringLiteral("refused.txt"));
    writeBytes(path, bytes);
    // resize extends the file with zero bytes, which file systems with sparse files store without
    // taking space.
    if (size > 0) {
        QFile file(path);
        QVERIFY(file.resize(size));
    }
    QString text = QStringLiteral("old");
    QCOMPARE(::readFile(path, text, QTextCodec::codecForName(codec)), error.arg(path));
    QCOMPARE(text, QStringLiteral("old"));
    // Converting refuses the same way and leaves the file alone.
    if (size > 0) {
        QCOMPARE(::convertUtf8(path, QStringLiteral("GB18030")), error.arg(path));
        QCOMPARE(QFileInfo(path).size(), size);
    }
    // Removed so the multi-gigabyte file does not remain in the shared folder for the rest of the
    // run.
    QFile::remove(path);
}

// Opening a pipe for reading waits until something writes to it: every
// whole-file read refuses one at once, as a file it cannot open.
void tst_TextFile::pipesAreNoTextFiles_data()
{
    // reader selects the function that opens the pipe; the numbers match the switch in
    // pipesAreNoTextFiles.
    QTest::addColumn<int>("reader");
    QTest::addColumn<QString>("error");  // %1 is the path
    const QString openFailed = QStringLiteral("open file(%1) failed");
    QTest::newRow("readFile") << 0 << openFailed;
    // Detection reports its own failure text; each other reader gives the open failure with no
    // second line of reason.
    QTest::newRow("getFileTextCode") << 1 << QStringLiteral("the file text code check failed!");
    QTest::newRow("convertUtf8, set detected") << 2 << openFailed;
    QTest::newRow("convertUtf8, set named") << 3 << openFailed;
    QTest::newRow("copyTextFileAsUtf8") << 4 << openFailed;
    QTest::newRow("a document") << 5 << openFailed;
    QTest::newRow("find in project") << 6 << openFailed;
}

void tst_TextFile::pipesAreNoTextFiles()
{
    QFETCH(int, reader);
    QFETCH(QString, error);
    const QString path = dir.filePath(QStringLiteral("pipe.lua"));
    // The test is skipped where makePipe reports false.
    if (!makePipe(path))
        QSKIP("no named pipes here");
    const QString copy = dir.filePath(QStringLiteral("copy.lua"));
    // The guard removes the pipe and any copy even when a check returns early, so the next row
    // starts with neither.
    const auto removePipe = qScopeGuard([&] { QFile::remove(path); QFile::remove(copy); });
    QString text = QStringLiteral("old");
    QString result;
    {
        // watch lives only for this block, so it is finished and destroyed before the results are
        // compared.
        PipeWatch watch(path);
        switch (reader) {
        case 0: result = ::readFile(path, text, nullptr); break;
        case 1: result = ::getFileTextCode(path); break;
        case 2: result = ::convertUtf8(path); break;
        case 3: result = ::convertUtf8(path, QStringLiteral("GB18030")); break;
        case 4: result = ::copyTextFileAsUtf8(path, copy); break;
        case 5: result = readDocumentText(path, nullptr, false).error; break;
        case 6: result = readSearchText(path, text); break;
        }
        QVERIFY2(watch.finish(), "the reader waited on the pipe");
    }
    QCOMPARE(result, error.arg(path));
    QCOMPARE(text, QStringLiteral("old"));
    // copyTextFileAsUtf8 must not create its target when the source is refused.
    QVERIFY(!QFileInfo::exists(copy));
}

void tst_TextFile::writeFile_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QByteArray>("expected");

    // An empty codec column makes writeFile below receive nullptr.
    QTest::newRow("CR LF and a lone CR each leave a line feed")
        << "a\r\nb\rc" << QByteArray() << QByteArray("a\nb\nc");
    QTest::newRow("null codec writes UTF-8 without a mark")
        << kZh << QByteArray() << kZh.toUtf8();
    QTest::newRow("given codec") << kZh << QByteArray("GB18030") << encode("GB18030", kZh);
}

void tst_TextFile::writeFile()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, codec);
    QFETCH(QByteArray, expected);
    const QString path = dir.filePath(QStringLiteral("write.txt"));
    // The old content is longer than any new text, so leftover bytes would show that the file was
    // not truncated.
    writeBytes(path, "old content that is longer than the new one");
    QCOMPARE(::writeFile(path, text, codec.isEmpty() ? nullptr : QTextCodec::codecForName(codec)), QString());
    QCOMPARE(readBytes(path), expected);
}

// A write that fails part-way (here: the file size limit) reports the error
// and leaves the old file byte for byte, with no temporary file behind.
void tst_TextFile::writeFileFailureKeepsOldBytes()
{
    // A folder of its own, so the listing at the end holds only this test's file and any temporary
    // file the write left.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("keep.lua"));
    const QByteArray old("print('old')\n");
    writeBytes(path, old);

    struct rlimit saved;
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    struct rlimit small = saved;
    // 64 bytes holds the 13-byte old file but not the 100000 bytes written next.
    small.rlim_cur = 64;
    // The default action of SIGXFSZ ends the process; with the signal ignored, a write past the
    // limit fails with EFBIG instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    const QString error = ::writeFile(path, QString(100000, QLatin1Char('x')));
    // The limit and the handler are restored before any check, so a failed check cannot leave them
    // in place.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    // Said with the system's reason, in the program's words.
    QCOMPARE(error, QStringLiteral("save file(") + path
                        + QStringLiteral(") failed\nthe file would grow past the size the system allows"));
    QCOMPARE(readBytes(path), old);
    // Hidden is included so that a dot-named temporary file would also show up.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("keep.lua")});
}

void tst_TextFile::writeFileIntoMissingFolder()
{
    const QString path = dir.filePath(QStringLiteral("no/such/folder/a.lua"));
    QCOMPARE(::writeFile(path, QStringLiteral("x")),
             QStringLiteral("save file(") + path + QStringLiteral(") failed\nthe file or its folder does not exist"));
    // writeFile creates no missing folders, so the path is still absent afterwards.
    QVERIFY(!QFile::exists(path));
}

void tst_TextFile::convertUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QByteArray>("expected");

    // The source has CR LF and the expected UTF-8 has LF, so conversion also normalises line ends.
    const QByteArray gb = encode("GB18030", kZh + QStringLiteral("\r\nprint(1)\n"));
    const QByteArray utf8 = (kZh + QStringLiteral("\nprint(1)\n")).toUtf8();
    QTest::newRow("detected GB18030") << gb << QString() << utf8;
    QTest::newRow("named GB18030") << gb << "GB18030" << utf8;
    QTest::newRow("Shift_JIS") << encode("Shift_JIS", kJa) << QString() << kJa.toUtf8();
    QTest::newRow("UTF-16 with mark")
        << utf16(kZh, true) << QString() << kZh.toUtf8();
    // UTF-8 and ASCII need nothing: the file is left exactly as it is.
    QTest::newRow("utf-8 in lower case between blanks") << gb << " utf-8 " << gb;
    QTest::newRow("ascii in lower case") << gb << "ascii" << gb;
    QTest::newRow("detected UTF-8") << utf8 << QString() << utf8;
    // A short GB18030 script takes the same fallback as in getFileTextCode_data and is converted.
    QTest::newRow("short GB18030 script")
        << encode("GB18030", QString::fromUtf8("-- 你好\nprint(\"你好\")\n")) << QString()
        << QString::fromUtf8("-- 你好\nprint(\"你好\")\n").toUtf8();
}

void tst_TextFile::convertUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, code);
    QFETCH(QByteArray, expected);
    const QString path = dir.filePath(QStringLiteral("convert.lua"));
    writeBytes(path, bytes);
    QCOMPARE(::convertUtf8(path, code), QString());
    QCOMPARE(readBytes(path), expected);
    // Once in UTF-8, converting again with detection changes nothing.
    if (QString::fromUtf8(expected).toUtf8() == expected) {
        QCOMPARE(::convertUtf8(path), QString());
        QCOMPARE(readBytes(path), expected);
    }
}

// A set Qt has no codec for is refused: the file keeps its bytes instead of
// being rewritten from a wrong guess.
void tst_TextFile::convertUtf8Refused_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("unknown name") << "NO-SUCH-SET";
    QTest::newRow("EUC-TW, which Qt cannot decode") << "EUC-TW";
    // The failure text of getFileTextCode, passed back as a set name, is refused like any unknown
    // name.
    QTest::newRow("detection failure text") << "the file text code check failed!";
}

void tst_TextFile::convertUtf8Refused()
{
    QFETCH(QString, code);
    const QString path = dir.filePath(QStringLiteral("refused.lua"));
    const QByteArray bytes = encode("GB18030", kZh);
    writeBytes(path, bytes);
    QCOMPARE(::convertUtf8(path, code),
             QStringLiteral("the text code %1 of file(%2) is not supported, the file is not converted").arg(code, path));
    QCOMPARE(readBytes(path), bytes);
}

// A file whose set cannot be determined, or whose bytes do not fit the set
// named, is never rewritten from a guess.
void tst_TextFile::convertUtf8Undecodable_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("error"); // %1 is the path
    QTest::newRow("no set determined") << encode("windows-1251", kRu) << QString()
        << "the text code of file(%1) cannot be determined, the file is not converted";
    QTest::newRow("named set does not fit") << QByteArray("-- " + encode("GB18030", kZh) + "\xb0") << "GB18030"
        << "the text of file(%1) cannot be read as GB18030";
}

void tst_TextFile::convertUtf8Undecodable()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, code);
    QFETCH(QString, error);
    const QString path = dir.filePath(QStringLiteral("undecodable.lua"));
    writeBytes(path, bytes);
    QCOMPARE(::convertUtf8(path, code), error.arg(path));
    // In both rows the file keeps its bytes exactly.
    QCOMPARE(readBytes(path), bytes);
}

void tst_TextFile::copyTextFileAsUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected"); // empty: refused, nothing written
    // The CR LF in the source becomes LF in the converted copy.
    const QByteArray gbScript = encode("GB18030", QString::fromUtf8("-- 你好\r\nprint(\"你好\")\n"));
    QTest::newRow("GB18030 converted") << gbScript << QString::fromUtf8("-- 你好\nprint(\"你好\")\n").toUtf8();
    // UTF-8 is copied byte for byte with its CR LF, unlike a converted file.
    QTest::newRow("UTF-8 byte for byte") << QByteArray("a\r\nb") << QByteArray("a\r\nb");
    QTest::newRow("no set determined") << encode("windows-1251", kRu) << QByteArray();
}

void tst_TextFile::copyTextFileAsUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);
    const QString from = dir.filePath(QStringLiteral("from.lua"));
    const QString to = dir.filePath(QStringLiteral("to.lua"));
    // to.lua may remain from the previous row; removing it first lets the refused row prove that
    // no target was created.
    QFile::remove(to);
    writeBytes(from, bytes);
    const QString error = ::copyTextFileAsUtf8(from, to);
    if (expected.isEmpty()) {
        // A refusal must name the source path and create no target.
        QVERIFY(error.contains(from));
        QVERIFY(!QFile::exists(to));
    } else {
        QCOMPARE(error, QString());
        QCOMPARE(readBytes(to), expected);
    }
    // The source keeps its bytes in every row.
    QCOMPARE(readBytes(from), bytes);
}

void tst_TextFile::isTextFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("expected");
    // The match goes by the last suffix, ignoring case and a trailing blank, so .lua.bak and a
    // bare lua are not text files.
    QTest::newRow(".lua") << "/p/qmr/src/main.lua" << true;
    QTest::newRow(".LUA in capitals") << "/p/MAIN.LUA" << true;
    QTest::newRow(".json followed by a blank") << "/p/ui/a.json " << true;
    QTest::newRow(".txt") << "notes.txt" << true;
    QTest::newRow(".cpp") << "x.cpp" << true;
    QTest::newRow(".py") << "x.Py" << true;
    QTest::newRow(".lua.bak") << "/p/main.lua.bak" << false;
    QTest::newRow("bare word lua") << "lua" << false;
    QTest::newRow("picture") << "a.png" << false;
}

void tst_TextFile::isTextFile()
{
    QFETCH(QString, path);
    QFETCH(bool, expected);
    QCOMPARE(::isTextFile(path), expected);
}

// What an editor tab receives: the file decoded cleanly in its set, or an
// error and nothing to open, never text with characters replaced.
void tst_TextFile::documentText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");  // null: not opened
    QTest::addColumn<QByteArray>("codec"); // empty: UTF-8
    const QString script = QString::fromUtf8("-- 你好\nprint(\"你好\")\n");
    QTest::newRow("UTF-8") << script.toUtf8() << script << QByteArray();
    QTest::newRow("short GB18030") << encode("GB18030", script) << script << QByteArray("GB18030");
    QTest::newRow("no set determined") << encode("windows-1251", kRu) << QString() << QByteArray();
    QTest::newRow("GB18030 cut inside its last character")
        << QByteArray("-- " + encode("GB18030", kZh) + "\xb0") << QString() << QByteArray();
    QTest::newRow("UTF-16") << utf16(script, true) << script << QByteArray("UTF-16");
    // The length 21 is given because the embedded zero would otherwise end the literal; the zero
    // byte is why this document is refused.
    QTest::newRow("zero byte in a JSON document") << QByteArray("{\n  // a\0b\n  \"x\": 1\n}", 21) << QString()
                                                  << QByteArray();
    // Each line end keeps its row: a lone carriage return dropped would join
    // two rows, and the next save would write them as one.
    QTest::newRow("carriage returns end rows")
        << QByteArray("-- note\rprint(1)\r\nend\r") << QStringLiteral("-- note\nprint(1)\nend\n") << QByteArray();
    QTest::newRow("carriage returns end rows in GB18030")
        << encode("GB18030", QString::fromUtf8("-- 你好\rprint(\"你好\")\r"))
        << QString::fromUtf8("-- 你好\nprint(\"你好\")\n") << QByteArray("GB18030");
    // Only a mark at the very start is dropped; one inside the text stays as U+FEFF.
    QTest::newRow("UTF-8 mark at the start dropped, one later kept")
        << QByteArray("\xef\xbb\xbf" + script.toUtf8() + "-- \xef\xbb\xbf\n") << script + QString::fromUtf8("-- \ufeff\n")
        << QByteArray();
    QTest::newRow("no-break spaces are spaces")
        << QByteArray("local a\xc2\xa0= 1 -- \xe4\xbd\xa0\xc2\xa0\n") << QString::fromUtf8("local a = 1 -- 你 \n")
        << QByteArray();
    // The 17 bytes include the embedded zero, which makes the read refused though the rest is
    // valid UTF-8.
    QTest::newRow("zero byte in UTF-8 text") << QByteArray("-- \xe4\xbd\xa0\0\nprint(1)\n", 17) << QString()
                                            << QByteArray();
    // A non-null empty string: the empty file opens with empty text, unlike the null rows, which
    // are refused.
    QTest::newRow("empty file") << QByteArray() << QString("") << QByteArray();
}

void tst_TextFile::documentText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QByteArray, codec);
    const QString path = dir.filePath(QStringLiteral("document.lua"));
    writeBytes(path, bytes);
    // Decoded, and as the editor's bytes (a text in UTF-8 stays in UTF-8):
    // the same text either way.
    for (const TextForm form : {TextForm::Decoded, TextForm::EditorBytes}) {
        const DocumentText loaded = readDocumentText(path, nullptr, false, kMaxDocumentBytes, form);
        const bool inUtf8 = form == TextForm::EditorBytes && codec.isEmpty() && !text.isNull();
        QCOMPARE(loaded.inUtf8, inUtf8);
        // Refused rows must name the path and leave both text and utf8 empty.
        if (text.isNull()) {
            QVERIFY2(loaded.error.contains(path), qPrintable(loaded.error));
            QVERIFY(loaded.text.isEmpty());
            QVERIFY(loaded.utf8.isEmpty());
            continue;
        }
        QCOMPARE(loaded.error, QString());
        QCOMPARE(inUtf8 ? QString::fromUtf8(loaded.utf8) : loaded.text, text);
        if (inUtf8)
            QVERIFY(loaded.text.isEmpty());
        // A UTF-8 document reports no codec, which compares as an empty name.
        QCOMPARE(loaded.codec ? loaded.codec->name() : QByteArray(), codec);
    }
}

void tst_TextFile::documentTooLargeIsNotRead()
{
    const QString path = dir.filePath(QStringLiteral("huge.lua"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // kMaxDocumentBytes + 1 is the smallest size over the limit.
    QVERIFY(file.resize(kMaxDocumentBytes + 1));  // sparse: no disk space taken
    file.close();
    const qint64 before = bytesReadSoFar();
    QVERIFY(before >= 0);
    const DocumentText loaded = readDocumentText(path, nullptr, false);
    // The bytes read across the call must stay under 1024 * 1024 = 1048576, far below the file's
    // size.
    const qint64 read = bytesReadSoFar() - before;
    QVERIFY2(loaded.error.contains(path), qPrintable(loaded.error));
    QVERIFY(loaded.text.isEmpty());
    // Refused by its size: not read through first.
    QVERIFY2(read < 1024 * 1024, qPrintable(QString::number(read)));
    QFile::remove(path);
}

// A file that holds more than its size said when it was looked at (one that
// grew meanwhile; a file of the kernel's, whose size is always 0, is one
// for good): the read stops one byte past the bound and the file is refused
// as too large, instead of being read whole past it.
void tst_TextFile::fileLargerThanItsSize_data()
{
    // reader 0 reads a document and reader 1 searches; each has its own too-large message.
    QTest::addColumn<int>("reader");
    QTest::addColumn<QString>("error");
    QTest::newRow("document") << 0 << "the file(%1) is too large to open in the editor";
    QTest::newRow("find in project") << 1 << "the file(%1) is too large to be searched";
}

void tst_TextFile::fileLargerThanItsSize()
{
    QFETCH(int, reader);
    QFETCH(QString, error);
    const QString path = QStringLiteral("/proc/self/status");
    QFileInfo info(path);
    // The test runs only where /proc/self/status reports size 0 yet yields more than 64 bytes, the
    // bound passed below.
    if (!info.isFile() || info.size() != 0 || readBytes(path).size() <= 64)
        QSKIP("no file here whose size says less than it holds");
    QString text;
    QString result;
    if (reader == 0) {
        // 64 is the size limit: the file holds more, so the read must stop past it and refuse the
        // file.
        const DocumentText loaded = readDocumentText(path, nullptr, false, 64);
        result = loaded.error;
        text = loaded.text;
    } else {
        result = readSearchText(path, text, 64);
    }
    QCOMPARE(result, error.arg(path));
    // Neither reader may hand back partial text once the file is refused.
    QVERIFY(text.isEmpty());
}

TAVRIN_TEST_MAIN(tst_TextFile)
#include "tst_textfile.moc"
