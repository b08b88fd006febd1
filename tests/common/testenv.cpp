#include "tests/common/testmain.h"

#include <QDir>
#include <QStandardPaths>
#include <cstdlib>
#include <unistd.h>

#include "resources/resources.h"
#include "shell/seams.h"

namespace TestEnv {

namespace {
QByteArray g_home;
}

QString setUpHome()
{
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
    QFile::setPermissions(QString::fromUtf8(runtime), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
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

QString home()
{
    return QString::fromUtf8(g_home);
}

QString documents()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

} // namespace TestEnv
