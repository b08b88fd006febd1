#include "device/saveddevices.h"

#include <QRegularExpression>

#include "common/storefiles.h"
#include "device/managesocket.h"

namespace SavedDevices {

namespace {

const char kKey[] = "TOTAL/IPS";

// Capture 1 the name with its colon, 2 the address, 3 the port.  The three
// separators inside the address may be any character, and the name may hold
// colons: readers keep what the stored format always allowed.
const QRegularExpression& entryPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("\\A(.+:)((?:(?:2[0-4]\\d|25[0-5]|[01]?\\d\\d?).){3}(?:2[0-4]\\d|25[0-5]|[01]?\\d\\d?))(?::(\\d+))?\\z"),
        QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

} // namespace

QString storedList()
{
    return CheckedSettings().value(QLatin1String(kKey), QString()).toString();
}

void store(const QStringList& entries)
{
    CheckedSettings(CheckedSettings::ForWriting).setValue(QLatin1String(kKey), entries.join(QLatin1Char(';')));
}

QString listedEntry(const QString& entry)
{
    const QRegularExpressionMatch match = entryPattern().match(entry);
    if (!match.hasMatch())
        return QString();
    const QString port = match.captured(3);
    if (port.isEmpty())
        return entry + QLatin1Char(':') + QString::number(kDefaultPort);
    bool ok = false;
    const uint number = port.toUInt(&ok);
    if (!ok || number < 1 || number > 65535)
        return QString();
    return entry;
}

QString entryAddress(const QString& entry, QString* port)
{
    const QRegularExpressionMatch match = entryPattern().match(entry);
    if (!match.hasMatch())
        return QString();
    if (port)
        *port = match.captured(3);
    return match.captured(2);
}

QStringList readEntries(const QString& stored)
{
    QStringList entries;
    if (stored.isEmpty())
        return entries;
    for (const QString& piece : stored.split(QLatin1Char(';'), Qt::KeepEmptyParts)) {
        const QString entry = listedEntry(piece);
        if (!entry.isEmpty())
            entries.append(entry);
    }
    return entries;
}

QString entryFromConnection(const QString& entry)
{
    // Address and port never hold a colon, so the name is everything before
    // the last two.
    const int portColon = entry.lastIndexOf(QLatin1Char(':'));
    const int addressColon = portColon > 0 ? entry.lastIndexOf(QLatin1Char(':'), portColon - 1) : -1;
    if (addressColon < 0)
        return QString();
    const QString name = ManageSocket::sanitizeDeviceName(entry.left(addressColon));
    const QString cleaned = name + entry.mid(addressColon);
    // With a port it must be listed unchanged.
    if (listedEntry(cleaned) != cleaned)
        return QString();
    return cleaned;
}

} // namespace SavedDevices
