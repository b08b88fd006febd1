#include "shell/startup.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QIcon>
#include <QSet>
#include <QStringList>
#include <QThreadPool>
#include <QTranslator>
#include <google/protobuf/stubs/common.h>
#include <cstdlib>
#include <memory>

#include "base/pooltask.h"
#include "base/sessionfolder.h"
#include "common/actionthread.h"
#include "common/language.h"
#include "common/logfile.h"
#include "common/mymessagebox.h"
#include "common/settingsstore.h"
#include "common/storefiles.h"
#include "editor/savefile.h"
#include "editor/sqlitetool.h"
#include "projects/filetransaction.h"
#include "resources/resources.h"
#include "shell/mytotalwindow.h"
#include "shell/restart.h"
#include "shell/singlecopy.h"

bool applyApplicationStyle(const QString& resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) {
        MyMessageBox::information(nullptr, QObject::tr("tip"), QObject::tr("cannot find the config of style"),
                                  QMessageBox::Ok, QMessageBox::NoButton);
        return false;
    }
    QByteArray data = file.readAll();
    const int nul = data.indexOf('\0');
    if (nul >= 0)
        data.truncate(nul);
    qApp->setStyleSheet(QString::fromUtf8(data));
    return true;
}

QString commandLineProject(int argc, char** argv)
{
    // A path with blanks arrives split into several arguments.
    QStringList parts;
    for (int i = 1; i < argc; ++i)
        parts << QString::fromLocal8Bit(argv[i]);
    return parts.join(QLatin1Char(' '));
}

namespace {

// A later start on a settings folder that a copy of the program runs on:
// it says so in the user's language and ends, having written nothing.
int sayAlreadyRunning(SingleCopy& copy)
{
    const bool finishing = copy.holderFinishing();
    const bool shown = !finishing && copy.askToFront();
    applyApplicationStyle();
    QTranslator program;
    QTranslator qt;
    installTranslations(&program, &qt, getDefaultLanguageVersion());
    const QString text = finishing ? QObject::tr("Tavrin is still finishing the work of its last run; start it again "
                                                 "once it has ended")
                         : shown   ? QObject::tr("Tavrin is already running; its window was brought to the front")
                                   : QObject::tr("Tavrin is already running, but its window could not be brought to "
                                                 "the front");
    MyMessageBox::information(nullptr, QObject::tr("tip"), text, QMessageBox::Ok, QMessageBox::NoButton);
    return 0;
}

} // namespace

void reportKeptCopies()
{
    SaveFile::dropUnfinishedCopies();
    // Files asked about at this start: a later save of one that was stopped
    // too kept only what the earlier one left.
    QSet<QString> asked;
    // Oldest first, each looked at only once those before it are settled
    // (a put-back changes what the file holds).
    for (const QString& copy : SaveFile::keptCopies()) {
        const SaveFile::KeptCopy kept = SaveFile::keptCopy(copy);
        // Each copy no longer offered is named once, at the start that
        // finds it so, and then set aside where it is.
        const auto nameOnce = [&copy](const QString& text) {
            reportRefusedStore(QStringList{copy}, text);
            SaveFile::retireKeptCopy(copy);
        };
        switch (kept.state) {
        case SaveFile::KeptCopy::State::Retired:
            continue;
        case SaveFile::KeptCopy::State::HoldsNew:
        case SaveFile::KeptCopy::State::HoldsOld:
            // The file is whole, new or old: the copy has nothing to give.
            qInfo().noquote() << "a copy kept before saving" << kept.file << "is no longer needed, it goes:" << copy;
            SaveFile::removeKeptCopy(copy);
            continue;
        case SaveFile::KeptCopy::State::Unrecorded:
            nameOnce(QObject::tr("a save was stopped while it wrote into its file; that file's old content is kept in "
                                 "%1")
                         .arg(copy));
            continue;
        case SaveFile::KeptCopy::State::Replaced:
            // Kept before a write over the file that was stopped, or ended
            // before it could say so.
            nameOnce(QObject::tr("what %1 held before it was written over is kept in %2").arg(kept.file, copy));
            continue;
        case SaveFile::KeptCopy::State::Gone:
            nameOnce(QObject::tr("a save of %1 was stopped while it wrote into the file, which is no longer there "
                                 "(renamed or removed); its old content is kept in %2")
                         .arg(kept.file, copy));
            continue;
        case SaveFile::KeptCopy::State::Changed:
            nameOnce(QObject::tr("a save of %1 was stopped while it wrote into the file, which has been changed "
                                 "since; its old content is kept in %2")
                         .arg(kept.file, copy));
            continue;
        case SaveFile::KeptCopy::State::Mixed:
            break;
        }
        if (asked.contains(kept.file)) {
            nameOnce(QObject::tr("a later save of %1 was stopped too; what the file held before it is kept in %2")
                         .arg(kept.file, copy));
            continue;
        }
        asked.insert(kept.file);
        reportRefusedStore(QStringList{copy},
                           QObject::tr("a save of %1 was stopped while it wrote into the file, which may now hold "
                                       "part of the new text and part of the old; its old content is kept in %2")
                               .arg(kept.file, copy));
        // No keeps both, the file as it is and the copy, and asks no more:
        // nothing is lost on Return, Escape or the frame's close.
        const QMessageBox::StandardButton answer = MyMessageBox::information(
            nullptr, QObject::tr("tip"),
            QObject::tr("A save of %1 was stopped while it wrote into the file. Put its old content back from %2? "
                        "What the file holds now is kept too. No keeps both as they are and does not ask again.")
                .arg(kept.file, copy),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            SaveFile::retireKeptCopy(copy);
            continue;
        }
        QString replaced;
        const QString error = SaveFile::putKeptCopyBack(kept, &replaced);
        if (error.isEmpty()) {
            forgetRefusedStore(copy);
            reportStoreNote(QObject::tr("the old content of %1 was put back; what the file held before is kept in %2")
                                .arg(kept.file, replaced));
        } else {
            // Still offered: the next start asks again.
            qCritical().noquote() << error;
            MyMessageBox::information(nullptr, QObject::tr("tip"), error, QMessageBox::Ok, QMessageBox::NoButton);
        }
    }
}

