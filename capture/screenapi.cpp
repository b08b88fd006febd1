/*
 * Parses colour-condition strings and scans a picture for every place where all the conditions
 * hold. string2c3bmatchoffset turns items such as "x|y|0xRRGGBB" into conditions: the first holds
 * an absolute position and the rest hold offsets from it. findColor and findColors pass those
 * conditions to findColorsInternal, which clips the rectangle, narrows it so every offset stays
 * inside, and walks the candidates in the order the priority bits choose. The per-thread statics
 * carry the picture, the mock mode with its transform, and the checkpoint callback, which a long
 * parse or scan calls so that a throw from it can abandon the work.
 */
#include "capture/screenapi.h"

#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <climits>
#include <cstdlib>

// Each thread starts with no picture and mock mode 0, so a search on a fresh thread returns no
// hits until a picture is set.
thread_local const QImage* ScreenAPI::mageRef = nullptr;
thread_local ScreenMockMode ScreenAPI::_mockMode = 0;
thread_local ScreenAPI::TransformFunc ScreenAPI::_transformFunc;
thread_local std::function<void()> ScreenAPI::_checkpoint;

namespace {

// The bounds are held as 64-bit values so that clampToInt32 can compare a 64-bit sum or difference
// against them without overflow.
constexpr int64_t kInt32Max = INT32_MAX;
constexpr int64_t kInt32Min = INT32_MIN;

int32_t clampToInt32(int64_t value)
{
    return int32_t(std::min(kInt32Max, std::max(kInt32Min, value)));
}

// One item is two signed decimals and a six-digit hex colour, joined by '|', optionally followed
// by "|similarity" or by "-0xRRGGBB" as an explicit tolerance.
const char kItemPattern[] =
    "(?:-?[0-9]+\\|){2}0x[a-f0-9A-F]{6}(?:(?:\\|[0-9]+)|(?:-0x[a-f0-9A-F]{6}))?";

const QRegularExpression& itemExpression()
{
    // The expression is compiled once, on first use, because it is a function-local static.
    static const QRegularExpression expression(QString::fromLatin1(kItemPattern));
    return expression;
}

const QRegularExpression& wholeExpression()
{
    // Anchored, so the whole text, with spaces already removed, must be a run of items, each
    // optionally followed by a comma; one stray character rejects the whole string.
    static const QRegularExpression expression(QRegularExpression::anchoredPattern(
        QStringLiteral("(?:") + QString::fromLatin1(kItemPattern) + QStringLiteral(",?)+")));
    return expression;
}

// The pieces between separators, as a line reader yields them: no empty
// piece after a trailing separator.
std::vector<std::string> splitBy(const std::string& text, char separator)
{
    // Example: "a||b" yields "a", "", "b", and an empty text yields no pieces at all, a case the
    // caller handles at the colour split.
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// A condition's range in the form the scan tests fastest: a channel value v
// lies in [min, min + span] when unsigned(v - min) <= span.
struct Range
{
    uint32_t rMin, rSpan, gMin, gSpan, bMin, bSpan;

    explicit Range(const Color3BMatch& m)
        : rMin(m.minColor.r), rSpan(uint32_t(m.maxColor.r) - m.minColor.r)
        , gMin(m.minColor.g), gSpan(uint32_t(m.maxColor.g) - m.minColor.g)
        , bMin(m.minColor.b), bSpan(uint32_t(m.maxColor.b) - m.minColor.b)
    {
    }

    // pixel: 0xAARRGGBB
    bool holds(uint32_t pixel) const
    {
        // Each channel is pulled out as an unsigned value, so a channel below min wraps to a huge
        // number and fails the test. With min 240 and span 15, v=10 gives 10-240, which wraps past
        // 15 and is rejected.
        return (((pixel >> 16) & 0xff) - rMin <= rSpan) && (((pixel >> 8) & 0xff) - gMin <= gSpan)
            && ((pixel & 0xff) - bMin <= bSpan);
    }
};

bool inputTransformOn()
{
    // Bit 1 of the mock mode applies the transform to the input rectangle and offsets; bit 2,
    // tested below, applies it to reported hits. Neither does anything without a transform set.
    return (ScreenAPI::_mockMode & 1) && ScreenAPI::_transformFunc;
}

bool outputTransformOn()
{
    return (ScreenAPI::_mockMode & 2) && ScreenAPI::_transformFunc;
}

// Further conditions tested, and colour items parsed, between two
// checkpoints.
constexpr int kConditionsPerCheckpoint = 4096;
constexpr int kItemsPerCheckpoint = 1024;
// Candidates scanned between two checkpoints (at the end of a row or column).
constexpr int64_t kCandidatesPerCheckpoint = 1 << 16;

void checkpoint()
{
    if (ScreenAPI::_checkpoint)
        ScreenAPI::_checkpoint();
}

void transform(cv::Rect_<int>* rect)
{
    // A copy: the transform may replace or remove itself while it runs.
    const ScreenAPI::TransformFunc f = ScreenAPI::_transformFunc;
    if (f)
        f(rect);
}

} // namespace

// Example: "  -42x" gives -42, and "99999999999" stops adding digits once the value passes
// INT32_MAX, then clamps to 2147483647.
int32_t saturatingAtoi(const char* text)
{
    if (!text)
        return 0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = false;
    if (*text == '-' || *text == '+') {
        negative = *text == '-';
        ++text;
    }
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // The check stops the accumulator from growing past about ten times INT32_MAX, so it never
        // overflows 64 bits however many digits follow; "-2147483648" still parses exactly.
        if (value <= kInt32Max)
            value = value * 10 + (*text - '0');
    }
    return clampToInt32(negative ? -value : value);
}

