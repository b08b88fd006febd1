#pragma once
// Replaceable hooks for everything that would block a test or reach outside
// the process: modal message boxes, file and folder choosers, opening URLs and
// local files, starting a detached copy of the program, the program folder
// and the intervals of long-running timers.  Production code calls these
// instead of the Qt statics; tests assign their own functions.

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QLocale>
#include <QMessageBox>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

struct stat;
class QWidget;

namespace Seams {

// When set, MyMessageBox::information returns this function's answer instead
// of showing a modal box.
using MessageBoxHook = std::function<QMessageBox::StandardButton(
    QWidget* parent, const QString& title, const QString& text,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)>;
extern MessageBoxHook messageBox;

// File and folder choosers: same arguments and results as the QFileDialog
// statics.  They ask their questions in the program's own box: a save
// chooser asks before a file that is there is replaced (default No), every
// chooser before an entry is deleted from it (default No).
extern std::function<QString(QWidget*, const QString& caption, const QString& dir, const QString& filter)> getOpenFileName;
extern std::function<QStringList(QWidget*, const QString& caption, const QString& dir, const QString& filter)> getOpenFileNames;
extern std::function<QString(QWidget*, const QString& caption, const QString& dir, const QString& filter)> getSaveFileName;
extern std::function<QString(QWidget*, const QString& caption, const QString& dir)> getExistingDirectory;

// The colour chooser: same arguments and result as QColorDialog::getColor
// (an invalid colour when cancelled).
extern std::function<QColor(const QColor& initial, QWidget* parent, const QString& title)> getColor;

// Web pages, local files and folders in the desktop's default handler.
extern std::function<bool(const QUrl&)> openUrl;

// Detached start of a program (the restart of this program goes through here).
extern std::function<bool(const QString& program, const QStringList& arguments)> startDetached;

// The folder holding the executable and the files that lie beside it.
QString programDir();
void setProgramDir(const QString& dir);

// The program that runs the colour tool's code tests, one process per
// test (tavrin-codetest in the program folder).
extern std::function<QString()> codeTestProgram;

// The clock of the log handler and the log pruning (local date and time).
extern std::function<QDateTime()> now;

// The folder of the daily log files: the first Documents location + "/log".
extern std::function<QString()> logFolder;

// The system locale (tests pretend another country).
extern std::function<QLocale()> systemLocale;

// The part of the screen a window may take: the available geometry of the
// widget's screen, else of the primary one (tests pretend other screens).
extern std::function<QRect(const QWidget*)> availableGeometry;

// Where the window system has a shown top-level window: its client area in
// screen coordinates, asked of the window system itself; an invalid
// rectangle where it cannot tell (a window not shown, or a platform that is
// not asked).  Qt's own idea of the place can be out of date
// (common/windowplace.h).
extern std::function<QRect(const QWidget*)> windowGeometry;

// Whether a compositing manager draws the screen of a window, so that what
// a translucent window leaves transparent shows the windows behind it
// (without one it shows black).  Asked of the window system; tests pretend
// either.
extern std::function<bool(const QWidget*)> compositing;

// How the file system answers for names, as the letter-case probe asks it:
// the entry a path names, not followed when it is a link (lstat, 0 or -1
// with errno), and whether a folder lists exactly this name among its
// entries.  Tests pretend a file system that ignores letter case.
extern std::function<int(const QByteArray& path, struct stat* info)> lookUpName;
extern std::function<bool(const QByteArray& folder, const QByteArray& name)> folderListsName;

// Called by the folder copies, archives and sweeps right after a folder was
// listed, before any entry is copied, packed or removed, and right after an
// entry (its path) was checked, before it is copied: tests change the folder
// there.  Empty: nothing happens.
extern std::function<void(const QString& folder)> afterFolderListed;
extern std::function<void(const QString& entry)> afterEntryChecked;
// Called when a staged write has made its staging folder (its path), before
// anything is written into it: tests change the folder there.
extern std::function<void(const QString& stagingFolder)> afterStagingFolderMade;
// Called where a write has checked the folder it writes into (made it, or
// found it in the folder it belongs to and opened it), before anything is
// written there (its path): tests change the folder there.
extern std::function<void(const QString& folder)> afterFolderChecked;

// Interval of a named timer in ms; tests shorten them with setInterval.
int interval(const QString& name, int defaultMs);
void setInterval(const QString& name, int ms);
void clearIntervals();

// Puts every hook back to its production behaviour.
void reset();

} // namespace Seams
