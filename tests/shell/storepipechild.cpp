// The program as the store test runs it: the real top-level window, started
// as the program starts, then closed in order.
//
//   storepipechild <program folder> [<file> [held]]
//       prints "SHOWN" once the window is shown and its first loads (the
//       backup report, the API list) are done, then "PANE <line>" for each
//       error line of the output pane; with a file, puts a named
//       pipe in its place then (the file removed first) and prints "PIPE",
//       or with "held" takes the lock file at file as another program
//       would and keeps it to the end, and prints "HELD";
//       then closes the window, prints "CLOSED" once the event loop has
//       ended and "ENDED" once the application is gone (the wait for the
//       pool's tasks included).  Every message box is printed as "MESSAGE
//       <text>" and answered with its default.

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QLockFile>
#include <QTimer>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Qsci/qsciscintilla.h>

#include "device/managedebuginfo.h"
#include "resources/resources.h"
#include "common/logfile.h"
#include "shell/mymainwindow.h"
#include "common/mymessagebox.h"
#include "shell/mytotalwindow.h"
#include "common/seams.h"
#include "common/settingsstore.h"
#include "tests/common/unprivileged.h"

namespace {

void say(const QString& line)
{
    QString text = line;
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    // Asked to, as the user a file mode stops.
    Unprivileged::dropIfAsked();
    // A child held by a pipe goes with the test that gave up on it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setOrganizationName(QStringLiteral("Ostery"));
        QApplication::setApplicationName(QStringLiteral("Tavrin"));
        initTavrinResources();
        const QStringList args = app.arguments();
        Seams::setProgramDir(args.value(1));
        qInstallMessageHandler(customMessageHandler);
        Seams::messageBox = [](QWidget*, const QString&, const QString& text, QMessageBox::StandardButtons,
                               QMessageBox::StandardButton def) {
            say(QStringLiteral("MESSAGE ") + text);
            return def == QMessageBox::NoButton ? QMessageBox::Ok : def;
        };
        // As the program starts.
        const auto refused = SettingsStore::guardNativeStore();
        if (!refused.isEmpty()) {
            qCritical().noquote() << SettingsStore::refusedStoreText(refused);
            MyMessageBox::information(nullptr, QStringLiteral("tip"), SettingsStore::refusedStoreText(refused),
                                      QMessageBox::Ok, QMessageBox::NoButton);
        }

        auto* window = new MyTotalWindow(new QTranslator, nullptr);
        window->show();
        MyMainWindow* main = window->mainWindow();
        const QString pipe = args.value(2);
        // Another program's hold on a lock, for the rest of the run.
        auto holder = std::make_unique<QLockFile>(pipe);
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&]() {
            if (!main->backupReportHandled() || !main->apiListReady())
                return;
            poll.stop();
            say(QStringLiteral("SHOWN"));
            for (const QString& line : main->outputPane()->getScintilla()->text().split(QLatin1Char('\n'))) {
                if (line.startsWith(QLatin1String("error message:")))
                    say(QStringLiteral("PANE ") + line);
            }
            if (args.value(3) == QLatin1String("held")) {
                say(holder->tryLock(0) ? QStringLiteral("HELD") : QStringLiteral("NOT HELD"));
            } else if (!pipe.isEmpty()) {
                const QByteArray name = QFile::encodeName(pipe);
                ::unlink(name.constData());
                say(::mkfifo(name.constData(), 0600) == 0 ? QStringLiteral("PIPE") : QStringLiteral("NO PIPE"));
            }
            window->close();
            QCoreApplication::quit();
        });
        poll.start();
        result = app.exec();
        say(QStringLiteral("CLOSED"));
        delete window;
    }
    say(QStringLiteral("ENDED"));
    return result;
}
