// The program as the crash-recovery test runs it: the real top-level window
// and main window, with a short backup interval, driven from its command
// line and reporting on standard output.
//
//   crashchild edit <file> <text> <file> <text>
//       opens both files, replaces their text without saving, prints
//       "BACKED-UP" once both copies are in the backup folder, then runs on
//       until it is killed.
//   crashchild mark <file> <text>
//       opens the file, waits for its stored bookmarks and breakpoints,
//       inserts the text at its start without saving, prints "BACKED-UP"
//       once the copy and its marks are in the backup folder, then runs on
//       until it is killed.
//   crashchild restore [<file>]
//       prints "OFFER <project>|<group>|<file>|<backup text>" for each row the
//       restore dialog offers, ticks them all and restores, answers every
//       message box (printed as "MESSAGE <text>"), prints "HANDLED".  With a
//       file it then opens it, prints "MARKS <bookmark lines>|<breakpoint
//       lines>" once its markers are loaded, adds a line at its end, saves
//       it and prints "SAVED" once the bookmarks are stored.  Then it prints
//       "PANE <line>" for each error line of the output pane and quits in
//       order.
//   crashchild import <project> <file>
//       opens the project and imports the file into its resource folder
//       through Import Files, answering Yes to the question whether to
//       replace a file; prints "IMPORTING" before and "IMPORTED" or "NOT
//       IMPORTED" after.  Then it quits in order.

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>

#include <Qsci/qsciscintilla.h>

#include "editor/managedocument.h"
#include "editor/textdocument.h"
#include "commands/mycommand.h"
#include "device/managedebuginfo.h"
#include "projects/backupaction.h"
#include "projects/backupmarks.h"
#include "projects/restoremodel.h"
#include "projects/restoreselectdialog.h"
#include "projects/restoretableview.h"
#include "resources/resources.h"
#include "shell/mymainwindow.h"
#include "common/mytabwidget.h"
#include "shell/mytotalwindow.h"
#include "common/seams.h"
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

QString lines(const QList<BookMark>& records)
{
    QStringList numbers;
    for (const BookMark& record : records)
        numbers << QString::number(record.line);
    return numbers.join(QLatin1Char(','));
}

} // namespace

