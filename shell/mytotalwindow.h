#pragma once
// The program's one top-level window.  It has no system frame: it paints its
// own outline and shadow (where no compositing manager would show the
// shadow, an opaque edge in the title bar's colour instead), stacks the title bar, the tool bar and the main
// window, resizes from its edges and corners, maximises and restores, and on
// close asks about unsaved documents before it tells the main window to quit.

#include <QPoint>
#include <QRect>
#include <QWidget>

class MyMainWindow;
class MyToolBar;
class MyWindowTitle;
class QFrame;
class QTranslator;
class QVBoxLayout;

class MyTotalWindow : public QWidget
{
    Q_OBJECT
public:
    enum enum_Direction {
        None = 0,
        Top = 1,
        Right = 2,
        Bottom = 4,
        Left = 8,
        TopRight = 3,
        BottomRight = 6,
        TopLeft = 9,
        BottomLeft = 12
    };

    MyTotalWindow(QTranslator* translator, QWidget* parent);
    ~MyTotalWindow() override;

    void loadProject(const QString& path);

    enum_Direction PointValid(int x, int y) const;
    void SetCursorStyle(enum_Direction direction);
    void SetDrayMove(int globalX, int globalY, enum_Direction direction);

    MyWindowTitle* titleBar() const { return m_title; }
    MyToolBar* toolBar() const { return m_toolBar; }
    MyMainWindow* mainWindow() const { return m_main; }
    bool isMaximised() const { return m_maximised; }
    // The soft shadow is drawn (a compositing manager shows it).
    bool drawsShadow() const { return m_drawsShadow; }

    static int sDefaultWidth;
    static int sDefaultHeight;

signals:
    void quit();

public slots:
    void closeWindow() { close(); }
    void maxWindow();
    void minWindow() { showMinimized(); }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QRect maximisedGeometry() const;
    QRect defaultRectCentredOn(const QRect& area) const;
    void followCompositing();

    QVBoxLayout* m_layout = nullptr;
    QFrame* m_lines[4] = {};
    MyWindowTitle* m_title = nullptr;
    MyToolBar* m_toolBar = nullptr;
    MyMainWindow* m_main = nullptr;
    QPoint m_lastPos;
    bool m_pressed = false;
    bool m_maximised = false;
    QRect m_normalGeometry;
    enum_Direction m_direction = None;
    bool m_closing = false;
    bool m_drawsShadow = true;
};
