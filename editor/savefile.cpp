#include "editor/savefile.h"

#include <QByteArray>
#include <QSaveFile>

namespace {

QString reasonOf(const QSaveFile& file, const char* fallback)
{
    const QString reason = file.errorString();
    // A short count sets no error of its own; errorString() then says only
    // "Unknown error".
    if (file.error() == QFileDevice::NoError || reason.isEmpty())
        return QString::fromLatin1(fallback);
    return reason;
}

} // namespace

QString commitSaveFile(QSaveFile& file, qint64 expectedSize)
{
    if (!file.isOpen())
        return QStringLiteral("the file is not open");
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        const QString reason = reasonOf(file, "the text could not be written");
        file.cancelWriting();
        return reason;
    }
    if (expectedSize >= 0 && file.size() != expectedSize) {
        file.cancelWriting();
        return QStringLiteral("not every byte reached the file");
    }
    if (!file.commit())
        return reasonOf(file, "the file could not be replaced");
    return QString();
}

QString saveFileBytes(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode)
{
    QSaveFile file(path);
    if (!file.open(mode | QIODevice::WriteOnly))
        return reasonOf(file, "the file could not be opened");
    if (file.write(bytes) != bytes.size()) {
        const QString reason = reasonOf(file, "not every byte was written");
        file.cancelWriting();
        return reason;
    }
    return commitSaveFile(file, bytes.size());
}