int main(int argc, char* argv[])
{
    // Asked to, as the user a file mode stops (first: a change of user
    // clears the parent-death signal).
    Unprivileged::dropIfAsked();
    // Runs until it is killed: by the test, or with the test, however the
    // test ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Ostery"));
    QApplication::setApplicationName(QStringLiteral("Tavrin"));
    initTavrinResources();
    Seams::setProgramDir(QStringLiteral(TAVRIN_PROGRAM_DIR));
    Seams::setInterval(QStringLiteral("backup"), 100);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    Seams::messageBox = [mode](QWidget*, const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
                               QMessageBox::StandardButton def) {
        say(QStringLiteral("MESSAGE ") + text);
        if (mode == QLatin1String("import") && (buttons & QMessageBox::Yes))
            return QMessageBox::Yes;
        Q_UNUSED(title);
        return def == QMessageBox::NoButton ? QMessageBox::Ok : def;
    };

    auto* window = new MyTotalWindow(new QTranslator, nullptr);
    window->show();
    MyMainWindow* main = window->mainWindow();
    const QString backup = BackupAction::defaultBackupPath();

    QTimer poll;
    poll.setInterval(10);
    bool opened = false;
    bool offered = false;
    bool handled = false;
    bool inserted = false;
    bool saved = false;
    QDeadlineTimer markersDue;
    QObject::connect(&poll, &QTimer::timeout, [&]() {
        if (mode == QLatin1String("import")) {
            if (!main->backupReportHandled())
                return;
            poll.stop();
            auto* list = window->findChild<QAbstractItemView*>(QStringLiteral("_project_list_view"));
            auto* projects = list ? qobject_cast<QStandardItemModel*>(list->model()) : nullptr;
            const QModelIndexList rows = projects ? projects->match(projects->index(0, 0), Qt::DisplayRole,
                                                                    args.value(2), 1, Qt::MatchExactly)
                                                  : QModelIndexList();
            QStandardItem* folder = nullptr;
            if (rows.size() == 1) {
                list->setCurrentIndex(rows.first());
                main->selectMyProject(rows.first());
                auto* view = window->findChild<QTreeView*>(QStringLiteral("_project_view"));
                auto* tree = view ? qobject_cast<QStandardItemModel*>(view->model()) : nullptr;
                QStandardItem* item = tree ? tree->invisibleRootItem()->child(0) : nullptr;
                for (int row = 0; item && row < item->rowCount() && !folder; ++row) {
                    if (item->child(row)->text() == QLatin1String("res files"))
                        folder = item->child(row);
                }
            }
            if (!folder) {
                say(QStringLiteral("NO PROJECT"));
            } else {
                say(QStringLiteral("IMPORTING"));
                const bool made = main->loadFile(args.value(3), main->getCurrentProject(false), folder);
                say(made ? QStringLiteral("IMPORTED") : QStringLiteral("NOT IMPORTED"));
            }
            window->close();
            QCoreApplication::quit();
            return;
        }
        if (mode == QLatin1String("mark")) {
            if (!main->backupReportHandled())
                return;
            const QString path = args.value(2);
            if (!opened) {
                opened = true;
                main->addFileWidget(path, false);
                markersDue = QDeadlineTimer(20000);
                return;
            }
            auto* doc = qobject_cast<ManageDocument*>(main->documents().value(path));
            if (!doc)
                return;
            if (!inserted) {
                // The breakpoints load without a signal of their own.
                if (!doc->bookmarksLoaded() || (doc->getBreakPoint().isEmpty() && !markersDue.hasExpired()))
                    return;
                doc->getScintilla()->insertAt(args.value(3), 0, 0);
                inserted = true;
                return;
            }
            const QString copy = backup + path.mid(main->workPath().size());
            BackupMarks marks;
            if (readAll(copy) != doc->getScintilla()->text().toUtf8() || !readBackupMarks(copy, path, marks))
                return;
            poll.stop();
            say(QStringLiteral("BACKED-UP"));
            return;
        }
        if (mode == QLatin1String("edit")) {
            if (!main->backupReportHandled())
                return;
            if (!opened) {
                opened = true;
                for (int i = 0; i < 2; ++i) {
                    main->addFileWidget(args.value(2 + 2 * i), false);
                    main->codeWidget()->setCurrentIndex(i);
                    main->GetDocFromTabIndex(i)->getScintilla()->setText(args.value(3 + 2 * i));
                }
                return;
            }
            for (int i = 0; i < 2; ++i) {
                const QString copy = backup + args.value(2 + 2 * i).mid(main->workPath().size());
                if (readAll(copy) != args.value(3 + 2 * i).toUtf8())
                    return;
            }
            poll.stop();
            say(QStringLiteral("BACKED-UP"));
            return;
        }
        // restore
        if (!offered) {
            auto* dialog = qobject_cast<RestoreSelectDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            offered = true;
            RestoreModel* model = dialog->view()->model();
            for (int row = 0; row < model->rowCount(); ++row) {
                const auto record = model->index(row, 0).data(Qt::UserRole).value<RestoreRecord>();
                say(QStringLiteral("OFFER %1|%2|%3|%4")
                        .arg(record.projectName, record.group, record.filePath,
                             QString::fromUtf8(readAll(record.backupFile(backup)))));
            }
            dialog->findChild<QCheckBox*>(QStringLiteral("checkBox"))->click();
            dialog->findChild<QPushButton*>(QStringLiteral("btn_ok"))->click();
            return;
        }
        if (!main->backupReportHandled())
            return;
        if (!handled) {
            handled = true;
            say(QStringLiteral("HANDLED"));
        }
        const QString path = args.value(2);
        if (!path.isEmpty() && !saved) {
            if (!opened) {
                opened = true;
                main->addFileWidget(path, false);
                markersDue = QDeadlineTimer(20000);
                return;
            }
            auto* doc = qobject_cast<ManageDocument*>(main->documents().value(path));
            if (!doc || !doc->bookmarksLoaded() || (doc->getBreakPoint().isEmpty() && !markersDue.hasExpired()))
                return;
            say(QStringLiteral("MARKS %1|%2").arg(lines(doc->getBookmark()), lines(doc->getBreakPoint())));
            doc->getScintilla()->append(QStringLiteral("-- saved after the restore\n"));
            if (!main->saveFileIndex(main->GetTabIndexFromToolTip(path)))
                say(QStringLiteral("NOT SAVED"));
            saved = true;
            return;
        }
        if (saved && !main->commandPanel()->bookMarkIdle())
            return;
        if (saved)
            say(QStringLiteral("SAVED"));
        for (const QString& line : main->outputPane()->getScintilla()->text().split(QLatin1Char('\n'))) {
            if (line.contains(QLatin1String("] error message:")))
                say(QStringLiteral("PANE ") + line);
        }
        poll.stop();
        window->close();
        QCoreApplication::quit();
    });
    poll.start();
    const int result = app.exec();
    delete window;
    return result;
}
