// An 8-point pattern search over a phone screen, against OpenCV's inRange
// per colour, the masks ANDed at their offsets and findNonZero, on the same
// picture and conditions, on synthetic ARGB32 screens of 1080x1920 and
// 1440x3200 in the same run (both sides on one thread).
//   bench capture_pattern: <ratio>x vs OpenCV inRange + AND + findNonZero (target <= 1.5)
// ratio = engine time / OpenCV time, the worse of the two sizes.

#include <QImage>
#include <cstdio>
#include <vector>

#include "bench/capture/opencvsearch.h"
#include "bench/capture/screens.h"
#include "capture/screenapi.h"

int main()
{
    using namespace BenchScreens;
    opencvSingleThread();
    // Offsets of the 8 points from the first, and their colours.
    const int offsets[8][2] = {{0, 0}, {12, 0}, {-9, 7}, {20, 15}, {3, -11}, {-16, -4}, {8, 24}, {-5, 19}};
    double worst = 0;
    for (const QSize& size : sizes()) {
        QImage image = noise(size, 11);
        std::vector<quint32> colours;
        for (int i = 0; i < 8; ++i)
            colours.push_back(0xff000000u | ((0x30u + 25u * i) << 16) | ((0xe0u - 20u * i) << 8) | (0x40u + 16u * i));
        // The pattern at 30 places; the noise makes near misses everywhere.
        for (int k = 0; k < 30; ++k) {
            const int x = 40 + (k * 97) % (image.width() - 80);
            const int y = 40 + (k * 211) % (image.height() - 80);
            for (int i = 0; i < 8; ++i)
                reinterpret_cast<quint32*>(image.scanLine(y + offsets[i][1]))[x + offsets[i][0]] = colours[size_t(i)];
        }

        ScreenAPI::Conditions conditions;
        std::vector<CvCondition> cvConditions;
        const int tolerance = ScreenAPI::toleranceFromSimilarity(90);
        for (int i = 0; i < 8; ++i) {
            const quint32 c = colours[size_t(i)];
            const Color3B colour(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
            const Color3BMatch match(colour, Color3B(uint8_t(tolerance), uint8_t(tolerance), uint8_t(tolerance)));
            conditions.push_back({offsets[i][0], offsets[i][1], match});
            cvConditions.push_back({offsets[i][0], offsets[i][1],
                                    {match.minColor.r, match.minColor.g, match.minColor.b},
                                    {match.maxColor.r, match.maxColor.g, match.maxColor.b}});
        }
        ScreenAPI::mageRef = &image;
        const cv::Rect_<int> whole{0, 0, image.width(), image.height()};

        auto engine = [&] { return ScreenAPI::findColorsInternal(whole, conditions, 0x7000, 1 << 30); };
        auto opencv = [&] {
            return opencvPatternSearch(image.constBits(), image.width(), image.height(), int(image.bytesPerLine()),
                                       cvConditions);
        };
        const auto engineHits = engine();
        const auto cvHits = opencv();
        bool same = engineHits.size() == cvHits.size() && engineHits.size() >= 30;
        for (size_t i = 0; same && i < engineHits.size(); ++i)
            same = engineHits[i].x == cvHits[i].first && engineHits[i].y == cvHits[i].second;
        if (!same) {
            std::printf("bench capture_pattern: FAILED (engine %zu hits, OpenCV %zu hits, not the same)\n",
                        engineHits.size(), cvHits.size());
            return 1;
        }

        std::vector<double> engineTimes, cvTimes;
        for (int round = 0; round < 11; ++round) {
            double t = now();
            const size_t e = engine().size();
            engineTimes.push_back(now() - t);
            t = now();
            const size_t o = opencv().size();
            cvTimes.push_back(now() - t);
            if (e != o)
                return 1;
        }
        const double ratio = median(engineTimes) / median(cvTimes);
        std::fprintf(stderr, "  %dx%d: engine %.2f ms, OpenCV %.2f ms, %zu hits\n", size.width(), size.height(),
                     median(engineTimes) * 1e3, median(cvTimes) * 1e3, engineHits.size());
        worst = std::max(worst, ratio);
    }
    ScreenAPI::mageRef = nullptr;
    std::printf("bench capture_pattern: %.2fx vs OpenCV inRange + mask AND + findNonZero (target <= 1.5)\n", worst);
    return 0;
}