Color3BMatch::Color3BMatch(const Color3B& c, const Color3B& t)
{
    // The bounds are clamped to 0..255: colour 250 with tolerance 10 gives the range 240..255, not
    // 240..260.
    auto low = [](int v, int d) { return uint8_t(v - d > 0 ? v - d : 0); };
    auto high = [](int v, int d) { return uint8_t(v + d < 255 ? v + d : 255); };
    minColor = Color3B(low(c.r, t.r), low(c.g, t.g), low(c.b, t.b));
    maxColor = Color3B(high(c.r, t.r), high(c.g, t.g), high(c.b, t.b));
}

bool Color3BMatch::isMatch(const Color3B& c) const
{
    return minColor.r <= c.r && c.r <= maxColor.r && minColor.g <= c.g && c.g <= maxColor.g
        && minColor.b <= c.b && c.b <= maxColor.b;
}

uint32_t Pixel::createFromRGB888(uint32_t value)
{
    // Red and blue swap places and alpha is forced to 255: 0x112233 becomes 0xff332211, and
    // toColor3B then reads r=0x11, g=0x22, b=0x33.
    return (value & 0xff00u) | ((value & 0xffu) << 16) | ((value >> 16) & 0xffu) | 0xff000000u;
}

Color3B Pixel::toColor3B(uint32_t v)
{
    return Color3B(uint8_t(v & 0xff), uint8_t((v >> 8) & 0xff), uint8_t((v >> 16) & 0xff));
}

uint8_t ScreenAPI::toleranceFromSimilarity(int32_t fuzz)
{
    // (100 - fuzz) * 255 / 100.0, truncated, low eight bits: similarities
    // above 100 are not rejected (101 gives 254).  The product is a 32-bit
    // one and wraps as it does on the phone (unsigned here, so the wrap is
    // defined).
    const int32_t product = int32_t((uint32_t(100) - uint32_t(fuzz)) * 255u);
    // Example: similarity 90 gives 10*255=2550, then 25.5, truncated to a tolerance of 25 on each
    // channel.
    const int64_t truncated = int64_t(double(product) / 100.0);
    return uint8_t(uint64_t(truncated) & 0xff);
}

