#pragma once
// The whole program window against the phone stand-in, for the tests of
// the run control and the debugger: projects in the work folder, the window
// opened with every search on loopback, a phone on 127.0.0.x, a connect
// from the saved-device list.

#include <QAbstractItemView>
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryFile>
#include <QTranslator>
#include <QtTest>
#include <memory>

#include <Qsci/qsciscintilla.h>

#include "device/connectdevice.h"
#include "device/devicessearcher.h"
#include "device/managedebuginfo.h"
#include "device/searchdevicesaction.h"
#include "device/vorndebugtoolbar.h"
#include "editor/managedocument.h"
#include "editor/textdocument.h"
#include "shell/mymainwindow.h"
#include "shell/mytoolbar.h"
#include "shell/mytotalwindow.h"
#include "shell/mywindowtitle.h"
#include "common/seams.h"
#include "tests/common/testmain.h"
#include "tests/device/standinfixture.h"

namespace WindowFixture {

inline QString workFolder()
{
    return TestEnv::documents() + QStringLiteral("/qmrworkspace");
}

inline void put(const QString& path, const QByteArray& bytes)
{
    QVERIFY(TestEnv::writeFile(path, bytes));
}

// A project in the work folder: its entry script and files below qmr.
inline QString makeProject(const QString& name, const QByteArray& main, const QMap<QString, QByteArray>& files = {})
{
    const QString folder = workFolder() + QLatin1Char('/') + name;
    for (const char* sub : {"src", "ui", "res", "lib"})
        QDir().mkpath(folder + QStringLiteral("/qmr/") + QLatin1String(sub));
    put(folder + QStringLiteral("/qmr/manifest.json"), "{\"main\":\"main.lua\"}");
    put(folder + QStringLiteral("/qmr/src/main.lua"), main);
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        put(folder + QStringLiteral("/qmr/") + it.key(), it.value());
    put(folder + QLatin1Char('/') + name + QStringLiteral(".qmrproj"), "");
    return folder;
}

// The window and the phone of one test; the window goes first, so the phone
// never seems lost.
class Window
{
public:
    Window() { QVERIFY(m_noNeighbours.open()); }
    ~Window() { close(); }

    void open()
    {
        QSettings().setValue(QStringLiteral("WEB/ServiceBase"), QStringLiteral("http://127.0.0.1:9"));
        m_window = new MyTotalWindow(new QTranslator, nullptr);
        // Every search of the connect dialog stays on loopback.
        const QString table = m_noNeighbours.fileName();
        const quint16 port = StandIn::closedPort();
        main()->connectDialog()->searchAction()->setSearcherSetup([table, port](DevicesSearcher* s) {
            s->setMulticastGroup(QHostAddress());
            s->setNeighbourTable(table);
            s->setProbePort(port);
        });
    }
    void close()
    {
        deleteWindow();
        m_phone.reset();
    }
    // The window alone goes (the program's quit); the phone stays.
    void deleteWindow()
    {
        delete m_window;
        m_window = nullptr;
    }

    MyTotalWindow* window() const { return m_window; }
    MyMainWindow* main() const { return m_window->mainWindow(); }
    MyToolBar* bar() const { return m_window->toolBar(); }
    MyWindowTitle* title() const { return m_window->titleBar(); }
    QString pane() const { return main()->outputPane()->getScintilla()->text(); }

    // Every control of the run control as the user meets it: the run,
    // preview and debug buttons (text, tool tip, on or off), the menu items,
    // the wait animation, the debug tool bar, whether the open documents
    // can be edited, and what the window counts as running.
    QStringList controls() const
    {
        QStringList out;
        for (QPushButton* b : {bar()->m_buttonRun, bar()->m_buttonPreviewUi, bar()->m_buttonDebug})
            out << QString("%1 '%2' '%3' %4").arg(b->objectName(), b->text(), b->toolTip(),
                                                  b->isEnabled() ? "on" : "off");
        for (QAction* a : {title()->m_actionRun, title()->m_actionPreviewUi, title()->m_actionStop,
                           title()->m_actionExportScript})
            out << QString("%1 %2").arg(a->objectName(), a->isEnabled() ? "on" : "off");
        out << QString("wait %1").arg(bar()->waitLabel()->isVisibleTo(bar()) ? "shown" : "hidden");
        for (int i = 0; i < vornDebugToolBar::ButtonCount; ++i) {
            QPushButton* b = main()->debugToolBar()->button(i);
            out << QString("%1 %2").arg(b->objectName(), b->isEnabled() ? "on" : "off");
        }
        for (ManageFile* file : main()->documents()) {
            if (auto* doc = qobject_cast<ManageDocument*>(file))
                out << QString("%1 %2").arg(doc->getFileName(),
                                            doc->getScintilla()->isReadOnly() ? "read-only" : "editable");
        }
        out << QString("running %1, previewing %2, debugging %3, job %4")
                   .arg(main()->isScriptRunning())
                   .arg(main()->isPreviewRunning())
                   .arg(main()->isDebugging())
                   .arg(int(main()->pendingJob()));
        return out;
    }

    void selectProject(const QString& name)
    {
        auto* view = m_window->findChild<QAbstractItemView*>(QStringLiteral("_project_list_view"));
        QVERIFY(view);
        const QModelIndexList rows = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, name);
        QCOMPARE(rows.size(), 1);
        view->setCurrentIndex(rows.first());
    }

    // workDir: where the phone keeps what it receives (empty: a folder of its own).
    StandInHost* startPhone(const QString& address, const QString& version = "2.1.0", bool runScripts = true,
                            const QString& workDir = QString())
    {
        auto o = StandIn::options(address);
        o.runScripts = runScripts;
        o.workDir = workDir;
        o.name = "Desk";
        o.appVersion = version;
        m_phone = StandIn::start(o);
        return m_phone.get();
    }

    // A connect from the saved-device list: the dialog connects at once,
    // and once the phone has said its name the window says
    // "connect success", once.  The test's own box hook comes back after it.
    void connectTo(StandInHost* host)
    {
        struct Restore {
            Seams::MessageBoxHook hook = Seams::messageBox;
            ~Restore() { Seams::messageBox = hook; }
        } restore;
        QStringList boxes;
        Seams::messageBox = [&boxes](QWidget*, const QString&, const QString& text, QMessageBox::StandardButtons,
                                     QMessageBox::StandardButton) {
            boxes << text;
            return QMessageBox::Ok;
        };
        main()->OnConnectDev(QString("Desk:%1:%2").arg(host->address()).arg(host->tcpPort()));
        QTRY_VERIFY(main()->isLinked());
        QCOMPARE(boxes, QStringList{QStringLiteral("connect success")});
    }

private:
    MyTotalWindow* m_window = nullptr;
    QTemporaryFile m_noNeighbours;
    std::unique_ptr<StandInHost> m_phone;
};

} // namespace WindowFixture
