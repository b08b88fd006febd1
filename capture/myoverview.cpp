/*
 * MyOverView paints one of two modes, chosen by m_magnifyMode. In magnifier mode it shows the
 * patch given to setPicture as 12-pixel cells, with an optional grid and a red frame on the centre
 * cell. In thresholding mode it draws m_source scaled to m_viewSize over black.
 * setThresholdingPicture resets the zoom to 1; ZoomIn and ZoomOut step it by 0.2 through
 * applyZoom. Zoom and save do nothing in magnifier mode or while no source is set.
 */
#include "capture/myoverview.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QPainter>
#include <algorithm>

#include "capture/picturefile.h"
#include "common/mymessagebox.h"
#include "common/seams.h"

namespace {
// Side in screen pixels of one magnified cell; 21 cells of 12 give a 252-pixel square.
constexpr int kCell = 12;
constexpr int kCells = 21;
} // namespace

MyOverView::MyOverView(QWidget* parent) : QWidget(parent) {}

void MyOverView::setPicture(const QImage& patch)
{
    if (patch.isNull())
        return;
    m_patch = patch;
    // repaint paints at once rather than queuing an update, so the panel follows each new patch.
    repaint();
}

void MyOverView::setThresholdingPicture(const QImage& picture)
{
    if (picture.isNull())
        return;
    m_source = picture;
    // A new picture always starts unzoomed, whatever the previous zoom was.
    m_zoom = 1.0;
    m_viewSize = picture.size();
    repaint();
}

void MyOverView::applyZoom(double factor)
{
    // Clamped after stepping: at 10.0, ZoomIn asks for 10.2 and stays at 10.0.
    m_zoom = std::min(kMaxZoom, std::max(kMinZoom, factor));
    const QSize scaled(int(m_source.width() * m_zoom), int(m_source.height() * m_zoom));
    // Rescaling with KeepAspectRatio keeps the ratio after int truncation; 100x50 at 1.2 gives
    // 120x60.
    m_viewSize = m_source.size().scaled(scaled, Qt::KeepAspectRatio);
    repaint();
}

void MyOverView::ZoomIn()
{
    if (m_magnifyMode || m_source.isNull())
        return;
    applyZoom(m_zoom + 0.2);
}

void MyOverView::ZoomOut()
{
    if (m_magnifyMode || m_source.isNull())
        return;
    applyZoom(m_zoom - 0.2);
}

void MyOverView::SaveAsTif()
{
    if (m_magnifyMode || m_source.isNull())
        return;
    const QString name = QStringLiteral("%1.tif").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")));
    const QString path = Seams::getSaveFileName(this, QObject::tr("save"), m_saveFolder + QLatin1Char('/') + name,
                                                QStringLiteral("IMAGE(*.tif)"));
    if (path.isEmpty())
        return;
    const QString error = writePicture(m_source, path);
    if (!error.isEmpty())
        MyMessageBox::information(this, QObject::tr("tip"), error, QMessageBox::Ok, QMessageBox::NoButton);
    // The folder is remembered even when writing failed, so the next dialog opens there.
    m_saveFolder = QFileInfo(path).absolutePath();
}

void MyOverView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_magnifyMode)
        paintMagnifyMode(painter);
    else
        paintThresholdingMode(painter);
}

void MyOverView::paintMagnifyMode(QPainter& painter)
{
    // The 21 x 21 patch, opaque, each pixel a 12 x 12 cell (one scaled
    // drawing instead of 441 rectangles: this runs on every mouse move).
    QImage cells(kCells, kCells, QImage::Format_RGB32);
    cells.fill(Qt::black);
    // Scanlines are read as 32-bit words, so any other format is converted first.
    const QImage patch = m_patch.format() == QImage::Format_RGB32 || m_patch.format() == QImage::Format_ARGB32
        ? m_patch
        : m_patch.convertToFormat(QImage::Format_ARGB32);
    // A patch smaller than 21 x 21 fills only its own cells; the rest stays black.
    for (int r = 0; r < std::min(kCells, patch.height()); ++r) {
        const auto* from = reinterpret_cast<const quint32*>(patch.constScanLine(r));
        auto* to = reinterpret_cast<quint32*>(cells.scanLine(r));
        // Alpha is forced to 0xff so that ARGB pixels are painted opaque.
        for (int c = 0; c < std::min(kCells, patch.width()); ++c)
            to[c] = 0xff000000u | from[c];
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(0, 0, kCells * kCell, kCells * kCell), cells);
    if (m_showGrid) {
        painter.setPen(QPen(Qt::gray, 1));
        for (int i = 0; i <= kCells; ++i) {
            painter.drawLine(i * kCell, 0, i * kCell, kCells * kCell);
            painter.drawLine(0, i * kCell, kCells * kCell, i * kCell);
        }
    }
    painter.setPen(QPen(Qt::red, 3));
    painter.setBrush(Qt::NoBrush);
    // The centre cell, index 10, spans pixels 120 to 131 (10 x 12 up to 11 x 12 - 1).
    painter.drawRect(QRect(QPoint(120, 120), QPoint(131, 131)));
}

void MyOverView::paintThresholdingMode(QPainter& painter)
{
    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    // The whole panel is filled first, so the area beyond a picture zoomed below the panel's size
    // is black.
    painter.drawRect(rect());
    if (m_source.isNull() || m_viewSize.isEmpty())
        return;
    // Nearest-pixel scaling of the whole source, clipped by the panel: only
    // what shows is rasterised.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(QPoint(0, 0), m_viewSize), m_source);
}