ScreenAPI::Conditions ScreenAPI::string2c3bmatchoffset(const std::string& colors, int fuzz)
{
    Conditions result;
    std::string compact;
    compact.reserve(colors.size());
    // Spaces are dropped before matching, so "10 | 20 | 0xff0000" parses like "10|20|0xff0000".
    for (char c : colors) {
        if (c != ' ')
            compact.push_back(c);
    }
    const QString text = QString::fromUtf8(compact.data(), int(std::min<size_t>(compact.size(), INT_MAX)));
    // A malformed string yields an empty list rather than a partial one.
    if (!wholeExpression().match(text).hasMatch())
        return result;

    int originX = 0;
    int originY = 0;
    bool first = true;
    int position = 0;
    for (int items = 1;; ++items) {
        if (items % kItemsPerCheckpoint == 0)
            checkpoint();
        const QRegularExpressionMatch item = itemExpression().match(text, position);
        // Items are matched one after another from the end of the previous match; the commas
        // between them are skipped by the unanchored search.
        if (!item.hasMatch() || item.capturedLength(0) == 0)
            break;
        position = item.capturedEnd(0);

        const std::vector<std::string> pieces = splitBy(item.captured(0).toStdString(), '|');
        if (pieces.size() < 3)
            continue;
        const int32_t x = saturatingAtoi(pieces[0].c_str());
        const int32_t y = saturatingAtoi(pieces[1].c_str());
        const std::vector<std::string> colourParts = splitBy(pieces[2], '-');
        // Splitting "0x00ff00-0x101010" on '-' gives the colour and the tolerance. strtoul with
        // base 16 accepts the 0x prefix.
        const std::string colourText = colourParts.empty() ? std::string("0") : colourParts[0];
        const std::string toleranceText = colourParts.size() > 1 ? colourParts[1] : std::string("0x0");
        const uint32_t colour = uint32_t(std::strtoul(colourText.c_str(), nullptr, 16));
        const uint32_t tolerance = uint32_t(std::strtoul(toleranceText.c_str(), nullptr, 16));
        const int32_t similarity = pieces.size() >= 4 ? saturatingAtoi(pieces[3].c_str()) : fuzz;

        Color3BMatchOffset condition;
        // The first item's offset is taken from an origin of zero, so its dx and dy are its
        // absolute position. Later items are relative to it: "10|20|..." then "12|25|..." gives
        // (10,20) and then (2,5).
        condition.dx = clampToInt32(int64_t(x) - originX);
        condition.dy = clampToInt32(int64_t(y) - originY);
        if (first) {
            originX = x;
            originY = y;
            first = false;
        }
        const Color3B c = Pixel::toColor3B(Pixel::createFromRGB888(colour));
        Color3B t;
        // A non-zero explicit tolerance takes precedence over the similarity; the similarity is
        // the item's own fourth field when present, otherwise fuzz.
        if (tolerance != 0) {
            t = Pixel::toColor3B(Pixel::createFromRGB888(tolerance));
        } else {
            const uint8_t d = toleranceFromSimilarity(similarity);
            t = Color3B(d, d, d);
        }
        condition.match = Color3BMatch(c, t);
        result.push_back(condition);
    }
    return result;
}

