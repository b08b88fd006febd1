#pragma once
// Base of the program's frameless dialogs: a white body with a soft drop
// shadow on a translucent window, moved by dragging its top band.

#include <QDialog>
#include <QPoint>

class BaseDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BaseDialog(QWidget* parent);

    int shadowWidth() const { return m_shadowWidth; }
    int dragBandHeight() const { return m_dragBandHeight; }
    void setShadowWidth(int width) { m_shadowWidth = width; }
    void setDragBandHeight(int height) { m_dragBandHeight = height; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint m_lastPos;
    QPoint m_currentPos;
    bool m_dragging = false;
    int m_shadowWidth = 10;
    int m_dragBandHeight = 70;
};
