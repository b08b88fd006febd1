// A full scan of a phone screen for a colour it does not hold, against a
// plain scan-line loop over constBits() testing the same colour range, on
// synthetic ARGB32 screens of 1080x1920 and 1440x3200 in the same run.
//   bench capture_absent_scan: <ratio>x vs plain scan-line loop (target <= 1.5)
// ratio = engine time / loop time, the worse of the two sizes.

#include <QImage>
#include <cstdio>
#include <vector>

#include "capture/screenapi.h"
#include "bench/capture/screens.h"

namespace {

struct Range
{
    int rMin, rMax, gMin, gMax, bMin, bMax;
};

// What a developer would write by hand: every pixel of every scan line,
// each channel against its bounds, hits collected in order.
std::vector<cv::Point_<int>> plainLoop(const QImage& image, const Range& range)
{
    std::vector<cv::Point_<int>> hits;
    const uchar* bits = image.constBits();
    const qsizetype stride = image.bytesPerLine();
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(bits + y * stride);
        for (int x = 0; x < image.width(); ++x) {
            const quint32 p = line[x];
            const int r = int((p >> 16) & 0xff), g = int((p >> 8) & 0xff), b = int(p & 0xff);
            if (r >= range.rMin && r <= range.rMax && g >= range.gMin && g <= range.gMax && b >= range.bMin
                && b <= range.bMax)
                hits.push_back({x, y});
        }
    }
    return hits;
}

bool same(const std::vector<cv::Point_<int>>& a, const std::vector<cv::Point_<int>>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].x != b[i].x || a[i].y != b[i].y)
            return false;
    }
    return true;
}

} // namespace

int main()
{
    using namespace BenchScreens;
    double worst = 0;
    for (const QSize& size : sizes()) {
        QImage image = noise(size, 7);
        const cv::Rect_<int> whole{0, 0, image.width(), image.height()};
        ScreenAPI::mageRef = &image;

        // Both sides agree on a colour that is there (planted) before the
        // timed runs look for one that is not.
        const quint32 planted = 0xff123457u;
        for (int i = 0; i < 40; ++i)
            reinterpret_cast<quint32*>(image.scanLine((i * 37) % image.height()))[(i * 101) % image.width()] = planted;
        const Range present{0x12, 0x12, 0x34, 0x34, 0x57, 0x57};
        const auto engineHits = ScreenAPI::findColors(whole, "0|0|0x123457", 100, 0x7000, 1 << 30);
        if (engineHits.size() != 40 || !same(engineHits, plainLoop(image, present))) {
            std::printf("bench capture_absent_scan: FAILED (the engine and the loop disagree)\n");
            return 1;
        }
        image = noise(size, 7);
        ScreenAPI::mageRef = &image;
        const Range absent{0x12, 0x12, 0x34, 0x34, 0x55, 0x55};
        if (!ScreenAPI::findColors(whole, "0|0|0x123455", 100, 0x7000, 99).empty() || !plainLoop(image, absent).empty()) {
            std::printf("bench capture_absent_scan: FAILED (the absent colour was found)\n");
            return 1;
        }

        std::vector<double> engineTimes, loopTimes;
        for (int round = 0; round < 15; ++round) {
            double t = now();
            const auto e = ScreenAPI::findColors(whole, "0|0|0x123455", 100, 0x7000, 99);
            engineTimes.push_back(now() - t);
            t = now();
            const auto l = plainLoop(image, absent);
            loopTimes.push_back(now() - t);
            if (!e.empty() || !l.empty())
                return 1;
        }
        const double ratio = median(engineTimes) / median(loopTimes);
        std::fprintf(stderr, "  %dx%d: engine %.2f ms, loop %.2f ms\n", size.width(), size.height(),
                     median(engineTimes) * 1e3, median(loopTimes) * 1e3);
        worst = std::max(worst, ratio);
    }
    ScreenAPI::mageRef = nullptr;
    std::printf("bench capture_absent_scan: %.2fx vs plain scan-line loop over constBits() (target <= 1.5)\n", worst);
    return 0;
}
