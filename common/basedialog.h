#pragma once
// Base of the program's frameless dialogs: a white body with a soft drop
// shadow on a translucent window, moved by dragging its top band, which is
// the dialog's own title bar: the buttons in it (its close button) are the
// mouse's alone and never take the keyboard.  Where no compositing manager
// runs the window is cut to its body instead (its shadow would show black),
// decided each time it shows or is turned to.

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
    // The soft shadow is drawn (a compositing manager shows it).
    bool drawsShadow() const { return m_drawsShadow; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void followCompositing();
    void keepTitleBarOffTheKeyboard();
    void cutToBody();

    QPoint m_lastPos;
    QPoint m_currentPos;
    bool m_dragging = false;
    int m_shadowWidth = 10;
    int m_dragBandHeight = 70;
    bool m_drawsShadow = true;
};
