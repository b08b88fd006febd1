#include "online/updatecheck.h"

#include <QStringView>

#include "Base/VornPBBase.pb.h"
#include "Vorn/Brenlow.pb.h"
#include "online/webexchange.h"
#include "common/version.h"

namespace UpdateCheck {

std::string buildRequest(const QByteArray& installId)
{
    VornProto::RequestUpdate request;
    VornProto::RequestBase* base = request.mutable_requestbase();
    base->set_requestid(101);
    base->set_serverid(1);
    base->set_requestfunction("REQUEST_UPDATE");
    base->set_requesttype(VornProto::RT_User);
    VornProto::UserInfo* user = request.mutable_userinfo();
    user->set_uuid(installId.toStdString());
    user->set_productid(VornProto::PI_IDE);
    user->set_version(kProgramVersion);
    user->set_platformtype(VornProto::PT_mac);
    return request.SerializeAsString();
}

bool isDottedNumber(const QString& text)
{
    // By hand: a reply may hold a version of a megabyte, which must not
    // cost more than one look at each character.
    bool partHasDigit = false;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            partHasDigit = true;
        } else if (c == QLatin1Char('.') && partHasDigit) {
            partHasDigit = false;
        } else {
            return false;
        }
    }
    return partHasDigit;
}

namespace {

// The next part of a dotted number from `pos` on, without its leading
// zeros; `pos` moves past the part and its dot.
QStringView nextPart(QStringView text, int& pos)
{
    const int end = text.size();
    while (pos < end && text[pos] == QLatin1Char('0'))
        ++pos;
    const int start = pos;
    while (pos < end && text[pos] != QLatin1Char('.'))
        ++pos;
    const QStringView part = text.mid(start, pos - start);
    if (pos < end)
        ++pos;  // the dot
    return part;
}

} // namespace

int compareVersions(const QString& a, const QString& b)
{
    // One pass over both texts: parts are compared as digit strings, so no
    // part is too long for a number, and leading zeros are only skipped.
    int i = 0;
    int j = 0;
    while (i < a.size() || j < b.size()) {
        const QStringView l = nextPart(a, i);  // a missing part is empty: 0
        const QStringView r = nextPart(b, j);
        if (l.size() != r.size())
            return l.size() < r.size() ? -1 : 1;
        const int order = l.compare(r);
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

Verdict judgeReply(const QByteArray& body, const QByteArray& key, QString* offered)
{
    const std::string message = WebExchange::decodeBody(body, key);
    VornProto::ResponseUpdate reply;
    if (message.empty() || !reply.ParseFromString(message))
        return Verdict::Failed;
    const QString version = QString::fromUtf8(reply.version().data(), int(reply.version().size())).simplified();
    if (offered)
        *offered = version;
    if (version.isEmpty())
        return Verdict::Current;
    if (!isDottedNumber(version))
        return Verdict::Failed;
    return compareVersions(version, QString::fromLatin1(kProgramVersion)) > 0 ? Verdict::Newer : Verdict::Current;
}

} // namespace UpdateCheck
