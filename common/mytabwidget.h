#pragma once
// The editor's tab widget: a double click on a tab closes it like the tab's
// close button does.  Mouse moves travel on to the parent.

#include <QTabWidget>

class MyTabWidget : public QTabWidget
{
    Q_OBJECT
public:
    explicit MyTabWidget(QWidget* parent);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private slots:
    void CloseTabWhenDoubleClicked(int index);
};
