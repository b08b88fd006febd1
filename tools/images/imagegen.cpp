// Writes every registered image into <out>/images/ and the resource list
// <out>/images.qrc.  Usage: tavrin_imagegen <out-folder>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLinearGradient>
#include <QSet>
#include <QTextStream>

#include "imagekit.h"

namespace ImageKit {

// A function-local static, so registrars in other source files that run during static
// initialisation always find the list constructed, whatever order those files are initialised in.
QList<Entry>& registry()
{
    static QList<Entry> entries;
    return entries;
}

// Appends without checking for a repeated file name; main rejects duplicates when it walks the
// list.
Registrar::Registrar(const char* file, int width, int height, PaintFunction paint, bool supersample)
{
    registry().append({QString::fromUtf8(file), QSize(width, height), std::move(paint), supersample});
}

QPen pen(const QColor& colour, qreal width)
{
    QPen p(colour, width);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

void paintButtonFace(QPainter& p, const QSizeF& size, const QColor& top, const QColor& bottom,
                     const QColor& border, int highlightAlpha)
{
    // Inset by half a pixel so the one-pixel border falls on pixel centres: for a 30 x 20 face the
    // rectangle runs from 0.5 to 29.5 across, giving crisp lines in unsupersampled art.
    const QRectF r(0.5, 0.5, size.width() - 1, size.height() - 1);
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0.0, top);
    fill.setColorAt(1.0, bottom);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, 2.5, 2.5);
    // The highlight sits at y = 1.5, just inside the top border, and stops 3 pixels short of each
    // side to clear the rounded corners.
    if (highlightAlpha > 0) {
        p.setPen(QPen(QColor(255, 255, 255, highlightAlpha), 1));
        p.drawLine(QPointF(3, 1.5), QPointF(size.width() - 3, 1.5));
    }
}

} // namespace ImageKit

namespace {

QImage render(const ImageKit::Entry& entry)
{
    // A 24 x 32 supersampled entry is painted on a 96 x 128 canvas; the painter's scale of 4 lets
    // paint functions keep drawing in logical pixels.
    const int scale = entry.supersample ? 4 : 1;
    QImage canvas(entry.size * scale, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.scale(scale, scale);
        entry.paint(painter, QSizeF(entry.size));
    }
    if (scale == 1)
        return canvas;
    return canvas.scaled(entry.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

int main(int argc, char* argv[])
{
    // A QGuiApplication rather than a core one, because painters draw text and measure fonts.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        fprintf(stderr, "usage: tavrin_imagegen <out-folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out + QStringLiteral("/images"));

    QSet<QString> seen;
    QString qrc;
    QTextStream list(&qrc);
    list << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/images\">\n";
    for (const ImageKit::Entry& entry : ImageKit::registry()) {
        if (seen.contains(entry.file)) {
            fprintf(stderr, "image %s is registered twice\n", qPrintable(entry.file));
            return 1;
        }
        seen.insert(entry.file);
        const QString path = out + QStringLiteral("/images/") + entry.file;
        QImage image = render(entry);
        // JPEG keeps no alpha, so the transparent canvas is made opaque first; QImageWriter picks
        // the format from the suffix.
        if (entry.file.endsWith(QLatin1String(".jpg")))
            image = image.convertToFormat(QImage::Format_RGB32);
        QImageWriter writer(path);
        if (!writer.write(image)) {
            fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
            return 1;
        }
        list << "    <file>images/" << entry.file << "</file>\n";
    }
    list << "  </qresource>\n</RCC>\n";
    list.flush();

    // Rewrite the list only when it changed, so rcc reruns only when needed.
    const QString qrcPath = out + QStringLiteral("/images.qrc");
    QFile old(qrcPath);
    // A missing or unreadable list falls through and is written afresh.
    if (old.open(QIODevice::ReadOnly) && old.readAll() == qrc.toUtf8())
        return 0;
    old.close();
    QFile file(qrcPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fprintf(stderr, "cannot write %s\n", qPrintable(qrcPath));
        return 1;
    }
    file.write(qrc.toUtf8());
    return 0;
}
