#include "device/previewproject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/descriptor.h"
#include "base/foldermark.h"
#include "base/folderwalk.h"
#include "base/regularfile.h"
#include "projects/dirfunctions.h"
#include "projects/manageproject.h"
#include "common/seams.h"

const char PreviewProject::kFolderName[] = "tempProject";
const char PreviewProject::kMark[] = "tavrin-preview.mark";
const char PreviewProject::kEntryScript[] =
    "local context = UI.createContext('layout.json','style.json')\r\ncontext:show()\r\nwhile true do\r\n"
    "\tsleep(500)\r\nend ";

namespace {

// Writes bytes as the new file name in the folder open at folder; a link or
// anything else already there is not written through.
bool writeNewFile(int folder, const QByteArray& name, const QByteArray& bytes)
{
    Descriptor out(openAt(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out.isOpen())
        return false;
    if (writeAll(out.get(), bytes.constData(), size_t(bytes.size())) && out.close())
        return true;
    const int why = errno;
    out.reset();
    ::unlinkat(folder, name.constData(), 0);
    errno = why;
    return false;
}

// "preview ui fail" and why, when the reason is known.
QString previewFailed(const QString& why)
{
    return withReason(QObject::tr("preview ui fail"), why);
}

} // namespace

PreviewProject::PreviewProject(const QString& workPath)
    : m_workPath(workPath)
{
}

QString PreviewProject::folder() const
{
    return m_workPath + QLatin1Char('/') + QLatin1String(kFolderName);
}

QString PreviewProject::projectFile() const
{
    return folder() + QStringLiteral("/%1.qmrproj").arg(QLatin1String(kFolderName));
}

bool PreviewProject::remove() const
{
    const Descriptor work(openFolder(m_workPath));
    if (!work.isOpen())
        return errno == ENOENT;
    struct stat info;
    if (::fstatat(work.get(), kFolderName, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    // Only the preview's own folder goes: a folder (no link) holding the
    // preview's mark, which no other preview holds at the moment.
    const Descriptor own(S_ISDIR(info.st_mode) ? openFolderAt(work.get(), QByteArray(kFolderName)) : -1);
    FolderMark mark;
    if (!own.isOpen() || mark.find(own.get(), kMark) != FolderMark::Found::Free)
        return false;
    return DeleteDirectoryAt(work.get(), QByteArray(kFolderName));
}

QString PreviewProject::makeFolder() const
{
    const QString path = folder();
    if (!remove())
        return QObject::tr("the folder %1 was not made by the preview and is left alone").arg(path);
    // The folder is made and marked below the work folder, following no
    // link: the mark goes into the very folder made, never elsewhere.
    errno = 0;
    const Descriptor work(QDir().mkpath(m_workPath) ? openFolder(m_workPath) : -1);
    if (!work.isOpen())
        return previewFailed(saveFailedText(m_workPath, errno));
    if (::mkdirat(work.get(), kFolderName, 0777) != 0)
        return previewFailed(saveFailedText(path, errno));
    const Descriptor own(openFolderAt(work.get(), QByteArray(kFolderName)));
    if (own.isOpen() && Seams::afterFolderChecked)
        Seams::afterFolderChecked(path);
    FolderMark mark;
    if (!own.isOpen() || !mark.make(own.get(), kMark, QByteArray(), 0666)) {
        const int why = errno;
        ::unlinkat(work.get(), kFolderName, AT_REMOVEDIR);
        return previewFailed(saveFailedText(path, why));
    }
    return QString();
}

QString PreviewProject::chooseLayout(const QString& currentDocument, const QStringList& uiFiles)
{
    if (currentDocument.endsWith(QLatin1String(".json")))
        return currentDocument;
    for (const char* name : {"layout.json", "main.json"}) {
        for (const QString& file : uiFiles) {
            if (file.contains(QLatin1String(name)))
                return file;
        }
    }
    return uiFiles.isEmpty() ? QString() : uiFiles.first();
}

QString PreviewProject::styleFileFor(const QString& layout)
{
    QString style = layout;
    return style.replace(QLatin1String("layout.json"), QLatin1String("style.json"));
}

QString PreviewProject::fill(const QString& layout, const QString& resourceFolder,
                             std::unique_ptr<ManageProject>& project) const
{
    // The preview's own folder (marked, no link) is taken once, before the
    // project is made in it; every file goes below it, each folder on the
    // way opened following no link: a folder of the preview swapped for a
    // link after this check sends nothing to where it points.
    const Descriptor work(openFolder(m_workPath));
    const Descriptor own(work.isOpen() ? openFolderAt(work.get(), QByteArray(kFolderName)) : -1);
    // Held while the project is made in it: no other program's start takes
    // the folder for a leftover meanwhile.
    FolderMark mark;
    bool ok = own.isOpen() && mark.find(own.get(), kMark) == FolderMark::Found::Free;
    if (!ok) {
        remove();
        return QObject::tr("preview ui fail");
    }
    auto made = std::make_unique<ManageProject>();
    const QString notMade = made->createMyProject(projectFile(), false);
    if (Seams::afterFolderChecked)
        Seams::afterFolderChecked(folder());
    const QDir top(folder());
    const Descriptor ui(openBelow(own.get(), top.relativeFilePath(made->getUiPath()), true));
    const Descriptor src(openBelow(own.get(), top.relativeFilePath(made->getSourcePath()), true));
    // Regular files only, opened without waiting: a pipe in a layout's
    // place would hold the link thread.  A layout or style that cannot be
    // read is named.
    QString unread;
    const auto copied = [&](const QString& from, const QByteArray& name) {
        int error = 0;
        const RegularCopy result = copyRegularFile(from, ui.get(), name, &error);
        if (result == RegularCopy::SourceRefused || result == RegularCopy::SourceFailed)
            unread = openRegularFileError(from, error);
        else if (result == RegularCopy::TargetFailed)
            unread = saveFailedText(made->getUiPath() + QLatin1Char('/') + QFile::decodeName(name), error);
        return result == RegularCopy::Copied;
    };
    // A folder the project's making left out is said with why it was not
    // made.
    if (!ui.isOpen() || !src.isOpen())
        unread = !notMade.isEmpty() ? notMade
                                    : saveFailedText(ui.isOpen() ? made->getSourcePath() : made->getUiPath(), errno);
    ok = ui.isOpen() && src.isOpen() && copied(layout, QByteArrayLiteral("layout.json"))
         && copied(styleFileFor(layout), QByteArrayLiteral("style.json"));
    if (ok && !writeNewFile(src.get(), QByteArrayLiteral("main.lua"), QByteArray(kEntryScript).replace('\r', ""))) {
        unread = saveFailedText(made->getSourcePath() + QStringLiteral("/main.lua"), errno);
        ok = false;
    }
    // A project without resources has nothing to copy.
    if (ok && QFileInfo(resourceFolder).isDir()) {
        const QFileInfo res(made->getResPath());
        const Descriptor parent(openBelow(own.get(), top.relativeFilePath(res.absolutePath()), true));
        if (!parent.isOpen())
            unread = saveFailedText(res.absolutePath(), errno);
        ok = parent.isOpen()
             && copyDirectoryFilesAt(resourceFolder, parent.get(), res.absoluteFilePath(), true, &unread);
    }
    if (!ok) {
        made.reset();
        mark.release();
        remove();
        return previewFailed(unread);
    }
    project = std::move(made);
    return QString();
}
