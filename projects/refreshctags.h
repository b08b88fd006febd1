#pragma once
// Rebuilding a project's tag file with the "ctags" program beside this one.
//
// RefreshCtagsFilee called on the GUI thread copies the paths it needs out
// of the project and runs the rebuild on the global thread pool, never
// awaited, so no project object of the GUI is touched off its thread.  Rebuilds of
// one tag file never overlap: a request made while one runs is carried out
// once the running one ends (requests made meanwhile count as one).  ctags
// writes the tags to a pipe; the rebuild copies them into a file it made
// beside the tag file, which then replaces the tag file in one step, so a
// lookup never sees a half-written file.  ctags ends with the program
// however the program ends, and a rebuild first removes what rebuilds of the
// same tag file that no longer run left behind (the files their marks name).

#include <QString>
#include <QStringList>

class ManageProject;

// What one rebuild needs, by value.
struct CtagsJob {
    QString program;     // the ctags program
    QString tagPath;     // the tag file to (re)write
    QString sourcePath;  // the folder indexed, recursively
};

// The job for a project: ctags beside the program, the project's tag file
// and its "qmr/src" folder.  GUI thread.
CtagsJob ctagsJobFor(const ManageProject& project);

// The arguments ctags gets for writing the tags of sourcePath into tagFile
// ("-": to its standard output, as the rebuild runs it).
QStringList ctagsArguments(const QString& tagFile, const QString& sourcePath);

// Runs the rebuild in the calling thread, waiting for ctags up to its time
// limit.  True when this call replaced the tag file; false when ctags failed
// or ran too long (the tag file stays as it was), when rebuilds have been
// stopped, or when the request was handed to the rebuild already running for
// the same tag file, which then runs once more.
bool rebuildTagFile(const CtagsJob& job);

// Rebuilds the project's tag file.  On the GUI thread it takes the paths and
// starts the rebuild on the global thread pool, returning at once; called
// from another thread (a task holding a project of its own) it rebuilds right
// there.  A null project does nothing.
void RefreshCtagsFilee(ManageProject* project);

// Removes a tag file this program wrote (one that starts with the ctags
// header), for instance the one a renamed project left under its old name.
// Any other file at that path stays.  True when the file was removed.
bool removeTagFile(const QString& tagPath);

// Ends running rebuilds (their ctags is killed, the tag files stay as they
// were) and refuses new ones.  Called when the program quits.
void stopTagRebuilds();
