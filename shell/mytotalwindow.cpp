/*
 * The program's top-level frameless window stacks the title bar, a pair of one-pixel lines, the
 * tool bar, another pair and the main window in one vertical layout, and does the window manager's
 * work itself. It resizes from its edges: a mouse move with no button down picks the edge under
 * the pointer and its cursor, a left press records the pointer, and each later move shifts that
 * edge by the pointer's travel until release. It maximises and restores on the title's button or a
 * double-click on the title. It paints a shadow only under a compositing manager. On close it asks
 * about unsaved changes before emitting quit.
 */
#include "shell/mytotalwindow.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

#include <Qsci/qsciscintilla.h>

#include "common/desktopwindows.h"
#include "common/focuskeeper.h"
#include "common/wheelguard.h"
#include "shell/mymainwindow.h"
#include "common/mymessagebox.h"
#include "shell/mytoolbar.h"
#include "shell/mywindowtitle.h"

// Starting sizes, raised in the constructor to 80% of a larger screen; defaultRectCentredOn uses
// them later as the restored size.
int MyTotalWindow::sDefaultWidth = 1494;
int MyTotalWindow::sDefaultHeight = 786;

namespace {

QRect availableArea()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen the area falls back to the starting size, so neither default grows.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1494, 786);
}

} // namespace

MyTotalWindow::MyTotalWindow(QTranslator* translator, QWidget* parent)
    : QWidget(parent)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);

    const QRect area = availableArea();
    // E.g. an area 1920 wide sets the width to 1536; an area 1366 wide keeps 1494, wider than the
    // screen.
    if (area.width() > sDefaultWidth)
        sDefaultWidth = int(area.width() * 0.8);
    if (area.height() > sDefaultHeight)
        sDefaultHeight = int(area.height() * 0.8);
    resize(sDefaultWidth, sDefaultHeight);

    m_layout = new QVBoxLayout(this);
    m_layout->setMargin(0);
    m_layout->setSpacing(0);
    // This call comes after setMargin, so the 3-pixel margin is the one that stays.
    m_layout->setContentsMargins(3, 3, 3, 3);
    m_layout->setObjectName(QStringLiteral("gridLayout"));

    m_title = new MyWindowTitle(this);
    m_toolBar = new MyToolBar(this);
    m_main = new MyMainWindow(translator, m_title, this, m_toolBar);

    for (int i = 0; i < 4; ++i) {
        m_lines[i] = new QFrame(this);
        m_lines[i]->setObjectName(QStringLiteral("_split_line_first"));
        m_lines[i]->setFrameShape(QFrame::HLine);
        m_lines[i]->setFrameShadow(QFrame::Plain);
        m_lines[i]->setLineWidth(1);
        m_lines[i]->setMaximumHeight(1);
        // Even lines are black and odd ones grey, so each pair under the title and under the tool
        // bar is a dark line over a light one.
        m_lines[i]->setStyleSheet(i % 2 == 0 ? QStringLiteral("color:black;") : QStringLiteral("color:#4b4c4e;"));
    }
    m_layout->addWidget(m_title);
    m_layout->addWidget(m_lines[0]);
    m_layout->addWidget(m_lines[1]);
    m_layout->addWidget(m_toolBar);
    m_layout->addWidget(m_lines[2]);
    m_layout->addWidget(m_lines[3]);
    m_layout->addWidget(m_main);

    connect(m_title, SIGNAL(minWindow()), this, SLOT(minWindow()));
    connect(m_title, SIGNAL(maxWindow()), this, SLOT(maxWindow()));
    connect(m_title, SIGNAL(closeWindow()), this, SLOT(closeWindow()));
    connect(this, SIGNAL(quit()), m_main, SLOT(OnQuit()));

    // Where Qt would hand the keyboard to whichever button comes next, it
    // goes back to where the user worked, or to the code in front (the
    // projects without a document).
    FocusKeeper::install();
    FocusKeeper::setHome(this, [this]() -> QWidget* { return m_main ? m_main->keyboardHome() : nullptr; });
    // A wheel turned to scroll changes no box it passes over.
    WheelGuard::install();

    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_MouseTracking);
    setToolTipDuration(10000);
    setContentsMargins(4, 4, 4, 4);
    m_closing = false;
}

