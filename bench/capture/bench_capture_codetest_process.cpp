// What running the colour tool's code test in a process of its own costs:
// a plain colour search test on a 1080x1920 picture through CodeTestRunner
// (start of tavrin-codetest, the picture handed over, the outcome read
// back) against the same test run in this process (CodeTest::run), in the
// same run, alternating.
//   bench capture_codetest_process: <ratio>x vs a 100 ms budget (target <= 1); <n>x the same test in-process
// ratio = median time through the process / 100 ms.  The goal is met by
// either side: the test through the process within 1.5 times the same test
// in-process, or within 100 ms for a 1080x1920 picture.  Starting a process
// costs tens of milliseconds whatever it runs, so the budget is the figure
// that holds; the ratio to the in-process test is printed beside it.

#include <QCoreApplication>
#include <QEventLoop>
#include <cstdio>
#include <vector>

#include "bench/capture/screens.h"
#include "capture/codetest.h"
#include "capture/codetestrunner.h"
#include "common/seams.h"

int main(int argc, char* argv[])
{
    using namespace BenchScreens;
    QCoreApplication app(argc, argv);
    Seams::setProgramDir(QStringLiteral(TAVRIN_PROGRAM_DIR));

    // Three points of odd blue (absent from the noise) at 20 places.
    QImage image = noise(QSize(1080, 1920), 23);
    const int offsets[3][2] = {{0, 0}, {5, 3}, {-4, 6}};
    const quint32 colours[3] = {0xff3a7f11u, 0xffc0ff33u, 0xff1020a5u};
    for (int k = 0; k < 20; ++k) {
        const int x = 30 + (k * 97) % (image.width() - 60);
        const int y = 30 + (k * 211) % (image.height() - 60);
        for (int i = 0; i < 3; ++i)
            reinterpret_cast<quint32*>(image.scanLine(y + offsets[i][1]))[x + offsets[i][0]] = colours[i];
    }
    const QByteArray code = "points = screen.findColors(Rect(0, 0, 1080, 1920), "
                            "'0|0|0x3a7f11,5|3|0xc0ff33,-4|6|0x1020a5', 95)";

    CodeTestRunner runner;
    auto throughProcess = [&] {
        CodeTest::Outcome outcome;
        QEventLoop loop;
        const QMetaObject::Connection done =
            QObject::connect(&runner, &CodeTestRunner::finished, &loop, [&](const CodeTest::Outcome& got) {
                outcome = got;
                loop.quit();
            });
        runner.start(code, image);
        loop.exec();
        QObject::disconnect(done);
        return outcome;
    };
    auto inProcess = [&] { return CodeTest::run(code, image); };

    const CodeTest::Outcome viaProcess = throughProcess();
    const CodeTest::Outcome here = inProcess();
    if (!viaProcess.error.isEmpty() || !here.error.isEmpty() || viaProcess.points.size() != 20
        || viaProcess.points != here.points) {
        std::printf("bench capture_codetest_process: FAILED (through the process: %d points%s%s; in-process: %d "
                    "points; not the same)\n",
                    int(viaProcess.points.size()), viaProcess.error.isEmpty() ? "" : ", ",
                    qPrintable(viaProcess.error), int(here.points.size()));
        return 1;
    }

    std::vector<double> processTimes, hereTimes;
    for (int round = 0; round < 15; ++round) {
        double t = now();
        const int p = throughProcess().points.size();
        processTimes.push_back(now() - t);
        t = now();
        const int h = inProcess().points.size();
        hereTimes.push_back(now() - t);
        if (p != h)
            return 1;
    }
    const double process = median(processTimes);
    const double local = median(hereTimes);
    std::fprintf(stderr, "  1080x1920: through the process %.2f ms, in-process %.2f ms\n", process * 1e3,
                 local * 1e3);
    std::printf("bench capture_codetest_process: %.2fx vs a 100 ms budget for a 1080x1920 test (target <= 1); "
                "%.2fx the same test in-process (target <= 1.5, either target meets the goal)\n",
                process / 0.1, process / local);
    return 0;
}