ScreenAPI::Points ScreenAPI::findColorsInternal(cv::Rect_<int> rect, const Conditions& conditions,
                                                ScreenSearchPriority priority, int max)
{
    // The input transform may move or resize the search rectangle before it is clipped to the
    // picture.
    if (inputTransformOn())
        transform(&rect);
    Points hits;
    if (conditions.empty() || !mageRef || mageRef->isNull())
        return hits;

    // Pixels are read from the scan lines of a 32-bit picture; any other
    // format is converted once, here.
    const QImage* image = mageRef;
    QImage converted;
    if (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32) {
        converted = image->convertToFormat(QImage::Format_ARGB32);
        image = &converted;
    }
    const int64_t W = image->width();
    const int64_t H = image->height();
    const uint32_t* bits = reinterpret_cast<const uint32_t*>(image->constBits());
    const int64_t stride = image->bytesPerLine() / 4;

    // The loop starts at index 1 because conditions[0] carries the absolute start, not an offset.
    // Starting from zero keeps the first point itself inside the window.
    int64_t maxDx = 0, minDx = 0, maxDy = 0, minDy = 0;
    for (size_t i = 1; i < conditions.size(); ++i) {
        maxDx = std::max<int64_t>(maxDx, conditions[i].dx);
        minDx = std::min<int64_t>(minDx, conditions[i].dx);
        maxDy = std::max<int64_t>(maxDy, conditions[i].dy);
        minDy = std::min<int64_t>(minDy, conditions[i].dy);
    }

    const int64_t x0 = std::max<int64_t>(rect.x, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(rect.x) + rect.width, W);
    const int64_t y0 = std::max<int64_t>(rect.y, 0);
    const int64_t y1 = std::min<int64_t>(int64_t(rect.y) + rect.height, H);
    if (x1 <= x0 || y1 <= y0)
        return hits;
    // Candidates are narrowed so that every offset lands inside the clipped rectangle. With x in
    // 0..100 and dx from -5 to 10, candidates run over 5..89, and x+dx stays within 0..99.
    const int64_t sx = std::min(x0 - minDx, x1);
    const int64_t ex = std::max(x1 - maxDx, x0);
    const int64_t sy = std::min(y0 - minDy, y1);
    const int64_t ey = std::max(y1 - maxDy, y0);
    if (ex - sx <= 0 || ey - sy <= 0)
        return hits;

    // A direction ascends only when its high bit is set and its low bit is clear; every other
    // combination scans that direction backwards. rowsOuter picks row-by-row order over
    // column-by-column.
    const bool columnsAscending = (priority & 0x1001) == 0x1000;
    const bool rowsAscending = (priority & 0x2010) == 0x2000;
    const bool rowsOuter = (priority & 0x4100) == 0x4000;

    const Range firstRange(conditions[0].match);
    std::vector<Range> further;
    further.reserve(conditions.size() - 1);
    for (size_t i = 1; i < conditions.size(); ++i)
        further.emplace_back(conditions[i].match);

    auto pixelAt = [&](int64_t x, int64_t y) -> uint32_t {
        // Only transformed offsets can leave the picture, and they read kOutsidePixel there
        // instead of memory outside the picture.
        if (x < 0 || y < 0 || x >= W || y >= H)
            return kOutsidePixel;
        return bits[y * stride + x];
    };

    // Called where the first condition holds; true when the scan must stop.
    int untilCheckpoint = kConditionsPerCheckpoint;
    auto candidate = [&](int64_t x, int64_t y) -> bool {
        bool all = true;
        for (size_t i = 0; i < further.size(); ++i) {
            if (--untilCheckpoint == 0) {
                untilCheckpoint = kConditionsPerCheckpoint;
                checkpoint();
            }
            // Index i+1 is used because further[i] was built from conditions[i+1].
            int64_t dx = conditions[i + 1].dx;
            int64_t dy = conditions[i + 1].dy;
            uint32_t pixel;
            if (inputTransformOn()) {
                cv::Rect_<int> offset{int(dx), int(dy), 0, 0};
                transform(&offset);
                pixel = pixelAt(x + offset.x, y + offset.y);
            } else {
                // The candidate window keeps every stored offset inside.
                pixel = bits[(y + dy) * stride + (x + dx)];
            }
            if (!further[i].holds(pixel)) {
                all = false;
                break;
            }
        }
        if (all) {
            cv::Point_<int> hit{int(x), int(y)};
            // Only the reported point is transformed; the scan itself kept going in picture
            // coordinates.
            if (outputTransformOn()) {
                cv::Rect_<int> r{hit.x, hit.y, 0, 0};
                transform(&r);
                hit = {r.x, r.y};
            }
            hits.push_back(hit);
        }
        // Returning true ends the whole scan once max hits are collected, so findColor, with max
        // 1, stops at the first full match.
        return int64_t(hits.size()) >= max;
    };

    const int64_t columns = ex - sx;
    const int64_t rows = ey - sy;
    int64_t scanned = 0;
    // The checkpoint runs only between lines, after at least 65536 candidates have passed, so a
    // throw from it never interrupts a line halfway.
    auto lineDone = [&](int64_t length) {
        scanned += length;
        if (scanned >= kCandidatesPerCheckpoint) {
            scanned = 0;
            checkpoint();
        }
    };
    if (rowsOuter) {
        for (int64_t iy = 0; iy < rows; ++iy, lineDone(columns)) {
            const int64_t y = rowsAscending ? sy + iy : ey - 1 - iy;
            // Row-major order reads one scan line, which keeps memory access sequential; the
            // column-major branch below has to stride through rows.
            const uint32_t* line = bits + y * stride;
            if (columnsAscending) {
                for (int64_t x = sx; x < ex; ++x) {
                    if (firstRange.holds(line[x]) && candidate(x, y))
                        return hits;
                }
            } else {
                for (int64_t x = ex - 1; x >= sx; --x) {
                    if (firstRange.holds(line[x]) && candidate(x, y))
                        return hits;
                }
            }
        }
    } else {
        for (int64_t ix = 0; ix < columns; ++ix, lineDone(rows)) {
            const int64_t x = columnsAscending ? sx + ix : ex - 1 - ix;
            for (int64_t iy = 0; iy < rows; ++iy) {
                const int64_t y = rowsAscending ? sy + iy : ey - 1 - iy;
                if (firstRange.holds(bits[y * stride + x]) && candidate(x, y))
                    return hits;
            }
        }
    }
    return hits;
}

ScreenAPI::Points ScreenAPI::findColor(const cv::Rect_<int>& rect, const std::string& colors, int fuzz,
                                       ScreenSearchPriority priority)
{
    return findColorsInternal(rect, string2c3bmatchoffset(colors, fuzz), priority, 1);
}

ScreenAPI::Points ScreenAPI::findColor(const cv::Rect_<int>& rect, const Conditions& conditions,
                                       ScreenSearchPriority priority)
{
    return findColorsInternal(rect, conditions, priority, 1);
}

ScreenAPI::Points ScreenAPI::findColors(const cv::Rect_<int>& rect, const std::string& colors, int fuzz,
                                        ScreenSearchPriority priority, int max)
{
    return findColorsInternal(rect, string2c3bmatchoffset(colors, fuzz), priority, max);
}

ScreenAPI::Points ScreenAPI::findColors(const cv::Rect_<int>& rect, const Conditions& conditions,
                                        ScreenSearchPriority priority, int max)
{
    return findColorsInternal(rect, conditions, priority, max);
}

void ScreenAPI::reset()
{
    // Clears only the mock mode and transform; the picture and the checkpoint callback stay set
    // for the thread.
    _mockMode = 0;
    _transformFunc = nullptr;
}
