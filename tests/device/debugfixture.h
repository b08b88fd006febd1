#pragma once
// What the debugger tests share: a project in a work folder, the window's
// side of the worker and a device-link worker that takes packages.

#include <QFile>
#include <QObject>
#include <QStringList>
#include <QThread>

#include "device/debugscriptaction.h"
#include "projects/manageproject.h"

namespace DebugFixture {

// The project "Demo" in work with the given main.lua; its project file.
inline QString makeProject(const QString& work, const QByteArray& main)
{
    ManageProject p;
    const QString file = work + "/Demo/Demo.qmrproj";
    p.createMyProject(file, false);
    QFile f(p.getSourcePath() + "/main.lua");
    f.open(QIODevice::WriteOnly);
    f.write(main);
    return file;
}

// The window's side: saves are recorded with the thread they ran in.
class Window : public QObject, public DebugScriptWindow
{
    Q_OBJECT
public:
    QStringList saved;
    QList<QThread*> threads;
    void saveDebugProjectFiles(const QString& projectFile) override
    {
        saved << projectFile;
        threads << QThread::currentThread();
    }
};

// The device-link worker's side of the hand-over: takes every package
// (or refuses them all) and records where.
class Link : public QObject
{
    Q_OBJECT
public:
    bool accept = true;
    QStringList packages;
    QList<QThread*> threads;

public slots:
    void OnSendScript(QString path, bool* ok)
    {
        packages << path;
        threads << QThread::currentThread();
        *ok = accept;
    }
};

} // namespace DebugFixture
