#pragma once
// The colour search behind screen.findColor and screen.findColors: finds the
// positions of a picture at which a list of colour conditions holds, the
// first condition at the position itself and every further one at a fixed
// offset from it.  Widget-free; runs in the thread of the Lua call that asks.
// Its statics belong to that thread: each code test runs on a thread of its
// own, so a test left to end by itself never shares them with the next.

#include <QImage>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Plain value types with the field names generated code and the Lua side
// use; no image-processing library stands behind them.  Aggregates on
// purpose: they emit no symbols of their own.
namespace cv {
template <typename T>
struct Point_
{
    T x;
    T y;
};
template <typename T>
struct Rect_
{
    T x;
    T y;
    T width;
    T height;
};
} // namespace cv

struct Color3B
{
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    Color3B() = default;
    Color3B(uint8_t red, uint8_t green, uint8_t blue) : r(red), g(green), b(blue) {}
    bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Color3B& o) const { return !(*this == o); }
};

// A per-channel range, both bounds included.
struct Color3BMatch
{
    Color3B minColor;
    Color3B maxColor;

    Color3BMatch() = default;
    // colour c, tolerance t per channel; the bounds are clamped to 0..255.
    Color3BMatch(const Color3B& c, const Color3B& t);
    bool isMatch(const Color3B& c) const;
    bool operator==(const Color3BMatch& o) const { return minColor == o.minColor && maxColor == o.maxColor; }
};

// One condition of a search.  The first element of a list carries the
// absolute position of the first point; every further one its offset from
// that point.
struct Color3BMatchOffset
{
    int32_t dx = 0;
    int32_t dy = 0;
    Color3BMatch match;
};

using ScreenSearchPriority = int32_t;
using ScreenMockMode = int32_t;

class Pixel
{
public:
    // 0xRRGGBB -> bytes red, green, blue, 255 from the least significant.
    static uint32_t createFromRGB888(uint32_t value);
    // The Color3B of such a value's three low bytes.
    static Color3B toColor3B(uint32_t rgbaLowFirst);
};

class ScreenAPI
{
public:
    using Conditions = std::vector<Color3BMatchOffset>;
    using Points = std::vector<cv::Point_<int>>;
    using TransformFunc = std::function<void(cv::Rect_<int>*)>;

    static Conditions string2c3bmatchoffset(const std::string& colors, int fuzz);
    // The per-channel tolerance of a similarity in percent (100 exact, 0 any).
    static uint8_t toleranceFromSimilarity(int32_t fuzz);

    static Points findColorsInternal(cv::Rect_<int> rect, const Conditions& conditions,
                                     ScreenSearchPriority priority, int max);
    static Points findColor(const cv::Rect_<int>& rect, const std::string& colors, int fuzz,
                            ScreenSearchPriority priority);
    static Points findColor(const cv::Rect_<int>& rect, const Conditions& conditions,
                            ScreenSearchPriority priority);
    static Points findColors(const cv::Rect_<int>& rect, const std::string& colors, int fuzz,
                             ScreenSearchPriority priority, int max);
    static Points findColors(const cv::Rect_<int>& rect, const Conditions& conditions,
                             ScreenSearchPriority priority, int max);
    static void reset();

    // The picture the next search reads; not owned.  Any format: pictures
    // that are not 32-bit RGB or ARGB are converted once per search.
    static thread_local const QImage* mageRef;
    static thread_local ScreenMockMode _mockMode;
    static thread_local TransformFunc _transformFunc;
    // Called between the rows (or columns) of a scan, every few thousand
    // further conditions tested and every thousand colour items parsed; it
    // may throw to abandon the search (the Lua side raises its stop there).
    // Not touched by reset.
    static thread_local std::function<void()> _checkpoint;

    // What a read outside the picture yields (QImage::pixel's answer there).
    static constexpr uint32_t kOutsidePixel = 12345;
};

// Saturating decimal parse as atoi reads (leading blanks, sign, digits;
// stops at the first other character), clamped to the 32-bit range.
int32_t saturatingAtoi(const char* text);
