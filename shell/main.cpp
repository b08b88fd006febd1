#include <QApplication>
#include <QMainWindow>

#include "resources/resources.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Ostery");
    QApplication::setApplicationName("Tavrin");
    initTavrinResources();

    QMainWindow window;
    window.setWindowTitle("Tavrin");
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
