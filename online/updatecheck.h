#pragma once
// The update exchange without a window: the request the program posts, the
// verdict on a reply, and the dotted-number comparison behind it.

#include <QByteArray>
#include <QString>
#include <string>

namespace UpdateCheck {

// The serialized RequestUpdate for this program version and install.
std::string buildRequest(const QByteArray& installId);

enum class Verdict {
    Failed,   // the reply is empty, cannot be decoded or names no dotted number
    Current,  // the offered version is not newer (or none is named)
    Newer,    // the offered version is strictly newer than this program
};

// Judges a reply body; `offered` receives the version text it names.
Verdict judgeReply(const QByteArray& body, const QByteArray& key, QString* offered = nullptr);

// True for dotted decimal numbers: "2", "2.1.0.10", "02.1".
bool isDottedNumber(const QString& text);

// Compares two dotted numbers part by part (missing parts count as 0,
// leading zeros do not count); -1, 0 or 1.  Both must be dotted numbers.
int compareVersions(const QString& a, const QString& b);

} // namespace UpdateCheck
