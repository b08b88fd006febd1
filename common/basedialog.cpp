#include "common/basedialog.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

#include "common/desktopwindows.h"

BaseDialog::BaseDialog(QWidget* parent)
    : QDialog(parent)
{
    // Drawn without the window manager's frame; as a dialog it asks for no
    // minimise or maximise (titleAndCloseOnly, through holdDefaultButton,
    // tells a manager that goes by the window's type alone).
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
}

void BaseDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && qRound(event->localPos().y()) <= m_dragBandHeight) {
        m_lastPos = event->globalPos();
        m_dragging = true;
    }
    event->ignore();
}

void BaseDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        m_currentPos = event->globalPos();
        move(pos() + m_currentPos - m_lastPos);
        m_lastPos = m_currentPos;
    }
    event->ignore();
}

void BaseDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    event->ignore();
}

void BaseDialog::followCompositing()
{
    const bool shadow = DesktopWindows::compositing(this);
    if (shadow == m_drawsShadow)
        return;
    m_drawsShadow = shadow;
    if (shadow)
        clearMask();
    else
        cutToBody();
    update();
}

void BaseDialog::cutToBody()
{
    const int s = m_shadowWidth;
    setMask(QRegion(s, s, width() - 2 * s, height() - 2 * s));
}

void BaseDialog::keepTitleBarOffTheKeyboard()
{
    // Laid out by now: a button wholly inside the band is the title bar's.
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        if (button->window() != this)
            continue;
        const QRect at(button->mapTo(this, QPoint(0, 0)), button->size());
        if (at.bottom() < m_dragBandHeight)
            DesktopWindows::titleBarButton(button);
    }
}

void BaseDialog::showEvent(QShowEvent* event)
{
    keepTitleBarOffTheKeyboard();
    followCompositing();
    QDialog::showEvent(event);
}

void BaseDialog::resizeEvent(QResizeEvent* event)
{
    if (!m_drawsShadow)
        cutToBody();
    QDialog::resizeEvent(event);
}

void BaseDialog::changeEvent(QEvent* event)
{
    // A compositing manager started or ended since the dialog showed.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        followCompositing();
    QDialog::changeEvent(event);
}

void BaseDialog::paintEvent(QPaintEvent*)
{
    const int s = m_shadowWidth;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(QRect(s, s, width() - 2 * s, height() - 2 * s), Qt::white);
    if (!m_drawsShadow)
        return;

    // Rings fading outward: alpha 150, 100, 79, ... 0.
    for (int i = 0; i < s; ++i) {
        QColor colour(0, 0, 0, qMax(0, int(150 - 50 * qSqrt(i))));
        painter.setPen(colour);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(s - i, s - i, width() - 2 * (s - i), height() - 2 * (s - i)));
    }
}
