#pragma once
// The modal busy dialog shown while a screenshot is on its way.

#include <QDialog>

#include "ui_mywaitstate.h"

class QMovie;

class MyWaitState : public QDialog
{
    Q_OBJECT
public:
    explicit MyWaitState(QWidget* parent);
    ~MyWaitState() override;

    // Shows the dialog and starts the animation; returns at once.
    void start();
    void stop();

private:
    Ui_MyWaitState ui;
    QMovie* movie = nullptr;
};
