#pragma once
// Writing a picture of the colour tool to disk: through a temporary file
// that replaces the target only once every byte is written, so a failed
// save never destroys a picture that was there.

#include <QImage>
#include <QString>

// The format follows the file's suffix.  Empty on success, otherwise the
// message to show.
QString writePicture(const QImage& image, const QString& path);
