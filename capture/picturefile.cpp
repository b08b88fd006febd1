#include "capture/picturefile.h"

#include <QDebug>
#include <QFileInfo>
#include <QImageWriter>
#include <QObject>

#include "base/regularfile.h"
#include "editor/savefile.h"

QString writePicture(const QImage& image, const QString& path)
{
    SaveFile file(path);
    if (!file.open())
        return saveFailedText(path, file.errorText());
    QImageWriter writer(file.device(), QFileInfo(path).suffix().toLower().toLatin1());
    const bool encoded = writer.write(image);
    // A write the system refused is said with the system's reason; a
    // picture the writer could not encode in the program's words.
    if (!file.flush())
        return saveFailedText(path, file.errorText());
    if (!encoded) {
        // The writer's own text is Qt's, not the program's.
        qCritical().noquote() << "the picture was not encoded:" << writer.errorString();
        return saveFailedText(path, writer.error() == QImageWriter::UnsupportedFormatError
                                        ? QObject::tr("pictures of this kind cannot be written")
                                        : QObject::tr("the picture could not be encoded"));
    }
    if (!file.commit())
        return saveFailedText(path, file.errorText());
    return QString();
}
