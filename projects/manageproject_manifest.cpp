// The project's "manifest.json": one compact JSON object, written and read
// back through Qt's JSON classes.
#include "projects/manageproject.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextCodec>

#include <cerrno>
#include <sys/stat.h>

#include "base/regularfile.h"
#include "editor/textfile.h"

namespace {

// The clib map is stored under this key as an array of {"name", "export"} objects; getJsonFile
// strips it out again and getClibSetting turns it back into a map.
const QString kClibEntries = QStringLiteral("clib_entries");

// The readers enclose the text in brackets, so they accept exactly one
// object as the writer makes it and any white space around or inside it.
// problem (when given) gets why a manifest that is there cannot be read at
// all; a missing one, or text that is no manifest, reads as nothing.
QVariantList readManifestList(const QString& file, QString* problem = nullptr)
{
    struct stat info;
    // lstat does not follow links, so only a truly absent entry counts as no manifest; a link
    // whose target is gone goes on and readFile reports it.
    if (::lstat(QFile::encodeName(file).constData(), &info) != 0 && errno == ENOENT)
        return QVariantList();
    // stat follows links, so a link to a regular file is accepted, while a folder or other special
    // file is reported as a problem.
    if (::stat(QFile::encodeName(file).constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
        if (problem)
            *problem = notRegularFileText(file);
        return QVariantList();
    }
    QString text;
    const QString unread = readFile(file, text, QTextCodec::codecForName("UTF-8"));
    if (!unread.isEmpty()) {
        if (problem)
            *problem = unread;
        return QVariantList();
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(
        QStringLiteral("[%1]").arg(text).toUtf8(), &error);
    // Text that is no manifest is not a problem: problem stays unset and the callers fall back to
    // their defaults.
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return QVariantList();
    return doc.array().toVariantList();
}

} // namespace

QString ManageProject::manifestPath(const QString& folder) const
{
    const QString dir = folder.isEmpty() ? sQmrDir : folder;
    return projectPath + QLatin1Char('/') + dir + QStringLiteral("/manifest.json");
}

QString ManageProject::writeManifest(const QMap<QString, QVariant>& map,
                                     const QMap<QString, QVariant>& clibMap, const QString& folder)
{
    // The clib entries go into a copy, so the caller's map is not changed; with an empty clibMap
    // no entries key is added at all.
    QVariantMap copy = map;
    if (!clibMap.isEmpty()) {
        QVariantList entries;
        for (auto it = clibMap.constBegin(); it != clibMap.constEnd(); ++it) {
            QVariantMap entry;
            entry.insert(QStringLiteral("name"), it.key());
            entry.insert(QStringLiteral("export"), it.value());
            entries.append(entry);
        }
        copy.insert(kClibEntries, entries);
    }
    const QJsonObject object = QJsonObject::fromVariantMap(copy);
    // The compact form is written, and the readers' bracket wrapping then parses it back as a
    // single object.
    const QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return writeFile(manifestPath(folder), text, QTextCodec::codecForName("UTF-8"));
}

QString ManageProject::createJsonFile(QMap<QString, QVariant> map, QMap<QString, QVariant> clibMap,
                                      QString folder)
{
    return writeManifest(map, clibMap, folder);
}

QString ManageProject::manifestProblem(QString folder) const
{
    QString problem;
    readManifestList(manifestPath(folder), &problem);
    return problem;
}

QMap<QString, QVariant> ManageProject::getJsonFile(QString folder)
{
    const QVariantList list = readManifestList(manifestPath(folder));
    // A missing, unreadable or malformed manifest all give the stored defaults, not an empty map.
    if (list.isEmpty())
        return manifestDefaults;
    QVariantMap members = list.first().toMap();
    members.remove(kClibEntries);
    return members;
}

QMap<QString, QVariant> ManageProject::getClibSetting(QString folder)
{
    QVariantMap result;
    const QVariantList list = readManifestList(manifestPath(folder));
    if (list.isEmpty())
        return result;
    const QVariantMap members = list.first().toMap();
    if (!members.contains(kClibEntries))
        return result;
    const QVariantList entries = members.value(kClibEntries).toList();
    for (const QVariant& element : entries) {
        const QVariantMap entry = element.toMap();
        // Values come back as strings, and when two entries share a name the later one replaces
        // the earlier.
        result.insert(entry.value(QStringLiteral("name")).toString(),
                      entry.value(QStringLiteral("export")).toString());
    }
    return result;
}
