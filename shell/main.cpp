#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QTranslator>
#include <QWidget>
#include <google/protobuf/stubs/common.h>
#include <cstdlib>
#include <memory>

#include "projects/filetransaction.h"
#include "resources/resources.h"
#include "common/actionthread.h"
#include "common/language.h"
#include "common/logfile.h"
#include "common/mymessagebox.h"
#include "shell/mytotalwindow.h"
#include "base/pooltask.h"
#include "shell/restart.h"
#include "common/settingsstore.h"
#include "shell/startup.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Ostery"));
    QApplication::setOrganizationDomain(QStringLiteral("ostery.example"));
    QApplication::setApplicationName(QStringLiteral("Tavrin"));
    initTavrinResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/images/myapp.ico")));

    // Before the first settings object: a file of the store that is no
    // regular file is neither read nor written in this run.
    const RefusedFiles refusedSettings = SettingsStore::guardNativeStore();
    // What an import, a move or a restore stopped with the last run left in
    // its staging folders is put right before anything looks at the projects.
    FileTransaction::sweepRecorded();

    PoolTask<void>::start(ClearLogFile);
    qInstallMessageHandler(customMessageHandler);
    qInfo("==============================start============================= ");

    applyApplicationStyle();
    const QString project = commandLineProject(argc, argv);

    const int language = getDefaultLanguageVersion();
    auto translator = std::make_unique<QTranslator>();
    // Qt's own translation lives as long as every window.
    QTranslator qtTranslator;
    installTranslations(translator.get(), &qtTranslator, language);
    if (!refusedSettings.isEmpty()) {
        const QString message = SettingsStore::refusedStoreText(inCurrentLanguage(refusedSettings));
        qCritical().noquote() << message;
        MyMessageBox::information(nullptr, QObject::tr("tip"), message, QMessageBox::Ok, QMessageBox::NoButton);
    }

    // The window takes the translator over.
    auto window = std::make_unique<MyTotalWindow>(translator.release(), nullptr);
    if (!project.isEmpty() && QFile::exists(project))
        window->loadProject(project);

    window->show();
    const int result = app.exec();

    // The window ends every worker thread before the protobuf library goes.
    window.reset();
    const bool workersLeft = ActionThread::leftRunning() > 0;
    if (!workersLeft)
        google::protobuf::ShutdownProtobufLibrary();
    // A restart (language change, unreadable phone data) starts the new copy
    // only now that this one's window and workers are gone.
    Restart::launchIfRequested();
    if (workersLeft) {
        // A worker that did not end may still use the protobuf library or
        // the application object: nothing global is torn down under it.
        qCritical("ending with worker threads still running; nothing is torn down");
        std::quick_exit(result);
    }
    return result;
}