int runProgram(QApplication& app, const QString& project)
{
    QApplication::setOrganizationName(QStringLiteral("Ostery"));
    QApplication::setOrganizationDomain(QStringLiteral("ostery.example"));
    QApplication::setApplicationName(QStringLiteral("Tavrin"));
    initTavrinResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/images/myapp.ico")));

    // Before anything reads or writes a store: one copy per folder of
    // stores.  The copy goes only after the last work of the run (below),
    // and with it the hold.
    SingleCopy copy;
    const SingleCopy::Claim claim = copy.claim();
    if (claim == SingleCopy::Claim::Running)
        return sayAlreadyRunning(copy);

    // Before the first settings object: a file of the store that is no
    // regular file is neither read nor written in this run.
    const RefusedFiles refusedSettings = SettingsStore::guardNativeStore();
    // What an import, a move or a restore stopped with the last run left in
    // its staging folders is put right before anything looks at the projects.
    FileTransaction::sweepRecorded();
    // The folders of stores set aside for a run that ended without its quit
    // (a kill, a crash) go; those of a copy that runs stay.
    SessionFolder::sweep();

    PoolTask<void>::start(ClearLogFile);
    qInstallMessageHandler(customMessageHandler);
    qInfo("==============================start============================= ");
    // What the claim could not do goes to the log now that there is one;
    // so does what serving a later start's ask cannot.
    for (const QString& note : copy.notes())
        qCritical().noquote() << note;
    if (!copy.noRuntimeFolder().isEmpty())
        qInfo().noquote() << copy.noRuntimeFolder();
    copy.listen();

    applyApplicationStyle();

    const int language = getDefaultLanguageVersion();
    auto translator = std::make_unique<QTranslator>();
    // Qt's own translation lives as long as every window.
    QTranslator qtTranslator;
    installTranslations(translator.get(), &qtTranslator, language);
    reportKeptCopies();
    // Bookmarks and breakpoints that waited for a held database when the
    // last run ended go in before any document reads its marks; the pane
    // says whether they are stored or still wait.
    SQLiteTool::GetInstance()->putInLeftWrites();
    if (!refusedSettings.isEmpty()) {
        const QString message = SettingsStore::refusedStoreText(inCurrentLanguage(refusedSettings));
        qCritical().noquote() << message;
        MyMessageBox::information(nullptr, QObject::tr("tip"), message, QMessageBox::Ok, QMessageBox::NoButton);
    }
    // Running without the guarantee is said before the window shows, in a
    // box, and again in the window's pane and the log.
    if (claim == SingleCopy::Claim::Unguarded) {
        const QString message = copy.why();
        reportRefusedStore(QStringList{SingleCopy::markPath()}, message);
        MyMessageBox::information(nullptr, QObject::tr("tip"), message, QMessageBox::Ok, QMessageBox::NoButton);
    }

    // The window takes the translator over.
    auto window = std::make_unique<MyTotalWindow>(translator.release(), nullptr);
    QObject::connect(&copy, &SingleCopy::toFront, window.get(), [w = window.get()]() { bringToFront(w); });
    if (!project.isEmpty() && QFile::exists(project))
        window->loadProject(project);

    window->show();
    const int result = app.exec();

    // Work the window handed to the pool (an export, a tag rebuild) goes on
    // after it closed, writing: the folders stay held until it has ended,
    // so that no second copy starts beside it, and a later start meanwhile
    // is told why from now on.
    copy.finishing();
    // The window ends every worker thread before the protobuf library goes.
    window.reset();
    if (QThreadPool::globalInstance()->activeThreadCount() > 0)
        qInfo("the window has closed; waiting for the work still running to end");
    QThreadPool::globalInstance()->waitForDone();
    const bool workersLeft = ActionThread::leftRunning() > 0;
    if (!workersLeft)
        google::protobuf::ShutdownProtobufLibrary();
    // A restart (language change, unreadable phone data) starts the new copy
    // only now that this one's window and workers are gone and everything of
    // its run is written; the new copy takes the settings folder over.
    if (Restart::requested()) {
        copy.release();
        Restart::launchIfRequested();
    }
    if (workersLeft) {
        // A worker that did not end may still use the protobuf library or
        // the application object: nothing global is torn down under it.
        qCritical("ending with worker threads still running; nothing is torn down");
        std::quick_exit(result);
    }
    return result;
}
