// The script package builder: checks, a temporary copy of "qmr" inside the
// project folder, the prefixed entry script, the inner "bin.qmc" with its
// SHA-1 in the copied manifest, and the outer archive behind the header.
#include "projects/manageproject.h"

#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <QtDebug>

#include <algorithm>
#include <mutex>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <lua.hpp>

#include "base/descriptor.h"
#include "base/foldermark.h"
#include "base/folderwalk.h"
#include "base/regularfile.h"
#include "editor/codecheck.h"
#include "editor/textfile.h"
#include "projects/dirfunctions.h"
#include "projects/ziptools.h"
#include "common/seams.h"

namespace {

const QByteArray kPackageHeader("qmr\0" "000\0", 8);
const QString kDebugStart = QStringLiteral("vorndebug.lua");

// Builds share nothing, but each must see its own project as it was when it
// started, and the run, debug and export paths may ask at the same time.
std::mutex& packageLock()
{
    static std::mutex lock;
    return lock;
}

// The working copy of one build: the folder "studio_temp_directory-<random>"
// in the project folder and beside it a mark, the same name with ".lock",
// which the build holds locked while it runs.  The system lets go of the
// lock when the process ends, however it ends, so a marked copy nobody holds
// is what a killed build left behind; the next build removes it.  A folder
// without our mark is never touched, whatever its name.
const QByteArray kCopyPrefix("studio_temp_directory-");
const QByteArray kMarkSuffix(".lock");
const QByteArray kMarkText("tavrin package build\n");

// Removes the copies of builds that ended without cleaning up, in the
// project folder open at project.  Runs under the process-wide package lock,
// so no build of this process is among them; those of other processes are
// locked and stay.
void sweepStaleCopies(int project)
{
    MarkSweep sweep;
    sweep.isMark = [](const QByteArray& name) {
        return name.startsWith(kCopyPrefix) && name.endsWith(kMarkSuffix);
    };
    sweep.text = kMarkText;
    sweep.clear = [](int folder, FolderMark& mark) {
        const QByteArray copy = mark.name().chopped(kMarkSuffix.size());
        struct stat info;
        if (::fstatat(folder, copy.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT;
        // Something else under the copy's name is nobody's copy: it stays,
        // and the mark with it.
        return S_ISDIR(info.st_mode) && DeleteDirectoryAt(folder, copy);
    };
    sweep.run(project);
}

// Made once what earlier builds left was swept.
class WorkingCopy
{
public:
    explicit WorkingCopy(const QString& projectPath)
        : m_project(openFolder(projectPath))
    {
        if (!m_project.isOpen()) {
            m_error = errno;
            return;
        }
        sweepStaleCopies(m_project.get());
        for (int attempt = 0; attempt < 100 && m_name.isEmpty(); ++attempt) {
            const QByteArray name = kCopyPrefix + randomLetters(8);
            if (!m_mark.make(m_project.get(), name + kMarkSuffix, kMarkText)) {
                m_error = errno;
                if (errno == EEXIST)
                    continue;
                return;
            }
            if (::mkdirat(m_project.get(), name.constData(), 0700) != 0) {
                m_error = errno;
                m_mark.remove();
                if (m_error == EEXIST)
                    continue;
                return;
            }
            m_path = projectPath + QLatin1Char('/') + QFile::decodeName(name);
            m_name = name;
        }
    }
    ~WorkingCopy()
    {
        // The mark goes last, and only with the copy: what stays is swept.
        if (!m_name.isEmpty() && DeleteDirectoryAt(m_project.get(), m_name))
            m_mark.remove();
    }
    WorkingCopy(const WorkingCopy&) = delete;
    WorkingCopy& operator=(const WorkingCopy&) = delete;
    bool isValid() const { return !m_name.isEmpty(); }
    // Why it could not be made: the system's error number.
    int error() const { return m_error; }
    QString path() const { return m_path; }

private:
    Descriptor m_project;
    FolderMark m_mark;
    QByteArray m_name;
    QString m_path;
    int m_error = 0;
};

class LuaState
{
public:
    LuaState()
        : m_state(luaL_newstate())
    {
        if (m_state)
            luaL_openlibs(m_state);
    }
    ~LuaState()
    {
        if (m_state)
            lua_close(m_state);
    }
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;
    lua_State* get() const { return m_state; }

private:
    lua_State* m_state;
};

QTextCodec* utf8()
{
    return QTextCodec::codecForName("UTF-8");
}

// Text spliced into a double-quoted Lua string.
QString luaStringBody(QString text)
{
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return text;
}

QString outsideSrcText(const QString& main)
{
    return QObject::tr("the entry script (%1) is not inside the src folder").arg(main);
}

// The manifest's entry script below src; empty when it would leave src.
QString entryScriptPath(const QString& srcFolder, const QString& main)
{
    if (main.isEmpty() || QDir::isAbsolutePath(main) || main.contains(QLatin1Char('\\')))
        return QString();
    const QString path = QDir::cleanPath(srcFolder + QLatin1Char('/') + main);
    return isPathInside(path, srcFolder) ? path : QString();
}

enum class CodeKind { Lua, Json };

// Checks every Lua or JSON file below folder, in name order with letter case
// ignored, folders and files mixed; a file is checked under the path it has
// below shownAs (the project's own folder when folder is a package's copy),
// so messages and chunk names name the project's file.  Links and hidden
// entries are passed over; every folder and file is opened below the folder
// that listed it, so what is checked is what the archive then packs.
QString checkTree(const QString& folder, const QString& shownAs, CodeKind kind, lua_State* state,
                  const std::function<bool()>& stopped = std::function<bool()>())
{
    const Descriptor root(openFolder(folder));
    if (!root.isOpen())
        return QString();
    const QLatin1String suffix(kind == CodeKind::Lua ? ".lua" : ".json");
    QString result;
    FolderWalk walk;
    walk.visit = [&](const FolderWalk::Entry& entry) {
        const FolderEntry& found = entry.entry;
        if (found.isHidden() || found.isLink())
            return FolderWalk::Next;
        if (found.isFolder())
            return FolderWalk::Enter;
        if (!found.isFile() || !entry.path.endsWith(suffix, Qt::CaseInsensitive))
            return FolderWalk::Next;
        if (stopped && stopped()) {
            result = packageStoppedText();
            return FolderWalk::Stop;
        }
        const QString shown = shownAs + QLatin1Char('/') + entry.path;
        const Descriptor file(openFileAt(entry.folder, found.name));
        QString text;
        result = file.isOpen() ? readFile(file.get(), shown, text, utf8()) : openRegularFileError(shown, errno);
        if (result.isEmpty() && kind == CodeKind::Lua) {
            // Each check leaves its chunk or message on the stack.
            const int top = lua_gettop(state);
            result = checkLuaCode(shown, state, text);
            lua_settop(state, top);
        } else if (result.isEmpty()) {
            result = checkJsonCode(shown, text);
        }
        return result.isEmpty() ? FolderWalk::Next : FolderWalk::Stop;
    };
    walk.refused = [&](const FolderWalk::Entry& entry, int error) {
        result = openRegularFileError(shownAs + QLatin1Char('/') + entry.path, error);
        return false;
    };
    walk.walk(root.get());
    return result;
}

} // namespace

QString ManageProject::entryPrefix()
{
    // Only a translation carries prefix code; the source text is no Lua.
    const QString text = QObject::tr("hack code");
    return text == QLatin1String("hack code") ? QString() : text;
}

QString ManageProject::chechAllLuaCode(QDir folder, lua_State* state)
{
    return checkTree(folder.absolutePath(), folder.absolutePath(), CodeKind::Lua, state);
}

QString ManageProject::checkAllJsonCode(QDir folder)
{
    return checkTree(folder.absolutePath(), folder.absolutePath(), CodeKind::Json, nullptr);
}

bool ManageProject::prepareForDebug(QDir& folder)
{
    return prepareDebugFolder(folder).isEmpty();
}

QString ManageProject::prepareDebugFolder(const QDir& folder)
{
    const QString copy = folder.absolutePath();
    QMap<QString, QVariant> values = getJsonFile(QString());
    const QMap<QString, QVariant> libs = getClibSetting(QString());
    const QString main = values.value(QStringLiteral("main")).toString();
    if (entryScriptPath(getSourcePath(), main).isEmpty())
        return outsideSrcText(main);
    values.insert(QStringLiteral("main"), kDebugStart);
    QString error = writeManifest(values, libs, QDir(projectPath).relativeFilePath(copy));
    if (!error.isEmpty())
        return error;

    QString text;
    readFile(QStringLiteral(":/vorndebug.lua"), text, utf8());
    if (text.isEmpty())
        return QObject::tr("open file(") + QStringLiteral(":/vorndebug.lua") + QObject::tr(") failed");
    const QString ip = getLocalIp();
    qInfo().noquote() << QStringLiteral("debug ip is ") + ip;
    QString module = main;
    module.remove(QStringLiteral(".lua"));
    text.replace(QStringLiteral("#ip#"), luaStringBody(ip));
    text.replace(QStringLiteral("#main#"), luaStringBody(module));
    error = writeFile(copy + QLatin1Char('/') + sSrcDir + QLatin1Char('/') + kDebugStart, text, utf8());
    if (!error.isEmpty())
        return error;

    const QString lualibs = Seams::programDir() + QStringLiteral("/lualibs/");
    const QString target = copy + QLatin1Char('/') + sSrcDir + QStringLiteral("/vorndebug");
    // A library that is missing, or that could not be copied, is named with
    // the reason.
    const auto copyLibrary = [](const QString& from, const QString& to) {
        QString why;
        struct stat info;
        if (::stat(QFile::encodeName(from).constData(), &info) != 0)
            why = systemErrorText(errno);
        else if (!S_ISDIR(info.st_mode))
            why = systemErrorText(ENOTDIR);
        else if (copyDirectoryFiles(from, to, true, &why))
            return QString();
        return withReason(QObject::tr("copy the debugger library (%1) failed").arg(from), why);
    };
    error = copyLibrary(lualibs + QStringLiteral("vorndebug"), target);
    if (error.isEmpty())
        error = copyLibrary(lualibs + QStringLiteral("socket"), target + QStringLiteral("/socket"));
    return error;
}

QString ManageProject::zipProject(const QString& path, bool debug, const std::function<bool()>& stopped)
{
    std::lock_guard<std::mutex> lock(packageLock());
    // A stop that came while another build held the lock.
    if (stopped && stopped())
        return packageStoppedText();
    return buildPackage(path, debug, stopped);
}

QString ManageProject::buildPackage(const QString& path, bool debug, const std::function<bool()>& stopped)
{
    // A manifest that cannot be read would be packed as the defaults.
    const QString problem = manifestProblem(QString());
    if (!problem.isEmpty())
        return problem;
    const QString main = getJsonFile(QString()).value(QStringLiteral("main")).toString();
    const QString projectEntry = entryScriptPath(getSourcePath(), main);
    if (projectEntry.isEmpty())
        return outsideSrcText(main);

    // A fresh folder of its own for every build; it goes away with this
    // object whatever happens below, and what a killed build left is swept.
    const WorkingCopy temp(projectPath);
    if (!temp.isValid())
        return withReason(QObject::tr("cannot create the temporary folder in %1").arg(projectPath),
                          temp.error() == 0 ? QString() : systemErrorText(temp.error()));
    const QString copy = QDir::cleanPath(temp.path());
    const QString copyName = QDir(projectPath).relativeFilePath(copy);
    const QString qmr = projectPath + QLatin1Char('/') + sQmrDir;
    // The copy follows links only inside the project and has every text
    // file in UTF-8; the checks then read exactly what is packed.
    QString error = stageDirectoryFiles(qmr, copy, projectPath, stopped);
    if (!error.isEmpty())
        return error;

    const QString copySrc = copy + QLatin1Char('/') + sSrcDir;
    {
        LuaState state;
        if (!state.get())
            return withReason(QObject::tr("compress failed"), systemErrorText(ENOMEM));
        error = checkTree(copySrc, getSourcePath(), CodeKind::Lua, state.get(), stopped);
        if (!error.isEmpty())
            return error;
    }
    error = checkTree(copy + QLatin1Char('/') + sUiDir, getUiPath(), CodeKind::Json, nullptr, stopped);
    if (!error.isEmpty())
        return error;
    // The phone could not start a package without its entry script, debug
    // package or not.
    const QString copyEntry = entryScriptPath(copySrc, main);
    if (!QFileInfo(copyEntry).isFile())
        return QObject::tr("the entry script (%1) does not exist").arg(projectEntry);

    const QString lib = copy + QLatin1Char('/') + sLibDir;
    QVector<ShownEntry> libEntries;
    if (shownEntries(lib, libEntries)
        && std::none_of(libEntries.cbegin(), libEntries.cend(), [](const ShownEntry& entry) {
               return entry.isFile && entry.name.endsWith(QLatin1String(".qmr"), Qt::CaseInsensitive);
           }))
        QDir().rmdir(lib);

    if (debug) {
        error = prepareDebugFolder(QDir(copy));
        if (!error.isEmpty())
            return error;
    }

    QMap<QString, QVariant> values = getJsonFile(debug ? copyName : QString());
    const QMap<QString, QVariant> libs = getClibSetting(debug ? copyName : QString());

    const QString started = values.value(QStringLiteral("main")).toString();
    const QString entry = entryScriptPath(copySrc, started);
    if (entry.isEmpty())
        return outsideSrcText(started);
    QString text;
    error = readFile(entry, text, utf8());
    if (!error.isEmpty())
        return error;
    text.prepend(entryPrefix() + QLatin1Char(';'));
    {
        // The prefixed script is what the phone runs: check it once more,
        // under the name the project's own file has.
        LuaState state;
        if (!state.get())
            return withReason(QObject::tr("compress failed"), systemErrorText(ENOMEM));
        const QString original = QDir::cleanPath(getSourcePath() + QLatin1Char('/') + started);
        error = checkLuaCode(original, state.get(), text);
        if (!error.isEmpty())
            return error;
    }
    // The copy's entry may be a hard link to the project's own file (files
    // that are no text are linked, not copied): a save writes such a file
    // in place, so the name goes first and the rewrite is a file of the
    // copy's own.
    if (::unlink(QFile::encodeName(entry).constData()) != 0 && errno != ENOENT)
        return saveFailedText(entry, errno);
    error = writeFile(entry, text, utf8());
    if (!error.isEmpty())
        return error;

    const QString inner = copy + QStringLiteral("/bin.qmc");
    error = ZipTools::writeFolderArchive(copySrc, inner, stopped);
    if (!error.isEmpty())
        return error;
    const QByteArray digest = ZipTools::sha1Hex(inner);
    if (digest.isEmpty())
        return QObject::tr("open file(") + inner + QObject::tr(") failed");
    values.insert(QStringLiteral("bin_sha1"), QString::fromLatin1(digest));
    error = writeManifest(values, libs, copyName);
    if (!error.isEmpty())
        return error;
    int notRemoved = 0;
    if (!DeleteDirectory(copySrc, &notRemoved))
        return withReason(QObject::tr("compress failed"), systemErrorText(notRemoved));

    const QString package = path.isEmpty()
        ? QStringLiteral("%1/%2.qmr").arg(projectPath, QFileInfo(projectFileName).completeBaseName())
        : path;
    return ZipTools::writePackage(package, kPackageHeader, copy, stopped);
}