MyTotalWindow::~MyTotalWindow()
{
    // The main window goes first: it ends the worker threads before anything
    // they might reach is destroyed.
    delete m_main;
    // Cleared so the keyboard-home function given to FocusKeeper returns null, not a deleted
    // window, during the rest of the teardown.
    m_main = nullptr;
    delete m_title;
    delete m_toolBar;
    for (QFrame* line : m_lines)
        delete line;
}

void MyTotalWindow::loadProject(const QString& path)
{
    if (m_main)
        m_main->loadProject(path);
}

MyTotalWindow::enum_Direction MyTotalWindow::PointValid(int x, int y) const
{
    // Corners take 12-pixel squares (0 to 11 from each edge), while plain edges only count within
    // 5 pixels. The corner tests come first, so the sums below add one side at most unless the
    // window is under 12 pixels across.
    const int r = width() - 1;
    const int b = height() - 1;
    const bool left = x >= 0 && x <= 11;
    const bool right = x >= r - 11 && x <= r;
    const bool top = y >= 0 && y <= 11;
    const bool bottom = y >= b - 11 && y <= b;
    if (left && top)
        return TopLeft;
    if (right && top)
        return TopRight;
    if (left && bottom)
        return BottomLeft;
    if (right && bottom)
        return BottomRight;
    // The side flags are summed from 0. E.g. width 800 and x 797 give r 799 and a distance of 2,
    // so Right. A point away from every edge keeps 0.
    int d = 0;
    if (std::abs(y) < 6)
        d += Top;
    if (std::abs(x) < 6)
        d += Left;
    if (std::abs(x - r) < 6)
        d += Right;
    if (std::abs(y - b) < 6)
        d += Bottom;
    return enum_Direction(d);
}

void MyTotalWindow::SetCursorStyle(enum_Direction direction)
{
    switch (direction) {
    case Top:
    case Bottom:
        setCursor(Qt::SizeVerCursor);
        break;
    case Right:
    case Left:
        setCursor(Qt::SizeHorCursor);
        break;
    case TopRight:
    case BottomLeft:
        setCursor(Qt::SizeBDiagCursor);
        break;
    case BottomRight:
    case TopLeft:
        setCursor(Qt::SizeFDiagCursor);
        break;
    default:
        setCursor(Qt::ArrowCursor);
        break;
    }
}

void MyTotalWindow::SetDrayMove(int globalX, int globalY, enum_Direction direction)
{
    // Each moved edge shifts by the pointer's travel since the last event. A step that would go
    // under the minimum size is dropped whole rather than clamped, so the edge waits until the
    // pointer comes back.
    if (direction == None)
        return;
    const int dx = globalX - m_lastPos.x();
    const int dy = globalY - m_lastPos.y();
    QRect rect = geometry();
    int x1 = rect.left(), y1 = rect.top(), x2 = rect.right(), y2 = rect.bottom();
    if (direction & Top)
        y1 += dy;
    if (direction & Right)
        x2 += dx;
    if (direction & Bottom)
        y2 += dy;
    if (direction & Left)
        x1 += dx;
    const QSize minimum = minimumSize().expandedTo(minimumSizeHint());
    if (x2 - x1 + 1 < minimum.width() || y2 - y1 + 1 < minimum.height())
        return;
    setGeometry(QRect(QPoint(x1, y1), QPoint(x2, y2)));
}

void MyTotalWindow::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        m_lastPos = e->globalPos();
        m_pressed = true;
    }
}

void MyTotalWindow::mouseMoveEvent(QMouseEvent* e)
{
    if (m_pressed) {
        SetDrayMove(e->globalX(), e->globalY(), m_direction);
        // The position is renewed on each move, so the next step counts only new travel. The
        // direction stays as it was at the press, because it is picked only while no button is
        // down.
        m_lastPos = e->globalPos();
        return;
    }
    m_direction = PointValid(e->x(), e->y());
    SetCursorStyle(m_direction);
}

void MyTotalWindow::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        m_pressed = false;
        m_direction = None;
    }
}

void MyTotalWindow::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Only a left double-click inside the title bar's height toggles maximising; the normal
    // geometry is saved before it is left.
    if (e->button() != Qt::LeftButton || e->y() > m_title->height())
        return;
    if (!m_maximised) {
        m_normalGeometry = geometry();
        setGeometry(maximisedGeometry());
    } else {
        setGeometry(m_normalGeometry);
    }
    m_maximised = !m_maximised;
}

QRect MyTotalWindow::maximisedGeometry() const
{
    // Reaches 5 pixels past every side of the available area, so part of the window's border lies
    // off-screen.
    return availableArea().adjusted(-5, -5, 5, 5);
}

