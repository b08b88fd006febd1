#pragma once
// The square panel at the top of the colour picker: in magnifier mode the
// 21 x 21 pixels around the cursor, twelve times enlarged, with an optional
// grid and the centre framed in red; in thresholding mode the picked area
// turned black and white, zoomable and savable as TIFF.

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

class MyOverView : public QWidget
{
    Q_OBJECT
public:
    // Zoom factors of the thresholding view stay within these bounds.
    static constexpr double kMinZoom = 0.2;
    static constexpr double kMaxZoom = 10.0;

    explicit MyOverView(QWidget* parent = nullptr);

    void setThresholdingPicture(const QImage& picture);
    void ZoomIn();
    void ZoomOut();
    // Asks for a file and writes the unzoomed thresholding picture; a failed
    // write is reported.
    void SaveAsTif();

    void setShowGrid(bool show) { m_showGrid = show; }
    bool showGrid() const { return m_showGrid; }
    void setMagnifyMode(bool magnify) { m_magnifyMode = magnify; }
    bool magnifyMode() const { return m_magnifyMode; }
    double zoomFactor() const { return m_zoom; }
    const QImage& magnifierPatch() const { return m_patch; }
    const QImage& thresholdingSource() const { return m_source; }
    // The size the thresholding picture is drawn at (the source times the
    // zoom factor); drawn from the source, so no large copy is made.
    QSize thresholdingViewSize() const { return m_viewSize; }
    QString saveFolder() const { return m_saveFolder; }

public slots:
    void setPicture(const QImage& patch);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintMagnifyMode(QPainter& painter);
    void paintThresholdingMode(QPainter& painter);
    void applyZoom(double factor);

    QImage m_patch;
    QImage m_source;
    QSize m_viewSize;
    QString m_saveFolder = QStringLiteral(".");
    bool m_showGrid = true;
    bool m_magnifyMode = true;
    double m_zoom = 1.0;
};
