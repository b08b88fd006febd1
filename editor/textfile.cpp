#include "editor/textfile.h"

#include <QDebug>
#include <QFile>
#include <QObject>
#include <QSaveFile>
#include <QTextCodec>

#include <cstdio>
#include <uchardet/uchardet.h>

namespace {

const char kCheckFailed[] = "the file text code check failed!";

QTextCodec* utf8Codec()
{
    return QTextCodec::codecForName("UTF-8");
}

// The answers the rest of the program knows.  The detector library cannot be
// restricted to the Chinese, Japanese and Korean probers here, so its other
// answers (single-byte sets of other languages) count as "no prober was
// confident"; its Korean prober's name for the set is the EUC-KR family.
QString knownCharsetName(const QByteArray& detected)
{
    static const char* const known[] = {
        "UTF-8", "UTF-16", "UTF-32", "ASCII", "ISO-8859-1",
        "ISO-2022-CN", "ISO-2022-JP", "ISO-2022-KR", "HZ-GB-2312",
        "SHIFT_JIS", "EUC-JP", "GB18030", "EUC-KR", "BIG5", "EUC-TW",
        "WINDOWS-1252",
    };
    const QByteArray name = detected.toUpper();
    for (const char* k : known) {
        if (name == k)
            return QString::fromLatin1(k);
    }
    if (name == "UHC")
        return QStringLiteral("EUC-KR");
    return QString();
}

FILE* openForDetection(const QString& path)
{
    // The path's bytes may be in the locale's set, in GB18030 (files named on
    // Chinese systems) or in UTF-8: try them in that order.
    const QTextCodec* const codecs[] = {
        QTextCodec::codecForLocale(), QTextCodec::codecForName("GB18030"), utf8Codec()};
    for (const QTextCodec* codec : codecs) {
        if (!codec)
            continue;
        const QByteArray encoded = codec->fromUnicode(path);
        if (FILE* file = std::fopen(encoded.constData(), "rb"))
            return file;
    }
    return nullptr;
}

QString readError(const QString& path)
{
    return QObject::tr("open file(") + path + QObject::tr(") failed");
}

QString saveError(const QString& path)
{
    return QObject::tr("save file(") + path + QObject::tr(") failed");
}

} // namespace

QString getFileTextCode(const QString& path)
{
    QTextCodec* localeCodec = QTextCodec::codecForLocale();
    const QString localeName = QString::fromLatin1(localeCodec->name());
    qDebug().noquote() << "the systm text code is " + localeName;

    FILE* file = openForDetection(path);
    if (!file)
        return QString::fromLatin1(kCheckFailed);

    uchardet_t detector = uchardet_new();
    char buffer[4096];
    bool handedOver = false;
    for (;;) {
        const size_t count = std::fread(buffer, 1, sizeof(buffer), file);
        if (count == 0)
            break;
        handedOver = true;
        if (uchardet_handle_data(detector, buffer, count) != 0) {
            std::printf("分析编码失败！\n");
            std::fflush(stdout);
            uchardet_delete(detector);
            std::fclose(file);
            return QStringLiteral("UTF-8");
        }
    }
    std::fclose(file);
    if (!handedOver) {
        uchardet_delete(detector);
        return QStringLiteral("UTF-8"); // an empty file
    }
    uchardet_data_end(detector);
    const char* charset = uchardet_get_charset(detector);
    QString name = knownCharsetName(QByteArray(charset ? charset : ""));
    uchardet_delete(detector);
    if (name.isEmpty())
        name = localeName;
    return name;
}

QString readFile(const QString& path, QString& text, QTextCodec* codec)
{
    if (!codec)
        codec = utf8Codec();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return readError(path);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return readError(path);
    QString decoded = codec->toUnicode(bytes);
    // Like reading in text mode, every carriage return goes; dropping them
    // after decoding keeps UTF-16 and UTF-32 text intact, whose code units
    // may hold the byte 0x0D (U+4E0D is 4E 0D).
    decoded.remove(QChar(u'\r'));
    decoded.replace(QChar(0x00A0), QChar(u' '));
    text = decoded;
    return QString();
}

QString writeFile(const QString& path, const QString& text, QTextCodec* codec)
{
    if (!codec)
        codec = utf8Codec();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return saveError(path);
    QString copy = text;
    copy.remove(QChar(u'\r'));
    const QByteArray bytes = codec->fromUnicode(copy);
    // A short count (disk full, size limit) is as much a failure as -1: the
    // file must not be replaced by part of the text.
    if (file.write(bytes) != bytes.size())
        return saveError(path); // not committed: the old file stays
    if (!file.commit())
        return saveError(path);
    return QString();
}

QString convertUtf8(const QString& path, QString code)
{
    if (code.isEmpty())
        code = getFileTextCode(path);
    const QString name = code.simplified();
    if (name.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("ASCII"), Qt::CaseInsensitive) == 0)
        return QString();
    // Decoding with a codec of another set would rewrite the file with wrong
    // characters: a set Qt does not know is refused and the file kept.
    QTextCodec* codec = QTextCodec::codecForName(name.toUtf8());
    if (!codec)
        return QObject::tr("the text code %1 of file(%2) is not supported, the file is not converted").arg(code, path);
    QString text;
    const QString error = readFile(path, text, codec);
    if (!error.isEmpty())
        return error;
    // The save file replaces the old one only once the new text is written,
    // so a failed write cannot lose the file.
    return writeFile(path, text, utf8Codec());
}

bool isTextFile(const QString& path)
{
    const QString p = path.simplified();
    for (const char* suffix : {".lua", ".json", ".txt", ".cpp", ".py"}) {
        if (p.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}
