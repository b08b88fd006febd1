/*
 * Binarises a picture by a list of colour ranges. parseColorRanges turns the text list into a
 * fixed table of colour-and-tolerance entries. GetThresholdingImage then tests each 32-bit pixel
 * against the entries in order, writes white on the first match and black otherwise, and keeps the
 * pixel's alpha.
 */
#include "capture/thresholding.h"

#include <cstring>
#include <cstdlib>

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// Two characters of [begin, end) from offset as one byte; missing ones are 0.
uint8_t hexByte(const char* begin, const char* end, int offset)
{
    const char* p = begin + offset;
    const int high = p < end ? hexDigit(p[0]) : 0;
    const int low = p + 1 < end ? hexDigit(p[1]) : 0;
    return uint8_t(high * 16 + low);
}

bool isSeparator(char c)
{
    return c == ' ' || c == '|';
}

} // namespace

int parseColorRanges(const char* list, ColorRangeEntry* table)
{
    // The list is copied into a local buffer of 511 characters plus the terminator. A null list
    // parses as an empty one and gives zero entries.
    char buffer[512];
    std::strncpy(buffer, list ? list : "", sizeof buffer - 1);
    buffer[sizeof buffer - 1] = '\0';

    int count = 0;
    const char* p = buffer;
    while (*p) {
        while (*p && isSeparator(*p))
            ++p;
        if (!*p)
            break;
        const char* begin = p;
        while (*p && !isSeparator(*p))
            ++p;
        const char* end = p;
        // Reached on the 64th token, before it is stored, so table never receives more than 63
        // entries.
        if (count == kMaxColorRanges - 1)
            return -1;
        ColorRangeEntry entry{};
        entry.red = hexByte(begin, end, 0);
        entry.green = hexByte(begin, end, 2);
        entry.blue = hexByte(begin, end, 4);
        // Tolerances follow the dash; without one they stay 0 and only the exact colour matches.
        // With "FF0000-100000", red is 255 with tolerance 16, so a red of 240 still matches
        // (|240-255| = 15).
        const char* dash = static_cast<const char*>(std::memchr(begin, '-', size_t(end - begin)));
        if (dash) {
            entry.redTolerance = hexByte(dash + 1, end, 0);
            entry.greenTolerance = hexByte(dash + 1, end, 2);
            entry.blueTolerance = hexByte(dash + 1, end, 4);
        }
        table[count++] = entry;
    }
    return count;
}

void GetThresholdingImage(QImage& image, const char* colorList)
{
    if (image.isNull())
        return;
    ColorRangeEntry table[kMaxColorRanges];
    const int count = parseColorRanges(colorList, table);
    if (count < 0)
        return;
    // After conversion each scanline is a run of 0xAARRGGBB words, which the shifts below rely on.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const quint32 pixel = line[x];
            const int r = int((pixel >> 16) & 0xff);
            const int g = int((pixel >> 8) & 0xff);
            const int b = int(pixel & 0xff);
            bool match = false;
            for (int i = 0; i < count && !match; ++i) {
                const ColorRangeEntry& e = table[i];
                match = std::abs(r - e.red) <= e.redTolerance && std::abs(g - e.green) <= e.greenTolerance
                    && std::abs(b - e.blue) <= e.blueTolerance;
            }
            // Only the colour bits change, to all ones or all zeros; the original alpha byte is
            // kept.
            line[x] = (pixel & 0xff000000u) | (match ? 0x00ffffffu : 0u);
        }
    }
}
