// Owns one code test as the program does (CodeTestRunner), for the tests
// that kill the owner:
//   codetestowner <code-test program> <code>
// Prints the test process's id on a line as soon as it is started (0 when
// none could be), and its outcome on one line when it comes ("outcome: "
// and the message, with what was left after a '|'), then runs until it is
// killed.

#include <QCoreApplication>
#include <QImage>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>

#include "capture/codetestrunner.h"
#include "common/seams.h"

int main(int argc, char* argv[])
{
    // Ended with the test, should the test end before it kills this.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString program = QString::fromLocal8Bit(argv[1]);
    Seams::codeTestProgram = [program] { return program; };
    Seams::setInterval(QStringLiteral("CodeTest.time"), 600000);
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(qRgb(128, 128, 128));
    CodeTestRunner runner;
    QObject::connect(&runner, &CodeTestRunner::finished, [](const CodeTest::Outcome& outcome) {
        const QString line = QString(outcome.error + QLatin1Char('|') + outcome.notice).replace(QLatin1Char('\n'), QLatin1Char(' '));
        std::printf("outcome: %s\n", line.toUtf8().constData());
        std::fflush(stdout);
    });
    runner.start(QByteArray(argv[2]), picture);
    std::printf("%lld\n", runner.processId());
    std::fflush(stdout);
    return app.exec();
}
