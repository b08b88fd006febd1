#include "capture/mywaitstate.h"

#include <QMovie>

#include "common/desktopwindows.h"

MyWaitState::MyWaitState(QWidget* parent) : QDialog(parent)
{
    ui.setupUi(this);
    resize(200, 200);
    movie = new QMovie(QStringLiteral(":/wait.gif"));
    ui._state_label->setMovie(movie);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    // Modal over the capture window: minimised, it would leave that window
    // blocked with nothing to click.
    DesktopWindows::fixSize(this);
}

MyWaitState::~MyWaitState()
{
    delete movie;
}

void MyWaitState::start()
{
    show();
    movie->start();
}

void MyWaitState::stop()
{
    hide();
    movie->stop();
}
