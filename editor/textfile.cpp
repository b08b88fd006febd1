// Minimal first version; the character-set detection comes with the editor's
// text-file work.
#include "editor/textfile.h"

#include <QFile>
#include <QSaveFile>
#include <QTextCodec>

QString getFileTextCode(const QString& path)
{
    Q_UNUSED(path);
    return QStringLiteral("UTF-8");
}

QString readFile(const QString& path, QString& text, QTextCodec* codec)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QObject::tr("open file(") + path + QObject::tr(") failed");
    text = codec->toUnicode(file.readAll());
    text.replace(QChar(0x00A0), QChar(' '));
    return QString();
}

QString writeFile(const QString& path, const QString& text, QTextCodec* codec)
{
    if (!codec)
        codec = QTextCodec::codecForName("UTF-8");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return QObject::tr("save file(") + path + QObject::tr(") failed");
    QString copy = text;
    copy.remove(QChar('\r'));
    if (file.write(codec->fromUnicode(copy)) == -1 || !file.commit())
        return QObject::tr("save file(") + path + QObject::tr(") failed");
    return QString();
}

QString convertUtf8(const QString& path, QString code)
{
    Q_UNUSED(path);
    Q_UNUSED(code);
    return QString();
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
