/*
 * Finds every pixel position where a list of colour conditions all hold at once, each condition
 * tested at its own offset from that position, using OpenCV masks. The first condition is tested
 * at the position itself, and its offset is ignored. The other conditions' offsets bound a window
 * of positions whose every offset stays inside the image. Each condition's mask is cut to that
 * window, shifted by the condition's offset, and ANDed into one result. The non-zero points of
 * that result are then mapped back to image coordinates.
 */
#include "bench/capture/opencvsearch.h"

#include <algorithm>
#include <opencv2/core.hpp>

void opencvSingleThread()
{
    // Limits OpenCV's internal parallel loops to one thread for every call that follows in the
    // process.
    cv::setNumThreads(1);
}

std::vector<std::pair<int, int>> opencvPatternSearch(const uint8_t* bits, int width, int height, int bytesPerLine,
                                                     const std::vector<CvCondition>& conditions)
{
    std::vector<std::pair<int, int>> hits;
    if (conditions.empty())
        return hits;
    const cv::Mat image(height, width, CV_8UC4, const_cast<uint8_t*>(bits), size_t(bytesPerLine));
    int maxDx = 0, minDx = 0, maxDy = 0, minDy = 0;
    for (size_t i = 1; i < conditions.size(); ++i) {
        maxDx = std::max(maxDx, conditions[i].dx);
        minDx = std::min(minDx, conditions[i].dx);
        maxDy = std::max(maxDy, conditions[i].dy);
        minDy = std::min(minDy, conditions[i].dy);
    }
    // Offsets dx of -2 and 3 on a width of 100 give positions 2 up to 97 exclusive, so x-2 and x+3
    // both stay within 0 to 99; an empty window returns no hits.
    const int sx = -minDx, ex = width - maxDx, sy = -minDy, ey = height - maxDy;
    if (ex <= sx || ey <= sy)
        return hits;

    cv::Mat accumulated;
    for (size_t i = 0; i < conditions.size(); ++i) {
        const CvCondition& c = conditions[i];
        cv::Mat mask;
        // The image's bytes are blue, green, red, alpha, so the bounds are reversed from the
        // condition's red, green, blue order and alpha accepts any value.
        cv::inRange(image, cv::Scalar(c.low[2], c.low[1], c.low[0], 0), cv::Scalar(c.high[2], c.high[1], c.high[0], 255),
                    mask);
        const int dx = i == 0 ? 0 : c.dx;
        const int dy = i == 0 ? 0 : c.dy;
        const cv::Mat shifted = mask(cv::Range(sy + dy, ey + dy), cv::Range(sx + dx, ex + dx));
        if (i == 0)
            accumulated = shifted.clone();
        else
            cv::bitwise_and(accumulated, shifted, accumulated);
    }
    cv::Mat found;
    cv::findNonZero(accumulated, found);
    for (int i = 0; i < found.rows; ++i) {
        const cv::Point p = found.at<cv::Point>(i);
        hits.emplace_back(p.x + sx, p.y + sy);
    }
    return hits;
}
