#pragma once
// The saved-device list: the setting "IPS" of group "TOTAL", entries joined
// by ";", each a device name, ":", an IPv4 address and optionally ":" and a
// port (12121 when absent).  Only the side panel's device page writes it.

#include <QString>
#include <QStringList>

namespace SavedDevices {

// The default port of the script app on the phone.
constexpr int kDefaultPort = 12121;

// The stored value ("" when unset).
QString storedList();
// Stores the entries, joined by ";" (an empty list stores "").
void store(const QStringList& entries);

// The entry as it is listed: a valid entry gets ":12121" when it has no
// port; empty for an entry that is not valid (a name of at least one
// character, four numbers 0 to 255, a port 1 to 65535).
QString listedEntry(const QString& entry);
// The valid entries of a stored value, in stored order, each with a port.
QStringList readEntries(const QString& stored);

// The address of an entry of the stored form (its port, empty when it has
// none, in *port); empty when the text is not of that form.  The port is not
// checked here.
QString entryAddress(const QString& entry, QString* port = nullptr);

// An entry from a new connection (name:address:port, the name as the phone
// gave it): the name's ";", ":" and control characters replaced, so the entry
// splits into exactly its three fields; empty when it is not valid then.
QString entryFromConnection(const QString& entry);

} // namespace SavedDevices
