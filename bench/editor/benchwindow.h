#pragma once
// The main window for the editor benchmarks: a temporary HOME (settings,
// Documents, the bookmark store) so that a run touches nothing of the user,
// and the update check pointed at the local machine.

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QKeyEvent>
#include <QByteArray>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <QTranslator>

#include <cstdlib>
#include <ctime>

#include "shell/mymainwindow.h"
#include "shell/mytotalwindow.h"

namespace BenchWindow {

// Call before the application object exists.
inline QByteArray makeHome()
{
    QByteArray home = QDir::tempPath().toUtf8() + "/tavrin-bench-XXXXXX";
    if (!mkdtemp(home.data()))
        std::abort();
    setenv("HOME", home.constData(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "APPDATA"})
        unsetenv(name);
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QDir().mkpath(QString::fromUtf8(home + "/Documents"));
    return home;
}

inline void setUpApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Ostery"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavrin"));
    QSettings().setValue(QStringLiteral("WEB/ServiceBase"), QStringLiteral("http://127.0.0.1:9"));
}

// The program's window, once its start-up report has been handled.
inline MyTotalWindow* makeWindow()
{
    auto* window = new MyTotalWindow(new QTranslator, nullptr);
    while (!window->mainWindow()->backupReportHandled())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return window;
}

// CPU time of the calling (the window's) thread, without the time other
// programs on the machine take from it.
inline double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One key into the editor, with every event it caused and every timer due;
// key 0 is the key of the character.
inline double typeKey(QsciScintilla* editor, QChar c, int key = 0)
{
    const double start = threadSeconds();
    if (key == 0)
        key = int(c.toUpper().unicode());
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(editor, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(editor, &release);
    QCoreApplication::processEvents();
    return threadSeconds() - start;
}

} // namespace BenchWindow
