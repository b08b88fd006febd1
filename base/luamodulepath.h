#pragma once
// The program's own Lua modules are found through Lua's search list
// (package.path), whose text gives two characters a meaning: ';' ends an
// entry and '?' stands for the module's name.  Lua has no way to escape
// them, so a folder whose name holds one cannot be an entry: "/opt/a;b"
// would make require search "b/?.lua" below the working folder, "/opt/a?b"
// a folder named after each module.  Such a folder is searched not at all,
// and the user is told why.

#include <QByteArray>
#include <QString>
#include <initializer_list>

// The entries of package.path for modules in folder (its bytes as the
// system takes them), one per pattern ("?.lua", "?/?.lua"), joined by ';'.
// Empty, with *why saying so in the user's words, when the folder's name
// holds ';' or '?'.
QByteArray luaModulePath(const QByteArray& folder, std::initializer_list<const char*> patterns, QString* why);
