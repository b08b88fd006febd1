#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QTranslator>
#include <QWidget>
#include <QtConcurrent>
#include <google/protobuf/stubs/common.h>
#include <memory>

#include "resources/resources.h"
#include "shell/language.h"
#include "shell/logfile.h"
#include "shell/startup.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Ostery"));
    QApplication::setOrganizationDomain(QStringLiteral("ostery.example"));
    QApplication::setApplicationName(QStringLiteral("Tavrin"));
    initTavrinResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/images/myapp.ico")));

    QtConcurrent::run(ClearLogFile);
    qInstallMessageHandler(customMessageHandler);
    qInfo("==============================start============================= ");

    applyApplicationStyle();
    const QString project = commandLineProject(argc, argv);

    auto translator = std::make_unique<QTranslator>();
    if (loadTranslation(translator.get(), getDefaultLanguageVersion()))
        QApplication::installTranslator(translator.get());

    // ---- the top-level window ----------------------------------------------
    // A plain window until the frameless top-level window takes this place;
    // that window takes the translator over and opens `project` when it is
    // not empty and exists.
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Tavrin"));
    window->resize(1024, 700);
    if (!project.isEmpty() && QFile::exists(project))
        qInfo("command-line project: %s", qUtf8Printable(project));
    // -------------------------------------------------------------------------

    window->show();
    const int result = app.exec();

    // The window ends every worker thread before the protobuf library goes.
    window.reset();
    google::protobuf::ShutdownProtobufLibrary();
    return result;
}
