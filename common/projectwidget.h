#pragma once
// A transparent frameless container for panels; mouse moves travel on to the
// parent.

#include <QFrame>

class ProjectWidget : public QFrame
{
    Q_OBJECT
public:
    explicit ProjectWidget(QWidget* parent);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
};
