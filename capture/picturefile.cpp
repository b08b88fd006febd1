#include "capture/picturefile.h"

#include <QDebug>
#include <QFileInfo>
#include <QImageWriter>
#include <QObject>
#include <QSaveFile>

#include "editor/savefile.h"

QString writePicture(const QImage& image, const QString& path)
{
    const QString failed = QObject::tr("save file(") + path + QObject::tr(") failed");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCritical().noquote() << "picture not written:" << path << file.errorString();
        return failed;
    }
    QImageWriter writer(&file, QFileInfo(path).suffix().toLower().toLatin1());
    if (!writer.write(image)) {
        qCritical().noquote() << "picture not written:" << path << writer.errorString();
        file.cancelWriting();
        return failed;
    }
    const QString reason = commitSaveFile(file);
    if (!reason.isEmpty()) {
        qCritical().noquote() << "picture not written:" << path << reason;
        return failed;
    }
    return QString();
}
