// The program as the one-copy test runs it: the program's own start-up
// (runProgram, the settings folder claimed as the program claims it), with a
// short backup interval, every message box printed and answered, driven by
// commands on its standard input, one a line, once its window is up.
//
//   copychild
//       prints "MESSAGE <text>" for each message box (answered Yes where it
//       offers Yes, else with its default) and, when the restore dialog
//       shows, "OFFER <project>|<group>|<file>|<backup text>" for each row,
//       which it restores.  Once the window is up and the backup's start
//       report handled it prints "RUNNING" and takes its commands:
//         open <file>            opens it, "OPENED" once its marks are loaded
//                                (bookmarks and breakpoints)
//         type <file> <text>     puts the text (\n for a line break) at the
//                                file's start, unsaved: "BACKED-UP" once its
//                                backup copy holds what the editor holds
//         mark <file> <line>...  toggles a bookmark and a breakpoint on each
//                                line: "MARKED" once the changes reached
//                                the store (stored, or waiting in it)
//         device <entry>         saves a device, as a connection does:
//                                "DEVICE"
//         minimise               minimises the window and activates another:
//                                "MINIMISED"; later "TO FRONT" once the
//                                window is shown again and active
//         language               changes the language, which restarts the
//                                program through the ordinary close; the
//                                restart prints "RESTART" and waits for a
//                                line "go" before it returns
//         pane <words>           waits until a line of the output pane
//                                holds the words: "PANE <that line>"
//         work <file>            starts work on the thread pool, as an
//                                export does, that goes on until file
//                                exists: "WORKING"
//         quit                   closes the window; "CLOSED" once it is gone
//   A start on a folder another copy holds prints its message and ends.  At
//   its end the program prints "ENDED <code>".

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include <Qsci/qsciscintilla.h>

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "base/pooltask.h"
#include "commands/mycommand.h"
#include "device/managedebuginfo.h"
#include "common/mytabwidget.h"
#include "common/seams.h"
#include "editor/managedocument.h"
#include "editor/sqlitetool.h"
#include "editor/textdocument.h"
#include "projects/backupaction.h"
#include "projects/restoremodel.h"
#include "projects/restoreselectdialog.h"
#include "projects/restoretableview.h"
#include "shell/mymainwindow.h"
#include "shell/mytotalwindow.h"
#include "shell/startup.h"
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

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What came on the standard input and is no whole line yet.
QByteArray& pending()
{
    static QByteArray bytes;
    return bytes;
}

// Reads what the standard input has now; false at its end.
bool readInput()
{
    char buffer[4096];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0)
        return false;
    pending().append(buffer, int(got));
    return true;
}

QStringList takeLines()
{
    QStringList lines;
    int end;
    while ((end = pending().indexOf('\n')) >= 0) {
        lines << QString::fromUtf8(pending().left(end));
        pending().remove(0, end + 1);
    }
    return lines;
}

MyTotalWindow* theWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<MyTotalWindow*>(widget))
            return window;
    }
    return nullptr;
}

} // namespace

