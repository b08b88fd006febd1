/*
 * Classifies a typed contact by whole-text patterns, builds the feedback request and judges its
 * reply. The request nests: one UserInfo goes both into the VornBaseAPIReq with the question and
 * contact, and into the head of a VornUnityCSPkg whose body is the serialized VornBaseAPIProto. A
 * reply counts as success only when it decodes under the key and its outer package has result 0.
 */
#include "online/feedback.h"

#include <QRegularExpression>

#include "Base/VornBaseAPI.pb.h"
#include "Base/VornPBBase.pb.h"
#include "online/webexchange.h"

namespace Feedback {

namespace {

bool matchesWhole(const QString& pattern, const QString& text)
{
    // anchoredPattern makes the pattern cover the whole text, so "x12345" is no QQ number; no case
    // option is set, so the address pattern takes lower-case letters only.
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
    return re.match(text).hasMatch();
}

} // namespace

ContactKind classifyContact(const QString& contact)
{
    // The "." before the closing brace is any character, as the address
    // rule has always had it.
    if (matchesWhole(QStringLiteral("[a-z0-9]+([._\\-]*[a-z0-9])*@([a-z0-9]+[-a-z0-9]*[a-z0-9]+.){1,63}[a-z0-9]+"),
                     contact))
        return EmailAddress;
    if (matchesWhole(QStringLiteral("[1-9][0-9]{4,10}"), contact))
        return QQNumber;
    // Only reached for texts the QQ pattern refused: for example "01012345678", or dashed forms
    // such as "010-12345678-123" (area, number, extension).
    if (matchesWhole(QStringLiteral("[0-9]{11}|[0-9]{7,8}|[0-9]{3,4}-[0-9]{7,8}|[0-9]{3,4}-[0-9]{7,8}-[0-9]{1,4}"
                                    "|[0-9]{7,8}-[0-9]{1,4}"),
                     contact))
        return PhoneNumber;
    return NoContactKind;
}

std::string buildRequest(const QString& contact, const QString& question, int kind, const QByteArray& installId,
                         const QString& versionText)
{
    VornProto::UserInfo user;
    user.set_uuid(installId.toStdString());
    user.set_productid(VornProto::PI_IDE);
    user.set_version(versionText.toStdString());
    user.set_platformtype(VornProto::PT_win);

    VornProto::VornBaseAPIProto api;
    api.set_result(0);
    api.set_subcmd(VornProto::SUBCMD_VornBaseAPIProto_FEEDBACKREQ);
    VornProto::VornBaseAPIReq* req = api.mutable_baseapi_req();
    *req->mutable_user_info() = user;
    req->set_details(question.toStdString());
    const std::string text = contact.toStdString();
    // Any other kind, NoContactKind included, is sent as an e-mail address.
    if (kind == PhoneNumber)
        req->set_phonenumber(text);
    else if (kind == QQNumber)
        req->set_qqnumber(text);
    else
        req->set_emailaddress(text);

    VornProto::VornUnityCSPkg package;
    package.set_result(0);
    VornProto::VornUnityCSPkgHead* head = package.mutable_head();
    head->set_cmd(VornProto::CMD_VornBaseAPIProto);
    head->set_uin(0);
    head->set_requesttype(VornProto::RT_User);
    *head->mutable_user_info() = user;
    package.set_body(api.SerializeAsString());
    return package.SerializeAsString();
}

bool replySucceeded(const QByteArray& body, const QByteArray& key)
{
    const std::string message = WebExchange::decodeBody(body, key);
    VornProto::VornUnityCSPkg reply;
    return !message.empty() && reply.ParseFromString(message) && reply.result() == 0;
}

} // namespace Feedback
