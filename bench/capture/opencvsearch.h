#pragma once
// The OpenCV side of the pattern benchmark, behind plain types: OpenCV's
// own cv::Point_ must never meet the engine's in one file.

#include <cstdint>
#include <utility>
#include <vector>

struct CvCondition
{
    int dx;
    int dy;
    uint8_t low[3];   // red, green, blue
    uint8_t high[3];
};

// inRange per condition over the whole 32-bit picture (bytes blue, green,
// red, alpha), the masks ANDed at their offsets over the candidate window,
// findNonZero; hits (x, y) in row order.
std::vector<std::pair<int, int>> opencvPatternSearch(const uint8_t* bits, int width, int height, int bytesPerLine,
                                                     const std::vector<CvCondition>& conditions);
void opencvSingleThread();