int main(int argc, char* argv[])
{
    Unprivileged::dropIfAsked();
    // Runs until it ends or is killed: by the test, or with the test.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    QApplication app(argc, argv);
    Seams::setProgramDir(QStringLiteral(TAVRIN_PROGRAM_DIR));
    Seams::setInterval(QStringLiteral("backup"), 100);
    Seams::messageBox = [](QWidget*, const QString&, const QString& text, QMessageBox::StandardButtons buttons,
                           QMessageBox::StandardButton def) {
        say(QStringLiteral("MESSAGE ") + text);
        if (buttons & QMessageBox::Yes)
            return QMessageBox::Yes;
        return def == QMessageBox::NoButton ? QMessageBox::Ok : def;
    };
    Seams::startDetached = [](const QString&, const QStringList&) {
        say(QStringLiteral("RESTART"));
        QDeadlineTimer due(120000);
        while (!takeLines().contains(QStringLiteral("go")) && !due.hasExpired()) {
            struct pollfd input = {STDIN_FILENO, POLLIN, 0};
            if (::poll(&input, 1, 100) > 0 && !readInput())
                break;
        }
        return true;
    };

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input]() {
        if (!readInput())
            input.setEnabled(false);
    });

    QStringList commands;
    QString waiting;  // what the command under way waits for
    QString file;     // its file
    QString text;     // the text it put in
    bool running = false;
    bool watched = false;
    bool offered = false;
    bool minimised = false;
    QWidget other;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&]() {
        MyTotalWindow* window = theWindow();
        MyMainWindow* main = window ? window->mainWindow() : nullptr;
        if (!main)
            return;
        if (!watched) {
            watched = true;
            QObject::connect(window, &QObject::destroyed, []() { say(QStringLiteral("CLOSED")); });
        }
        if (!offered) {
            if (auto* dialog = qobject_cast<RestoreSelectDialog*>(QApplication::activeModalWidget())) {
                offered = true;
                RestoreModel* model = dialog->view()->model();
                for (int row = 0; row < model->rowCount(); ++row) {
                    const auto record = model->index(row, 0).data(Qt::UserRole).value<RestoreRecord>();
                    say(QStringLiteral("OFFER %1|%2|%3|%4")
                            .arg(record.projectName, record.group, record.filePath,
                                 QString::fromUtf8(readAll(record.backupFile(BackupAction::defaultBackupPath())))));
                }
                dialog->findChild<QCheckBox*>(QStringLiteral("checkBox"))->click();
                dialog->findChild<QPushButton*>(QStringLiteral("btn_ok"))->click();
                return;
            }
        }
        if (!running) {
            if (!main->backupReportHandled() || !window->isVisible())
                return;
            running = true;
            say(QStringLiteral("RUNNING"));
        }
        if (minimised && !window->isMinimized() && window->isActiveWindow()) {
            minimised = false;
            // The last window closed ends the program, as with no other.
            other.hide();
            say(QStringLiteral("TO FRONT"));
        }
        auto* doc = qobject_cast<ManageDocument*>(main->documents().value(file));
        if (waiting == QLatin1String("OPENED")) {
            if (!doc || !doc->bookmarksLoaded() || !doc->marksRead(ManageDocument::BreakpointMarker))
                return;
        } else if (waiting == QLatin1String("BACKED-UP")) {
            const QString copy = BackupAction::defaultBackupPath() + file.mid(main->workPath().size());
            if (!doc || readAll(copy) != doc->getScintilla()->text().toUtf8())
                return;
        } else if (waiting == QLatin1String("MINIMISED")) {
            if (!window->isMinimized() || window->isActiveWindow())
                return;
            minimised = true;
        } else if (waiting == QLatin1String("MARKED")) {
            SQLiteTool* store = SQLiteTool::GetInstance();
            main->commandPanel()->flushBookMarkRequests();
            if (!store->waitForBookmarkChanges(store->bookmarkChangesAnnounced(), 0))
                return;
        } else if (waiting == QLatin1String("PANE")) {
            const QStringList found =
                main->outputPane()->getScintilla()->text().split(QLatin1Char('\n')).filter(text);
            if (found.isEmpty())
                return;
            waiting += QLatin1Char(' ') + found.first();
        }
        if (!waiting.isEmpty()) {
            say(waiting);
            waiting.clear();
        }
        commands += takeLines();
        if (commands.isEmpty())
            return;
        const QStringList words = commands.takeFirst().split(QLatin1Char(' '));
        const QString command = words.value(0);
        file = words.value(1);
        doc = qobject_cast<ManageDocument*>(main->documents().value(file));
        if (command == QLatin1String("open")) {
            main->addFileWidget(file, false);
            waiting = QStringLiteral("OPENED");
        } else if (command == QLatin1String("type")) {
            text = words.mid(2).join(QLatin1Char(' ')).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
            if (doc)
                doc->getScintilla()->insertAt(text, 0, 0);
            waiting = QStringLiteral("BACKED-UP");
        } else if (command == QLatin1String("mark")) {
            main->codeWidget()->setCurrentIndex(main->GetTabIndexFromToolTip(file));
            for (const QString& line : words.mid(2)) {
                doc->getScintilla()->setCursorPosition(line.toInt(), 0);
                main->addOrRemoveBookmark();
                doc->addOrRemoveBreakpoint(line.toInt());
            }
            waiting = QStringLiteral("MARKED");
        } else if (command == QLatin1String("device")) {
            main->commandPanel()->onAddIp(file);
            waiting = QStringLiteral("DEVICE");
        } else if (command == QLatin1String("minimise")) {
            window->showMinimized();
            other.show();
            other.activateWindow();
            waiting = QStringLiteral("MINIMISED");
        } else if (command == QLatin1String("language")) {
            main->changeLanguageVersion(main->languageVersion() == 1 ? 2 : 1);
        } else if (command == QLatin1String("pane")) {
            text = words.mid(1).join(QLatin1Char(' '));
            waiting = QStringLiteral("PANE");
        } else if (command == QLatin1String("work")) {
            PoolTask<void>::start([file]() {
                QDeadlineTimer due(120000);
                while (!QFileInfo::exists(file) && !due.hasExpired())
                    QThread::msleep(10);
            });
            waiting = QStringLiteral("WORKING");
        } else if (command == QLatin1String("quit")) {
            window->close();
        }
    });
    poll.start();
    const int result = runProgram(app, QString());
    say(QStringLiteral("ENDED %1").arg(result));
    return result;
}