QRect MyTotalWindow::defaultRectCentredOn(const QRect& area) const
{
    const int cx = (area.left() + area.right()) / 2;
    const int cy = (area.top() + area.bottom()) / 2;
    const int w = sDefaultWidth / 2;
    const int h = sDefaultHeight / 2;
    // QPoint corners are inclusive: an area 0 to 1919 with width 1536 gives x 191 to 1727, which
    // is 1537 pixels.
    return QRect(QPoint(cx - w, cy - h), QPoint(cx + w, cy + h));
}

void MyTotalWindow::maxWindow()
{
    const QRect g = maximisedGeometry();
    if (!m_maximised) {
        // A window that already fills the maximised geometry, or whose saved geometry is that
        // geometry, restores to a centred default size instead, so maximise and restore do not
        // leave the same rectangle.
        if (m_normalGeometry == g || geometry() == g) {
            m_normalGeometry = defaultRectCentredOn(g);
        } else {
            m_title->m_buttonMax->setStyleSheet(
                QStringLiteral("image:url(:/images/images/max_window_restore_icon.png);;border:None"));
            m_normalGeometry = geometry();
            setGeometry(g);
            m_maximised = true;
            return;
        }
    }
    m_title->m_buttonMax->setStyleSheet(QStringLiteral("image:url(:/images/images/max_window_icon.png);border:None"));
    // No geometry was ever saved, so the window restores to the default rectangle.
    if (!m_normalGeometry.isValid())
        m_normalGeometry = defaultRectCentredOn(g);
    setGeometry(m_normalGeometry);
    m_maximised = false;
}

void MyTotalWindow::followCompositing()
{
    const bool shadow = DesktopWindows::compositing(this);
    // Repaints only on a change of compositing state.
    if (shadow != m_drawsShadow) {
        m_drawsShadow = shadow;
        update();
    }
}

void MyTotalWindow::showEvent(QShowEvent* e)
{
    followCompositing();
    QWidget::showEvent(e);
}

void MyTotalWindow::changeEvent(QEvent* e)
{
    // A compositing manager started or ended since the window showed.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        followCompositing();
    QWidget::changeEvent(e);
}

void MyTotalWindow::paintEvent(QPaintEvent* e)
{
    Q_UNUSED(e);
    QPainter painter(this);
    const int w = width();
    const int h = height();
    if (!m_drawsShadow) {
        // Nothing would show the shadow's transparency: the edge the
        // window's resize zone needs is opaque, in the title bar's colour.
        painter.fillRect(rect(), QColor(0x39, 0x39, 0x39));
        return;
    }
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(6, 6, w - 12, h - 12, 5, 5, Qt::AbsoluteSize);
    // Eight nested outlines fade outward: alpha is 150 at k 0, 100 at k 1, 50 at k 4 and 17 at k 7
    // (150 minus 132.3).
    for (int k = 0; k < 8; ++k) {
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        path.addRect(8 - k, 8 - k, w - 16 + 2 * k, h - 16 + 2 * k);
        QColor colour(0, 0, 0);
        colour.setAlpha(int(150 - 50 * std::sqrt(double(k))));
        painter.setPen(colour);
        painter.drawPath(path);
    }
}

void MyTotalWindow::closeEvent(QCloseEvent* e)
{
    // A close that comes while one is being handled, such as one raised by quit, goes through
    // without asking again.
    if (m_closing) {
        e->accept();
        return;
    }
    m_closing = true;
    // A save under way (Ctrl+S just before) ends first: the question is
    // asked only of what it left unsaved.
    if (m_main)
        m_main->waitForSaves();
    // Nothing is taken down before the questions are answered: a quit the
    // user refuses leaves the program as it was (a code test still runs).
    if (m_main && m_main->isSave()) {
        const auto answer = MyMessageBox::information(this, QObject::tr("tip"),
                                                      QObject::tr("the modify hasn't save, do you want to close now"),
                                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            // Cleared on refusal so the next close asks again; any answer but Yes keeps the
            // window.
            m_closing = false;
            e->ignore();
            return;
        }
    }
    // OnQuit is connected in the constructor, and both objects are in one thread, so it runs
    // before quitCompleted is read.
    emit quit();
    // A document whose save was cancelled or failed during the quit keeps the
    // window open, so no text is lost.
    if (m_main && !m_main->quitCompleted()) {
        m_closing = false;
        e->ignore();
        return;
    }
    e->accept();
}
