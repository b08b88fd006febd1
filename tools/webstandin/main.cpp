// web-standin: a stand-in for the update and feedback endpoints on a
// loopback address.
//   web-standin --port 8080 --version 2.2.0.0
// Then point the program at it with the setting ServiceBase in group WEB
// (http://127.0.0.1:8080).

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

#include "resources/resources.h"
#include "tools/webstandin/webstandin.h"

namespace {

void say(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString text(const std::string& s)
{
    return QString::fromUtf8(s.data(), int(s.size()));
}

void describe(const WebStandIn::Request& r)
{
    say(QStringLiteral("%1 %2 (%3 bytes)").arg(r.method, r.path).arg(r.body.size()));
    if (!r.decoded) {
        if (r.method == QLatin1String("POST"))
            say(QStringLiteral("  not decodable"));
        return;
    }
    if (r.path == QLatin1String("/update.php")) {
        const auto& u = r.update.userinfo();
        say(QStringLiteral("  update request: function %1, product %2, version %3, platform %4, install %5")
                .arg(text(r.update.requestbase().requestfunction()))
                .arg(u.productid())
                .arg(text(u.version()))
                .arg(u.platformtype())
                .arg(text(u.uuid())));
        return;
    }
    const auto& req = r.api.baseapi_req();
    QString contact = QStringLiteral("e-mail %1").arg(text(req.emailaddress()));
    if (req.has_phonenumber())
        contact = QStringLiteral("phone %1").arg(text(req.phonenumber()));
    else if (req.has_qqnumber())
        contact = QStringLiteral("QQ %1").arg(text(req.qqnumber()));
    say(QStringLiteral("  feedback: %1, version \"%2\"").arg(contact, text(req.user_info().version())));
    say(QStringLiteral("  question: %1").arg(text(req.details()).replace(QLatin1Char('\n'), QStringLiteral("\\n"))));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("web-standin"));
    initTavrinResources();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Stands in for the update endpoint (/update.php), the feedback endpoint (/VornBaseAPI.php)\n"
        "and the download page (/userIndex.html).  Requests are decoded with the exchange key the\n"
        "program carries and printed.  Binds only to loopback addresses (127.0.0.x)."));
    parser.addHelpOption();
    const QString answers = WebStandIn::answerNames().join(QStringLiteral(", "));
    QCommandLineOption address({"a", "address"}, "Loopback address to bind.", "address", "127.0.0.1");
    QCommandLineOption port({"p", "port"}, "TCP port.", "port", "8080");
    QCommandLineOption version("version", "Version the update reply offers.", "version", "2.1.0.9");
    QCommandLineOption update("update", "Answer to update checks: " + answers + ".", "answer", "reply");
    QCommandLineOption feedback("feedback", "Answer to feedback: " + answers + ".", "answer", "reply");
    QCommandLineOption result("feedback-result", "Result code of the feedback reply (0: success).", "code", "0");
    QCommandLineOption trickle("trickle-ms", "Pause between the bytes of a trickled reply.", "ms", "5000");
    parser.addOptions({address, port, version, update, feedback, result, trickle});
    parser.process(app);

    WebStandIn::Options o;
    o.address = QHostAddress(parser.value(address));
    bool ok = false;
    const uint p = parser.value(port).toUInt(&ok);
    if (!ok || p < 1 || p > 65535) {
        std::fprintf(stderr, "web-standin: --port must be 1 to 65535\n");
        return 2;
    }
    o.port = quint16(p);
    o.version = parser.value(version);
    if (!WebStandIn::answerFromName(parser.value(update), &o.updateAnswer)
        || !WebStandIn::answerFromName(parser.value(feedback), &o.feedbackAnswer)) {
        std::fprintf(stderr, "web-standin: an answer is one of %s\n", qPrintable(answers));
        return 2;
    }
    o.feedbackResult = parser.value(result).toInt(&ok);
    if (!ok) {
        std::fprintf(stderr, "web-standin: --feedback-result must be a number\n");
        return 2;
    }

    o.trickleMs = parser.value(trickle).toInt(&ok);
    if (!ok || o.trickleMs < 0) {
        std::fprintf(stderr, "web-standin: --trickle-ms must be a number of milliseconds\n");
        return 2;
    }

    WebStandIn standIn(o);
    QString error;
    if (!standIn.start(&error)) {
        std::fprintf(stderr, "web-standin: %s\n", qPrintable(error));
        return 1;
    }
    QObject::connect(&standIn, &WebStandIn::requestReceived, [&standIn](int index) {
        describe(standIn.requests().at(index));
    });
    say(QStringLiteral("web-standin listening on %1").arg(standIn.baseUrl()));
    return app.exec();
}
