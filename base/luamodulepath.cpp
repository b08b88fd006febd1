/*
 * Joins a folder with each module pattern into Lua's search list, or refuses a folder whose name
 * holds ';' or '?'.
 */
#include "base/luamodulepath.h"

#include <QFile>
#include <QObject>

QByteArray luaModulePath(const QByteArray& folder, std::initializer_list<const char*> patterns, QString* why)
{
    if (folder.contains(';') || folder.contains('?')) {
        if (why) {
            *why = QObject::tr("the folder %1 holds ';' or '?', which Lua's module search cannot take, so no module "
                               "is loaded from it")
                       .arg(QFile::decodeName(folder));
        }
        return QByteArray();
    }
    QByteArray path;
    for (const char* pattern : patterns) {
        if (!path.isEmpty())
            path += ';';
        // For "/opt/m" with "?.lua" and "?/?.lua", the result is "/opt/m/?.lua;/opt/m/?/?.lua".
        path += folder + '/' + pattern;
    }
    return path;
}
