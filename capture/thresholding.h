#pragma once
// The thresholding preview's binarisation: a picture turned white where a
// pixel matches one of the picked colours (within its per-channel
// tolerance) and black elsewhere.  Widget-free.

#include <QImage>
#include <cstdint>

// One colour of the list with its per-channel tolerance.
struct ColorRangeEntry
{
    uint8_t red, redTolerance, green, greenTolerance, blue, blueTolerance;
};

constexpr int kMaxColorRanges = 64;

// Reads tokens "RRGGBB" or "RRGGBB-rrggbb" separated by runs of blanks and
// "|" into table (room for kMaxColorRanges entries).  Returns the number of
// entries, or -1 when the list holds 64 tokens or more.  Characters that
// are no hexadecimal digits, and missing ones, count as 0.
int parseColorRanges(const char* list, ColorRangeEntry* table);

// Binarises image in place by the colour list (the caller passes a private
// copy).  A picture that is not 32-bit RGB or ARGB is converted to ARGB32
// first; alpha is kept.  A list of 64 or more tokens leaves the picture as
// it is; an empty list turns every pixel black.
void GetThresholdingImage(QImage& image, const char* colorList);
