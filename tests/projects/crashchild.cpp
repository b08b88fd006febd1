// The program as the crash-recovery test runs it: the real top-level window
// and main window, with a short backup interval, driven from its command
// line and reporting on standard output.
//
//   crashchild edit <file> <text> <file> <text>
//       opens both files, replaces their text without saving, prints
//       "BACKED-UP" once both copies are in the backup folder, then runs on
//       until it is killed.
//   crashchild restore
//       prints "OFFER <project>|<group>|<file>|<backup text>" for each row the
//       restore dialog offers, ticks them all and restores, answers every
//       message box (printed as "MESSAGE <text>"), prints "HANDLED" and
//       quits in order.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <cstdio>

#include "editor/managedocument.h"
#include "editor/textdocument.h"
#include "projects/backupaction.h"
#include "projects/restoremodel.h"
#include "projects/restoreselectdialog.h"
#include "projects/restoretableview.h"
#include "resources/resources.h"
#include "shell/mymainwindow.h"
#include "shell/mytabwidget.h"
#include "shell/mytotalwindow.h"
#include "shell/seams.h"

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

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Ostery"));
    QApplication::setApplicationName(QStringLiteral("Tavrin"));
    initTavrinResources();
    Seams::setProgramDir(QStringLiteral(TAVRIN_PROGRAM_DIR));
    Seams::setInterval(QStringLiteral("backup"), 100);
    Seams::messageBox = [](QWidget*, const QString&, const QString& text, QMessageBox::StandardButtons,
                           QMessageBox::StandardButton def) {
        say(QStringLiteral("MESSAGE ") + text);
        return def == QMessageBox::NoButton ? QMessageBox::Ok : def;
    };
    const QStringList args = app.arguments();
    const QString mode = args.value(1);

    auto* window = new MyTotalWindow(new QTranslator, nullptr);
    window->show();
    MyMainWindow* main = window->mainWindow();
    const QString backup = BackupAction::defaultBackupPath();

    QTimer poll;
    poll.setInterval(10);
    bool opened = false;
    bool offered = false;
    QObject::connect(&poll, &QTimer::timeout, [&]() {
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
        if (main->backupReportHandled()) {
            poll.stop();
            say(QStringLiteral("HANDLED"));
            window->close();
            QCoreApplication::quit();
        }
    });
    poll.start();
    const int result = app.exec();
    delete window;
    return result;
}
