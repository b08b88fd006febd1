#include "online/updatecheck.h"

#include <QRegularExpression>
#include <QStringList>

#include "Base/VornPBBase.pb.h"
#include "Vorn/Brenlow.pb.h"
#include "online/webexchange.h"
#include "shell/version.h"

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
    static const QRegularExpression dotted(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+(\\.[0-9]+)*")));
    return dotted.match(text).hasMatch();
}

int compareVersions(const QString& a, const QString& b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    const int parts = qMax(left.size(), right.size());
    for (int i = 0; i < parts; ++i) {
        // Compared as digit strings, so no part is too long for a number.
        QString l = left.value(i);
        QString r = right.value(i);
        while (l.startsWith(QLatin1Char('0')))
            l.remove(0, 1);
        while (r.startsWith(QLatin1Char('0')))
            r.remove(0, 1);
        if (l.size() != r.size())
            return l.size() < r.size() ? -1 : 1;
        const int order = QString::compare(l, r);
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
