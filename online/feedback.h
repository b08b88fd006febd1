#pragma once
// The feedback exchange without a window: which kind of contact the user
// typed, the request the program posts, and whether a reply says the
// feedback arrived.

#include <QByteArray>
#include <QString>
#include <string>

namespace Feedback {

enum ContactKind {
    NoContactKind = 0,
    PhoneNumber = 1,
    QQNumber = 2,
    EmailAddress = 3,
};

// The kind of a contact exactly as typed (no trimming).  The patterns are
// tried e-mail, QQ, phone, so a number of 5 to 11 digits not beginning with
// 0 is a QQ number.
ContactKind classifyContact(const QString& contact);

// The serialized VornUnityCSPkg carrying the feedback; `versionText` is the
// UserInfo version ("current version:" translated, then the version).
std::string buildRequest(const QString& contact, const QString& question, int kind, const QByteArray& installId,
                         const QString& versionText);

// True only for a body that decodes to a VornUnityCSPkg whose result is 0.
bool replySucceeded(const QByteArray& body, const QByteArray& key);

} // namespace Feedback
