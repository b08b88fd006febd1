#pragma once
// Synthetic phone screens for the colour-search benchmarks.

#include <QImage>
#include <QRandomGenerator>
#include <QSize>
#include <chrono>
#include <vector>
#include <algorithm>

namespace BenchScreens {

inline const std::vector<QSize>& sizes()
{
    static const std::vector<QSize> s{QSize(1080, 1920), QSize(1440, 3200)};
    return s;
}

// ARGB32 noise with an even blue channel everywhere, so that any colour with
// an odd blue value is absent.
inline QImage noise(const QSize& size, quint32 seed)
{
    QImage image(size, QImage::Format_ARGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = 0xff000000u | (random.generate() & 0x00fffffeu);
    }
    return image;
}

inline double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace BenchScreens
