/*
 * Defines the hook variables the header declares, and gives each hook its production behaviour in
 * reset. A file-scope Defaults object runs reset once during static initialisation, so the hooks
 * work before any test touches them. Tests overwrite single hooks and call reset to put all of
 * them back, which also empties the interval table. Interval reads and writes take g_intervalLock,
 * so timers on other threads can ask while a test changes them. The program folder is a plain
 * string that overrides the executable's folder only while it is non-empty.
 */
#include "common/seams.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHash>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <QStandardPaths>

#include <mutex>
#include <dirent.h>
#include <sys/stat.h>

#include "base/regularfile.h"
#include "common/storefiles.h"
#include "common/desktopwindows.h"
#include "common/windowplace.h"

namespace Seams {

MessageBoxHook messageBox;
std::function<QString(QWidget*, const QString&, const QString&, const QString&)> getOpenFileName;
std::function<QStringList(QWidget*, const QString&, const QString&, const QString&)> getOpenFileNames;
std::function<QString(QWidget*, const QString&, const QString&, const QString&)> getSaveFileName;
std::function<QString(QWidget*, const QString&, const QString&)> getExistingDirectory;
std::function<QColor(const QColor&, QWidget*, const QString&)> getColor;
std::function<bool(const QUrl&)> openUrl;
std::function<bool(const QString&, const QStringList&)> startDetached;
std::function<QDateTime()> now;
std::function<QString()> logFolder;
std::function<QLocale()> systemLocale;
std::function<QRect(const QWidget*)> availableGeometry;
std::function<QRect(const QWidget*)> windowGeometry;
std::function<bool(const QWidget*)> compositing;
std::function<QString()> codeTestProgram;
std::function<int(const QByteArray&, struct stat*)> lookUpName;
std::function<bool(const QByteArray&, const QByteArray&)> folderListsName;
std::function<void(const QString&)> afterFolderListed;
std::function<void(const QString&)> afterEntryChecked;
std::function<void(const QString&)> afterStagingFolderMade;
std::function<void(const QString&)> afterFolderChecked;

namespace {
// Empty until setProgramDir gives it a value; while empty, programDir falls back to the
// executable's folder.
QString g_programDir;
// A standard lock: the thread checker sees it also when it has to wait.
std::mutex g_intervalLock;
// Maps a timer name to its interval in ms; a name absent here yields the caller's default.
QHash<QString, int> g_intervals;

// Its constructor runs reset during static initialisation. It is declared after every hook, the
// lock and the table in this file, which are therefore constructed first in this translation unit,
// so reset assigns to live objects.
struct Defaults {
    Defaults() { reset(); }
} g_defaults;
} // namespace

void reset()
{
    // Left empty, so MyMessageBox shows a real modal box.
    messageBox = nullptr;
    // Qt's choosers as its static functions make them, with the program's
    // own questions (DesktopWindows::runFileChooser).
    getOpenFileName = [](QWidget* p, const QString& c, const QString& d, const QString& f) {
        // The store of Qt's choosers is checked before the dialog opens, because the dialog keeps
        // what it remembers there. The check may set that store aside for the run and report why.
        SettingsStore::checkNativeStore(SettingsStore::NativeWrite::Choosers);
        QFileDialog dialog(p, c, d, f);
        dialog.setFileMode(QFileDialog::ExistingFile);
        // A cancelled chooser, or one with nothing selected, gives an empty string, because
        // value(0) on an empty list is an empty QString.
        return DesktopWindows::runFileChooser(&dialog) ? dialog.selectedFiles().value(0) : QString();
    };
    getOpenFileNames = [](QWidget* p, const QString& c, const QString& d, const QString& f) {
        SettingsStore::checkNativeStore(SettingsStore::NativeWrite::Choosers);
        QFileDialog dialog(p, c, d, f);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        return DesktopWindows::runFileChooser(&dialog) ? dialog.selectedFiles() : QStringList();
    };
    getSaveFileName = [](QWidget* p, const QString& c, const QString& d, const QString& f) {
        SettingsStore::checkNativeStore(SettingsStore::NativeWrite::Choosers);
        QFileDialog dialog(p, c, d, f);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        return DesktopWindows::runFileChooser(&dialog) ? dialog.selectedFiles().value(0) : QString();
    };
    getExistingDirectory = [](QWidget* p, const QString& c, const QString& d) {
        SettingsStore::checkNativeStore(SettingsStore::NativeWrite::Choosers);
        QFileDialog dialog(p, c, d);
        dialog.setFileMode(QFileDialog::Directory);
        // Directory mode with ShowDirsOnly hides plain files, so the one selected entry is the
        // chosen folder.
        dialog.setOption(QFileDialog::ShowDirsOnly);
        return DesktopWindows::runFileChooser(&dialog) ? dialog.selectedFiles().value(0) : QString();
    };
    getColor = [](const QColor& initial, QWidget* parent, const QString& title) {
        SettingsStore::checkNativeStore(SettingsStore::NativeWrite::Choosers);
        // Qt's chooser has one size: it says so to the window manager as
        // the program's own dialogs do.
        QColorDialog dialog(initial, parent);
        dialog.setWindowTitle(title);
        DesktopWindows::titleAndCloseOnly(&dialog);
        // A rejected dialog gives a default-constructed QColor, which is invalid, as
        // QColorDialog::getColor gives on cancel.
        return dialog.exec() == QDialog::Accepted ? dialog.selectedColor() : QColor();
    };
    openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    startDetached = [](const QString& program, const QStringList& args) {
        return QProcess::startDetached(program, args);
    };
    // programDir is read at each call, so a later setProgramDir also moves this path.
    codeTestProgram = [] { return programDir() + QStringLiteral("/tavrin-codetest"); };
    now = [] { return QDateTime::currentDateTime(); };
    logFolder = [] {
        const QStringList docs = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
        // Without any Documents location the log goes below the home folder.
        const QString base = docs.isEmpty() ? QDir::homePath() : docs.first();
        return base + QStringLiteral("/log");
    };
    systemLocale = [] { return QLocale::system(); };
    availableGeometry = [](const QWidget* widget) {
        // A null widget, or one not yet on a screen, falls back to the primary screen. With no
        // screen at all, the result is a 1920 by 1080 rectangle at the origin.
        const QScreen* screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    };
    // These are plain functions wrapped in the std::function; tests assign their own in their
    // place.
    windowGeometry = WindowPlace::serverGeometry;
    compositing = DesktopWindows::serverCompositing;
    // lstat describes a link itself rather than its target, and returns 0, or -1 with errno set.
    lookUpName = [](const QByteArray& path, struct stat* info) { return ::lstat(path.constData(), info); };
    // Names are compared byte for byte with each listed entry, so on a file system that ignores
    // letter case this tells whether exactly this spelling is listed. A folder that cannot be
    // opened counts as not listing the name.
    folderListsName = [](const QByteArray& folder, const QByteArray& name) {
        DIR* dir = openFolderListing(folder.constData());
        if (!dir)
            return false;
        bool found = false;
        while (const dirent* entry = ::readdir(dir)) {
            if (name == entry->d_name) {
                found = true;
                break;
            }
        }
        ::closedir(dir);
        return found;
    };
    // Clearing these means no test's callback lives on into the next test.
    afterFolderListed = nullptr;
    afterEntryChecked = nullptr;
    afterStagingFolderMade = nullptr;
    afterFolderChecked = nullptr;
    // Every named timer returns to the default its caller passes.
    clearIntervals();
}

QString programDir()
{
    if (!g_programDir.isEmpty())
        return g_programDir;
    return QCoreApplication::applicationDirPath();
}

void setProgramDir(const QString& dir)
{
    g_programDir = dir;
}

int interval(const QString& name, int defaultMs)
{
    std::lock_guard<std::mutex> locker(g_intervalLock);
    // A name never set, or cleared, yields defaultMs: interval("x", 5000) gives 5000 until
    // setInterval("x", 10) makes it 10.
    return g_intervals.value(name, defaultMs);
}

void setInterval(const QString& name, int ms)
{
    std::lock_guard<std::mutex> locker(g_intervalLock);
    // insert replaces any interval already stored under the name.
    g_intervals.insert(name, ms);
}

void clearIntervals()
{
    std::lock_guard<std::mutex> locker(g_intervalLock);
    g_intervals.clear();
}

} // namespace Seams
