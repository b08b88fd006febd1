#pragma once
// Dock panel of the main window; mouse moves travel on to the parent (the
// dock's own move handling does not run).

#include <QDockWidget>

class MyDockWidget : public QDockWidget
{
    Q_OBJECT
public:
    explicit MyDockWidget(QWidget* parent);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
