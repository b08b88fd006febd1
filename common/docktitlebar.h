#pragma once
// The flat coloured title bar of the main window's dock panels.  It paints
// nothing until setColor gives it its colours.

#include <QColor>
#include <QSize>
#include <QString>
#include <QWidget>

class DockTitleBar : public QWidget
{
    Q_OBJECT
public:
    DockTitleBar(const QString& title, QWidget* parent);

    // The caller fixes the bar's height to `height` as well.
    void setColor(const QColor& background, int height, const QColor& textColour);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QColor m_background;
    int m_height = 0;
    QColor m_textColour;
    bool m_coloured = false;
};
