#include "device/previewproject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>

#include "base/regularfile.h"
#include "editor/textfile.h"
#include "projects/dirfunctions.h"
#include "projects/manageproject.h"

const char PreviewProject::kFolderName[] = "tempProject";
const char PreviewProject::kMark[] = "tavrin-preview.mark";
const char PreviewProject::kEntryScript[] =
    "local context = UI.createContext('layout.json','style.json')\r\ncontext:show()\r\nwhile true do\r\n"
    "\tsleep(500)\r\nend ";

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
    const QString path = folder();
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (!info.isDir() || info.isSymLink() || !QFileInfo::exists(path + QLatin1Char('/') + QLatin1String(kMark)))
        return false;
    return DeleteDirectory(path);
}

QString PreviewProject::makeFolder() const
{
    const QString path = folder();
    if (!remove())
        return QObject::tr("the folder %1 was not made by the preview and is left alone").arg(path);
    if (!QDir().mkpath(QFileInfo(path).absoluteFilePath()))
        return QObject::tr("preview ui fail");
    QFile mark(path + QLatin1Char('/') + QLatin1String(kMark));
    if (!mark.open(QIODevice::WriteOnly)) {
        QDir().rmdir(path);
        return QObject::tr("preview ui fail");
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
    auto made = std::make_unique<ManageProject>();
    made->createMyProject(projectFile(), false);
    const QString ui = made->getUiPath();
    // Regular files only, opened without waiting: a pipe in a layout's
    // place would hold the link thread.
    bool ok = copyRegularFile(layout, ui + QStringLiteral("/layout.json")) == RegularCopy::Copied
              && copyRegularFile(styleFileFor(layout), ui + QStringLiteral("/style.json")) == RegularCopy::Copied
              && writeFile(made->getSourcePath() + QStringLiteral("/main.lua"), QString::fromUtf8(kEntryScript),
                           QTextCodec::codecForName("utf-8"))
                     .isEmpty();
    // A project without resources has nothing to copy.
    if (ok && QFileInfo(resourceFolder).isDir())
        ok = copyDirectoryFiles(resourceFolder, made->getResPath(), true);
    if (!ok) {
        made.reset();
        remove();
        return QObject::tr("preview ui fail");
    }
    project = std::move(made);
    return QString();
}
