/*
 * Sets up and tears down the isolated process that the test main() relies on: a fresh temporary
 * HOME with the XDG variables cleared, so Qt's standard paths resolve under it, and settings whose
 * web addresses point at a loopback port, plus helpers for fixture files. setUpHome must run
 * before the QApplication exists; setUpApplication runs after, once the organisation and
 * application names that QSettings resolves by are set. g_home is shared by home(), tearDownHome
 * and endIfWorkersLeft.
 */
#include "tests/common/testmain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "resources/resources.h"
#include "common/actionthread.h"
#include "common/seams.h"

namespace TestEnv {

namespace {
// Empty until setUpHome fills it, which tearDownHome checks so that it never removes a folder from
// an empty path.
QByteArray g_home;

// Every web address the program knows (group "WEB"), pointed at base.
void pointWebAt(QSettings& settings, const QString& base, const QString& serviceBase)
{
    settings.beginGroup(QStringLiteral("WEB"));
    for (const char* key : {"DeveloperSite", "DeveloperSiteCn", "AssistPage", "AssistPageCn"})
        settings.setValue(QLatin1String(key), base);
    settings.setValue(QStringLiteral("ServiceBase"), serviceBase.isEmpty() ? base : serviceBase);
    settings.endGroup();
}
} // namespace

QString setUpHome()
{
    // mkdtemp replaces the six X characters in place and creates the folder for its owner only, so
    // templ must be a writable buffer.
    QByteArray templ = QDir::tempPath().toUtf8() + "/tavrin-test-XXXXXX";
    char* made = mkdtemp(templ.data());
    if (!made)
        qFatal("cannot create a temporary HOME");
    g_home = made;
    setenv("HOME", g_home.constData(), 1);
    // Every XDG location follows HOME so nothing of the real user is touched.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CACHE_HOME");
    unsetenv("XDG_DOCUMENTS_DIR");
    unsetenv("XDG_CONFIG_DIRS");
    unsetenv("XDG_DATA_DIRS");
    // The bookmark store's folder would follow it.
    unsetenv("APPDATA");
    const QByteArray runtime = g_home + "/runtime";
    QDir().mkpath(QString::fromUtf8(runtime));
    // Owner-only access, which Qt expects of a runtime folder and warns about otherwise.
    QFile::setPermissions(QString::fromUtf8(runtime), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    // Offscreen only when the caller has not chosen a platform.
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QDir().mkpath(QString::fromUtf8(g_home + "/Documents"));
    return QString::fromUtf8(g_home);
}

void setUpApplication()
{
    QCoreApplication::setOrganizationName("Ostery");
    QCoreApplication::setApplicationName("Tavrin");
    initTavrinResources();
    QSettings settings;
    pointWebAt(settings, webBase(), QString());
    Seams::reset();
    Seams::setProgramDir(QStringLiteral(TAVRIN_PROGRAM_DIR));
    // A box nobody scripted would block the run: fail loudly instead.
    MessageBoxScript::installStrict();
}

void tearDownHome()
{
    if (!g_home.isEmpty())
        QDir(QString::fromUtf8(g_home)).removeRecursively();
}

void endIfWorkersLeft(int rc)
{
    if (ActionThread::leftRunning() == 0)
        return;
    std::fprintf(stderr, "worker threads are still running: the test ends without tearing down\n");
    std::fflush(stderr);
    tearDownHome();
    // quick_exit skips the static destructors that could tear down state under the running thread;
    // an rc of 0 becomes 1 so the run still fails.
    std::quick_exit(rc != 0 ? rc : 1);
}

QString home()
{
    return QString::fromUtf8(g_home);
}

QString documents()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // False when the open fails or fewer bytes were written than given; an existing file is
    // truncated.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entriesBelow(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(folder).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

QString webBase()
{
    return QStringLiteral("http://127.0.0.1:9"); // the discard port: nothing answers
}

QProcessEnvironment childEnvironment(const QString& home, const QString& serviceBase)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR",
                             "XDG_CONFIG_DIRS", "XDG_DATA_DIRS"})
        env.remove(QLatin1String(name));
    // Made for the child as setUpHome does for this process.
    QDir().mkpath(home + QStringLiteral("/Documents"));
    // The program reads its settings from HOME's configuration folder.
    QSettings settings(QStringLiteral("%1/.config/%2/%3.conf")
                           .arg(home, QCoreApplication::organizationName(), QCoreApplication::applicationName()),
                       QSettings::IniFormat);
    pointWebAt(settings, webBase(), serviceBase);
    // Written now, so the file exists before the child starts.
    settings.sync();
    return env;
}

} // namespace TestEnv
