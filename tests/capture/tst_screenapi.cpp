// The colour search: the colour-string grammar, tolerances, and the scan
// against a naive pixel-by-pixel reference (QImage::pixel, one candidate at a
// time) over priorities, max, clipping, offsets and the mock transforms.

#include "tests/common/testmain.h"

#include <QColor>
#include <QRandomGenerator>
#include <climits>

#include "capture/screenapi.h"

using Points = ScreenAPI::Points;
using Conditions = ScreenAPI::Conditions;

// Registers Points with the meta-type system, so a value of it can be held in a QVariant.
Q_DECLARE_METATYPE(Points)

namespace {

cv::Rect_<int> rect(int x, int y, int w, int h)
{
    // Brace-initialises the rectangle in the order x, y, width, height.
    return {x, y, w, h};
}

QString show(const Points& points)
{
    // Formats each point as (x,y), separated by spaces. No points give an empty string, which the
    // data rows use for no hit.
    QStringList parts;
    for (const auto& p : points)
        parts << QStringLiteral("(%1,%2)").arg(p.x).arg(p.y);
    return parts.join(QLatin1Char(' '));
}

// The search as described pixel by pixel, written independently of the
// engine's scan-line loops.
Points naiveSearch(const QImage& image, cv::Rect_<int> r, const Conditions& conditions, int priority, int max)
{
    // A mock bit counts only while a transform is set. The function pointer is read again on every
    // call, so a transform that clears itself stops being applied.
    const auto transformOn = [](int bit) { return (ScreenAPI::_mockMode & bit) && ScreenAPI::_transformFunc; };
    // Bit 1 transforms the search rectangle before it is clipped to the picture.
    if (transformOn(1))
        ScreenAPI::_transformFunc(&r);
    Points hits;
    if (conditions.empty())
        return hits;
    // Only the conditions after the first limit the candidates, so the first condition's own dx
    // and dy are ignored. Starting the bounds at 0 keeps the candidate pixel itself inside the
    // picture.
    qint64 maxDx = 0, minDx = 0, maxDy = 0, minDy = 0;
    for (size_t i = 1; i < conditions.size(); ++i) {
        maxDx = qMax<qint64>(maxDx, conditions[i].dx);
        minDx = qMin<qint64>(minDx, conditions[i].dx);
        maxDy = qMax<qint64>(maxDy, conditions[i].dy);
        minDy = qMin<qint64>(minDy, conditions[i].dy);
    }
    // Bounds are 64-bit so that x + width cannot overflow. For x = INT_MAX - 1 and width = INT_MAX
    // the end is clipped to the picture width, which lies below x, so the search returns nothing.
    const qint64 x0 = qMax<qint64>(r.x, 0), x1 = qMin<qint64>(qint64(r.x) + r.width, image.width());
    const qint64 y0 = qMax<qint64>(r.y, 0), y1 = qMin<qint64>(qint64(r.y) + r.height, image.height());
    if (x1 <= x0 || y1 <= y0)
        return hits;
    // The window shrinks by the most negative offset on the left and by the largest positive
    // offset on the right, clamped into [x0, x1]. For example, a 10-wide picture with dx = 3
    // leaves candidates 0 to 6.
    const qint64 sx = qMin(x0 + qAbs(minDx), x1), ex = qMax(x1 - maxDx, x0);
    const qint64 sy = qMin(y0 + qAbs(minDy), y1), ey = qMax(y1 - maxDy, y0);
    if (ex - sx < 0 || ey - sy < 0)
        return hits;

    QVector<qint64> columns, rows;
    for (qint64 x = sx; x < ex; ++x)
        columns << x;
    for (qint64 y = sy; y < ey; ++y)
        rows << y;
    // Columns ascend only when 0x1000 is set and 0x1 is clear; rows ascend only when 0x2000 is set
    // and 0x10 is clear; otherwise they run backwards. For example, 0x7000 ascends in both.
    if ((priority & 0x1001) != 0x1000)
        std::reverse(columns.begin(), columns.end());
    if ((priority & 0x2010) != 0x2000)
        std::reverse(rows.begin(), rows.end());
    QVector<QPoint> order;
    // Rows form the outer loop only when 0x4000 is set and 0x100 is clear; otherwise each column
    // is scanned fully before the next. So 0x4100 goes column by column from the right, each from
    // the bottom.
    if ((priority & 0x4100) == 0x4000) {
        for (qint64 y : rows)
            for (qint64 x : columns)
                order << QPoint(int(x), int(y));
    } else {
        for (qint64 x : columns)
            for (qint64 y : rows)
                order << QPoint(int(x), int(y));
    }

    // Positions outside the picture, which transformed offsets can reach, read a fixed colour
    // instead of a pixel.
    auto colourAt = [&](qint64 x, qint64 y) {
        const QRgb v = image.rect().contains(int(x), int(y)) ? image.pixel(int(x), int(y)) : 12345;
        const QColor c(v);
        return Color3B(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
    };
    for (const QPoint& candidate : order) {
        // Candidates failing the first condition are skipped before the max check below.
        if (!conditions[0].match.isMatch(colourAt(candidate.x(), candidate.y())))
            continue;
        bool all = true;
        for (size_t i = 1; i < conditions.size() && all; ++i) {
            // Each offset reaches the transform as a zero-size rectangle, the shape the mock
            // transforms look for.
            cv::Rect_<int> offset{conditions[i].dx, conditions[i].dy, 0, 0};
            if (transformOn(1))
                ScreenAPI::_transformFunc(&offset);
            // Candidate plus offset is summed in 64 bits, so an offset of INT_MIN does not wrap.
            all = conditions[i].match.isMatch(colourAt(candidate.x() + qint64(offset.x), candidate.y() + qint64(offset.y)));
        }
        if (all) {
            cv::Rect_<int> hit{candidate.x(), candidate.y(), 0, 0};
            // Bit 2 transforms each hit, again passed as a zero-size rectangle.
            if (transformOn(2))
                ScreenAPI::_transformFunc(&hit);
            hits.push_back({hit.x, hit.y});
        }
        // The limit is checked after every candidate that passed the first condition, hit or not,
        // so max 0 stops at the first such candidate.
        if (qint64(hits.size()) >= max)
            break;
    }
    return hits;
}

// The two reds differ by at most 10 per channel, so a condition with tolerance 10 matches either
// of them.
const QRgb kPalette[] = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(200, 30, 30), qRgb(205, 40, 20), qRgb(128, 128, 128)};

// A small noisy picture of few colours, so that conditions hold often.
QImage randomPicture(QRandomGenerator& random, int w, int h, QImage::Format format)
{
    // The picture is painted in ARGB32 and then converted, so the same palette is searched in
    // whichever format is requested.
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, kPalette[random.bounded(5)]);
    return image.convertToFormat(format);
}

QImage picture(int w, int h, QRgb fill = qRgb(10, 10, 10))
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(fill);
    return image;
}

Color3BMatchOffset condition(int dx, int dy, QRgb colour, int tolerance)
{
    const Color3B c(uint8_t(qRed(colour)), uint8_t(qGreen(colour)), uint8_t(qBlue(colour)));
    const uint8_t t = uint8_t(tolerance);
    // Gives all three channels the same tolerance around the colour.
    return {dx, dy, Color3BMatch(c, Color3B(t, t, t))};
}

struct MockGuard
{
    // Restores the static mock and picture state even when a failing QCOMPARE returns early from
    // the test.
    ~MockGuard()
    {
        ScreenAPI::reset();
        ScreenAPI::mageRef = nullptr;
    }
};

} // namespace

class tst_ScreenAPI : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function, so static state set by one test does not reach the next.
    void cleanup();

    void tolerance_data();
    void tolerance();
    void parse_data();
    void parse();
    void createFromRGB888();

    void search_data();
    void search();
    void searchAgainstNaiveReference();
    void mockTransforms_data();
    void mockTransforms();
    void transformMayRemoveItself();
    void anyPictureFormat();
};

void tst_ScreenAPI::cleanup()
{
    ScreenAPI::reset();
    ScreenAPI::mageRef = nullptr;
}

void tst_ScreenAPI::tolerance_data()
{
    QTest::addColumn<int>("similarity");
    QTest::addColumn<int>("tolerance");
    // The product (100 - similarity) * 255 is a 32-bit one and wraps beyond
    // +-8421504: 8421604 is the last similarity above 100 without a wrap.
    const QList<QPair<int, int>> rows = {{100, 0},       {99, 2},       {95, 12},       {90, 25},
                                         {80, 51},       {50, 127},     {0, 255},       {101, 254},
                                         {150, 129},     {200, 1},      {-1, 1},        {8421604, 237},
                                         {8421605, 19},  {-8421404, 19}, {-8421405, 237}, {INT_MAX, 238},
                                         {INT_MIN, 235}};
    // The expected values fit (100 - similarity) * 255 / 100, truncated toward zero and cut to 8
    // bits. For example, 90 gives 2550 / 100 = 25, 101 gives -2, read as 254, and -1 gives 257,
    // read as 1.
    for (const auto& row : rows)
        QTest::addRow("%d", row.first) << row.first << row.second;
}

void tst_ScreenAPI::tolerance()
{
    QFETCH(int, similarity);
    QFETCH(int, tolerance);
    QCOMPARE(int(ScreenAPI::toleranceFromSimilarity(similarity)), tolerance);
}

void tst_ScreenAPI::parse_data()
{
    QTest::addColumn<QString>("colors");
    QTest::addColumn<int>("fuzz");
    // Each condition "dx,dy,rmin-rmax,gmin-gmax,bmin-bmax"; empty: no condition.
    QTest::addColumn<QStringList>("expected");

    // Similarity 100 gives tolerance 0, so each channel range holds a single value.
    QTest::newRow("one item, exact") << "10|20|0xFF0000" << 100 << QStringList{"10,20,255-255,0-0,0-0"};
    // Later items are stored relative to the first: (2, 3) minus (5, 5) is (-3, -2).
    QTest::newRow("first keeps its position, the rest are offsets")
        << "5|5|0x101010,2|3|0xFFFFFF" << 100 << QStringList{"5,5,16-16,16-16,16-16", "-3,-2,255-255,255-255,255-255"};
    // A colour after '-' is a per-channel tolerance, so 0x80 plus or minus 0x10 gives 112 to 144.
    QTest::newRow("tolerance colour") << "0|0|0x808080-0x101010" << 100 << QStringList{"0,0,112-144,112-144,112-144"};
    QTest::newRow("per-channel tolerance, red first") << "0|0|0x808080-0x010203" << 100
                                                      << QStringList{"0,0,127-129,126-130,125-131"};
    // Similarity 90 means tolerance 25, so 128 plus or minus 25 gives 103 to 153.
    QTest::newRow("zero tolerance colour uses the similarity") << "0|0|0x808080-0x000000" << 90
                                                               << QStringList{"0,0,103-153,103-153,103-153"};
    // Similarity 101 gives tolerance 254, and the range is clamped to 0 to 255.
    QTest::newRow("own similarity above 100") << "0|0|0x808080|101" << 100 << QStringList{"0,0,0-255,0-255,0-255"};
    QTest::newRow("own similarity beats the default") << "0|0|0x808080|100" << 50 << QStringList{"0,0,128-128,128-128,128-128"};
    QTest::newRow("default similarity") << "0|0|0xFF0000" << 95 << QStringList{"0,0,243-255,0-12,0-12"};
    QTest::newRow("blanks are ignored") << " 0 | 0 | 0x808080 " << 100 << QStringList{"0,0,128-128,128-128,128-128"};
    // Blanks are skipped but a tab is not. Any bad item empties the whole result.
    QTest::newRow("a tab makes it invalid") << "0|0|\t0x808080" << 100 << QStringList{};
    QTest::newRow("one bad item spoils all") << "0|0|0x808080,1|1|0x80808" << 100 << QStringList{};
    QTest::newRow("upper-case X is no prefix") << "0|0|0X808080" << 100 << QStringList{};
    QTest::newRow("empty") << "" << 100 << QStringList{};
    QTest::newRow("trailing comma") << "1|2|0xabcdef," << 100 << QStringList{"1,2,171-171,205-205,239-239"};
    // The '-3' is read as the next item's x, not as a tolerance, and is stored as (-3 - 1, -4 - 2)
    // = (-4, -6).
    QTest::newRow("a negative position after an item without comma") << "1|2|0x000000-3|-4|0xffffff" << 100
                                                                      << QStringList{"1,2,0-0,0-0,0-0", "-4,-6,255-255,255-255,255-255"};
    // A hex colour takes exactly six digits, so the '3' starts the next item, stored as (3 - 1, 4
    // - 2).
    QTest::newRow("items joined without a comma") << "1|2|0x0000003|4|0xffffff" << 100
                                                  << QStringList{"1,2,0-0,0-0,0-0", "2,2,255-255,255-255,255-255"};
    // '|123' is an own similarity. -23 * 255 / 100 = -58, read as tolerance 198, so the minimum is
    // 255 - 198 = 57, and no second condition is produced.
    QTest::newRow("digits after an own similarity belong to it") << "0|0|0xffffff|123|4|0x000000" << 100
                                                                 << QStringList{"0,0,57-255,57-255,57-255"};
    QTest::newRow("negative positions") << "-5|-6|0x000000,-7|-2|0x000000" << 100
                                        << QStringList{"-5,-6,0-0,0-0,0-0", "-2,4,0-0,0-0,0-0"};
    // Positions beyond int clamp to INT_MAX and INT_MIN, and the second item's relative x stays at
    // INT_MIN instead of wrapping.
    QTest::newRow("huge positions saturate") << "99999999999|0|0x000000,-99999999999|0|0x000000" << 100
                                             << QStringList{"2147483647,0,0-0,0-0,0-0", "-2147483648,0,0-0,0-0,0-0"};
    // The similarity clamps to INT_MAX, whose tolerance is 238 as in the tolerance table.
    QTest::newRow("huge own similarity saturates, its tolerance wraps") << "0|0|0x000000|99999999999" << 100
                                                                        << QStringList{"0,0,0-238,0-238,0-238"};
}

void tst_ScreenAPI::parse()
{
    QFETCH(QString, colors);
    QFETCH(int, fuzz);
    QFETCH(QStringList, expected);
    QStringList got;
    for (const Color3BMatchOffset& c : ScreenAPI::string2c3bmatchoffset(colors.toStdString(), fuzz)) {
        got << QStringLiteral("%1,%2,%3-%4,%5-%6,%7-%8")
                   .arg(c.dx)
                   .arg(c.dy)
                   .arg(c.match.minColor.r)
                   .arg(c.match.maxColor.r)
                   .arg(c.match.minColor.g)
                   .arg(c.match.maxColor.g)
                   .arg(c.match.minColor.b)
                   .arg(c.match.maxColor.b);
    }
    QCOMPARE(got, expected);
}

void tst_ScreenAPI::createFromRGB888()
{
    // The packed pixel holds the first colour byte lowest and full alpha highest; toColor3B reads
    // the bytes back in their original order.
    QCOMPARE(Pixel::createFromRGB888(0x123456u), 0xff563412u);
    const Color3B c = Pixel::toColor3B(Pixel::createFromRGB888(0x123456u));
    QCOMPARE(c, Color3B(0x12, 0x34, 0x56));
}

void tst_ScreenAPI::search_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QString>("colors");
    QTest::addColumn<int>("fuzz");
    QTest::addColumn<QVector<int>>("area");
    QTest::addColumn<int>("priority");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("expected");

    // The fill (10, 10, 10) that picture() uses matches none of the searched colours.
    QImage red = picture(20, 20);
    red.setPixel(5, 7, qRgb(255, 0, 0));
    // Candidates cover the whole picture even though the item names (10, 20).
    QTest::newRow("the first item's own position does not matter")
        << red << "10|20|0xFF0000" << 100 << QVector<int>{0, 0, 20, 20} << 0x7000 << 99 << "(5,7)";

    QImage pairs = picture(10, 3, qRgb(255, 255, 255));
    pairs.setPixel(2, 1, qRgb(0, 0, 0));  // white 3 to the right: a hit
    pairs.setPixel(8, 1, qRgb(0, 0, 0));  // in the last 3 columns: never a candidate
    QTest::newRow("offset shrinks the candidate window")
        << pairs << "0|0|0x000000,3|0|0xFFFFFF" << 100 << QVector<int>{0, 0, 10, 3} << 0x7000 << 99 << "(2,1)";
    // The second item lies 3 to the left of the first, so candidates start at column 3. White (5,
    // 1) matches because black sits at (2, 1).
    QTest::newRow("negative offsets")
        << pairs << "3|1|0xFFFFFF,0|1|0x000000" << 100 << QVector<int>{0, 0, 10, 3} << 0x7000 << 99 << "(5,1)";

    QImage two = picture(10, 10);
    two.setPixel(2, 4, qRgb(0, 255, 0));
    two.setPixel(7, 4, qRgb(0, 255, 0));
    two.setPixel(7, 8, qRgb(0, 255, 0));
    const QString green = QStringLiteral("0|0|0x00ff00");
    QTest::newRow("default: rows from the top, each from the left")
        << two << green << 100 << QVector<int>{0, 0, 10, 10} << 0x7000 << 99 << "(2,4) (7,4) (7,8)";
    // 0x7001 reverses the columns (0x1 is set), keeps rows ascending, and keeps rows as the outer
    // loop.
    QTest::newRow("right, up, horizontal") << two << green << 100 << QVector<int>{0, 0, 10, 10} << (0x1001 + 0x2000 + 0x4000)
                                           << 99 << "(7,4) (2,4) (7,8)";
    QTest::newRow("vertical alone: columns from the right, each from the bottom")
        << two << green << 100 << QVector<int>{0, 0, 10, 10} << 0x4100 << 99 << "(7,8) (7,4) (2,4)";
    // 0x1000 keeps columns ascending but reverses rows (0x2000 is clear), with columns as the
    // outer loop: column 2 first, then column 7 from the bottom.
    QTest::newRow("left alone: columns ascending, rows descending")
        << two << green << 100 << QVector<int>{0, 0, 10, 10} << 0x1000 << 99 << "(2,4) (7,8) (7,4)";
    QTest::newRow("max 1 stops at the first hit") << two << green << 100 << QVector<int>{0, 0, 10, 10} << 0x7000 << 1 << "(2,4)";
    QTest::newRow("max 2") << two << green << 100 << QVector<int>{0, 0, 10, 10} << 0x7000 << 2 << "(2,4) (7,4)";
    // Clipping leaves (0, 0) to (5, 5), which holds only (2, 4).
    QTest::newRow("negative origin clipped at 0") << two << green << 100 << QVector<int>{-5, -5, 10, 10} << 0x7000 << 99 << "(2,4)";
    QTest::newRow("rectangle past the picture clipped")
        << two << green << 100 << QVector<int>{5, 3, 100, 100} << 0x7000 << 99 << "(7,4) (7,8)";
    QTest::newRow("rectangle beside the picture") << two << green << 100 << QVector<int>{10, 0, 5, 5} << 0x7000 << 99 << "";
    // With x = 9 and width -5 the area ends at 4, before it starts, so it is empty.
    QTest::newRow("negative width") << two << green << 100 << QVector<int>{9, 0, -5, 10} << 0x7000 << 99 << "";
    QTest::newRow("huge rectangle does not overflow")
        << two << green << 100 << QVector<int>{INT_MAX - 1, INT_MAX - 1, INT_MAX, INT_MAX} << 0x7000 << 99 << "";
    QTest::newRow("huge width from the origin")
        << two << green << 100 << QVector<int>{0, 0, INT_MAX, INT_MAX} << 0x7000 << 99 << "(2,4) (7,4) (7,8)";
    // A 20-pixel offset leaves no candidate column in a 10-wide picture.
    QTest::newRow("offsets wider than the rectangle")
        << two << "0|0|0x00ff00,20|0|0x00ff00" << 100 << QVector<int>{0, 0, 10, 10} << 0x7000 << 99 << "";

    // max 0: the scan stops at the first candidate whose first condition
    // holds, a hit or not.
    QImage stop = picture(10, 1);
    stop.setPixel(1, 0, qRgb(255, 0, 0));
    stop.setPixel(5, 0, qRgb(255, 0, 0));
    stop.setPixel(6, 0, qRgb(0, 0, 255));
    // Red sits at 1 and 5 and blue at 6, and the item wants blue right of red. Scanning upwards,
    // red x = 1 comes first, its neighbour is not blue, and max 0 ends the scan with nothing.
    QTest::newRow("max 0, first candidate no hit")
        << stop << "0|0|0xff0000,1|0|0x0000ff" << 100 << QVector<int>{0, 0, 10, 1} << 0x7000 << 0 << "";
    // 0x7001 scans columns from the right, so red x = 5 comes first; it has blue at 6, and that
    // hit is kept.
    QTest::newRow("max 0, first candidate a hit")
        << stop << "0|0|0xff0000,1|0|0x0000ff" << 100 << QVector<int>{0, 0, 10, 1} << (0x1001 + 0x6000) << 0 << "(5,0)";

    QImage shades = picture(4, 1);
    shades.setPixel(0, 0, qRgb(100, 100, 100));
    shades.setPixel(1, 0, qRgb(125, 125, 125));
    shades.setPixel(2, 0, qRgb(75, 75, 125));
    shades.setPixel(3, 0, qRgb(100, 126, 100));
    // Around 100, fuzz 90 (tolerance 25) accepts 125 and 75 but not 126.
    QTest::newRow("fuzz 100 is exact") << shades << "0|0|0x646464" << 100 << QVector<int>{0, 0, 4, 1} << 0x7000 << 99 << "(0,0)";
    QTest::newRow("fuzz 90: within 25 on every channel")
        << shades << "0|0|0x646464" << 90 << QVector<int>{0, 0, 4, 1} << 0x7000 << 99 << "(0,0) (1,0) (2,0)";
}

void tst_ScreenAPI::search()
{
    QFETCH(QImage, image);
    QFETCH(QString, colors);
    QFETCH(int, fuzz);
    QFETCH(QVector<int>, area);
    QFETCH(int, priority);
    QFETCH(int, max);
    QFETCH(QString, expected);
    // The search reads the picture through this static pointer, and cleanup() clears it after the
    // test.
    ScreenAPI::mageRef = &image;
    const cv::Rect_<int> r = rect(area[0], area[1], area[2], area[3]);
    const Points got = ScreenAPI::findColors(r, colors.toStdString(), fuzz, priority, max);
    QCOMPARE(show(got), expected);
    // The reference search runs on the same parsed conditions, so both searches are held to one
    // expectation.
    const Conditions conditions = ScreenAPI::string2c3bmatchoffset(colors.toStdString(), fuzz);
    QCOMPARE(show(naiveSearch(image, r, conditions, priority, max)), expected);
    // findColor is the list form with max 1.
    Points first = got;
    // With max 0 the list may stop before any hit where findColor would find one, so findColor is
    // compared only from max 1 upwards.
    if (first.size() > 1)
        first.resize(1);
    if (max >= 1)
        QCOMPARE(show(ScreenAPI::findColor(r, colors.toStdString(), fuzz, priority)), show(first));
}

void tst_ScreenAPI::searchAgainstNaiveReference()
{
    // A fixed seed draws the same 400 cases on every run, so a failure repeats.
    QRandomGenerator random(20240611);
    const int priorities[] = {0x7000, 0x7001, 0x7010, 0x7011, 0x7100, 0x7101, 0x7110, 0x7111,
                              0x1000, 0x4100, 0,      0xffff, 0x2010};
    const int maxes[] = {0, 1, 3, 1000};
    for (int round = 0; round < 400; ++round) {
        // Sizes range from 1 to 24 by 1 to 18, and the format alternates between RGB32 and ARGB32.
        const int w = 1 + int(random.bounded(24));
        const int h = 1 + int(random.bounded(18));
        const QImage image = randomPicture(random, w, h, round % 2 ? QImage::Format_RGB32 : QImage::Format_ARGB32);
        ScreenAPI::mageRef = &image;
        Conditions conditions;
        const int count = 1 + int(random.bounded(4));
        for (int i = 0; i < count; ++i) {
            // The first condition's position ranges over -10 to 29 and is ignored by both
            // searches; the other offsets range over -4 to 4.
            const int dx = i == 0 ? int(random.bounded(40)) - 10 : int(random.bounded(9)) - 4;
            const int dy = i == 0 ? int(random.bounded(40)) - 10 : int(random.bounded(9)) - 4;
            // Each condition takes a palette colour and a tolerance of 0 or 10.
            conditions.push_back(condition(dx, dy, kPalette[random.bounded(5)], random.bounded(2) ? 0 : 10));
        }
        // The rectangle may start up to 3 pixels before the picture and run past it, and its width
        // or height may be -1 or 0.
        const cv::Rect_<int> r = rect(int(random.bounded(w + 6)) - 3, int(random.bounded(h + 6)) - 3,
                                      int(random.bounded(w + 6)) - 1, int(random.bounded(h + 6)) - 1);
        const int priority = priorities[random.bounded(int(std::size(priorities)))];
        const int max = maxes[random.bounded(int(std::size(maxes)))];
        const Points expected = naiveSearch(image, r, conditions, priority, max);
        const Points got = ScreenAPI::findColorsInternal(r, conditions, priority, max);
        // The case parameters are printed only on a mismatch, just before the failing comparison.
        if (show(got) != show(expected)) {
            qWarning() << "round" << round << "rect" << r.x << r.y << r.width << r.height << "priority" << Qt::hex
                       << priority << Qt::dec << "max" << max;
            QCOMPARE(show(got), show(expected));
        }
    }
}

void tst_ScreenAPI::mockTransforms_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("expected");
    // Picture: green at (2,4) and (7,4), blue at (4,4).  Conditions: green
    // with blue 2 to its right.  The transform adds 100 to x for points and
    // turns offsets around (dx -> -dx).
    QTest::newRow("none") << 0 << "(2,4)";
    QTest::newRow("output: hits moved") << 2 << "(102,4)";
    // With bit 1 the offset 2 becomes -2, so green (7, 4) matches with blue (5, 4), while green
    // (2, 4) now looks at (0, 4).
    QTest::newRow("input: offsets turned") << 1 << "(7,4)";
    QTest::newRow("both") << 3 << "(107,4)";
}

void tst_ScreenAPI::mockTransforms()
{
    QFETCH(int, mode);
    QFETCH(QString, expected);
    MockGuard guard;
    QImage image = picture(10, 10);
    image.setPixel(2, 4, qRgb(0, 255, 0));
    image.setPixel(7, 4, qRgb(0, 255, 0));
    image.setPixel(4, 4, qRgb(0, 0, 255));
    image.setPixel(5, 4, qRgb(0, 0, 255));
    ScreenAPI::mageRef = &image;
    int calls = 0;
    ScreenAPI::_mockMode = mode;
    // The 10 x 10 search area is not zero-size, so only offsets and hits are changed by this
    // transform.
    ScreenAPI::_transformFunc = [&calls](cv::Rect_<int>* r) {
        ++calls;
        if (r->width == 0 && r->height == 0 && r->x == 2 && r->y == 0)
            r->x = -2;  // the offset
        else if (r->width == 0 && r->height == 0)
            r->x += 100;  // a hit
    };
    const Conditions conditions = ScreenAPI::string2c3bmatchoffset("0|0|0x00ff00,2|0|0x0000ff", 100);
    const Points got = ScreenAPI::findColorsInternal(rect(0, 0, 10, 10), conditions, 0x7000, 99);
    QCOMPARE(show(got), expected);
    QCOMPARE(show(naiveSearch(image, rect(0, 0, 10, 10), conditions, 0x7000, 99)), expected);
    // With no mode bit set, the transform must never be called.
    if (mode == 0)
        QCOMPARE(calls, 0);

    // A transformed offset that points outside the picture reads a fixed
    // value there instead of faulting.
    ScreenAPI::_mockMode = 1;
    // Every offset becomes INT_MIN, so each neighbour lies far outside the picture and no
    // candidate matches.
    ScreenAPI::_transformFunc = [](cv::Rect_<int>* r) {
        if (r->width == 0)
            r->x = INT_MIN;
    };
    QCOMPARE(show(ScreenAPI::findColorsInternal(rect(0, 0, 10, 10), conditions, 0x7000, 99)), QString());
}

void tst_ScreenAPI::transformMayRemoveItself()
{
    MockGuard guard;
    QImage image = picture(5, 1, qRgb(0, 255, 0));
    ScreenAPI::mageRef = &image;
    ScreenAPI::_mockMode = 2;
    int calls = 0;
    // Mode 2 transforms hits, and the transform clears itself on its first call.
    ScreenAPI::_transformFunc = [&calls](cv::Rect_<int>* r) {
        ++calls;
        r->y = 9;
        ScreenAPI::_transformFunc = nullptr;  // as setMockTransform(nil) from inside the transform
    };
    // Only the first hit moves, to (0, 9); the later hits keep their places.
    QCOMPARE(show(ScreenAPI::findColorsInternal(rect(0, 0, 5, 1), ScreenAPI::string2c3bmatchoffset("0|0|0x00ff00", 100),
                                                0x7000, 99)),
             QStringLiteral("(0,9) (1,0) (2,0) (3,0) (4,0)"));
    QCOMPARE(calls, 1);
}

void tst_ScreenAPI::anyPictureFormat()
{
    QImage image = picture(6, 6, qRgb(1, 2, 3));
    image.setPixel(4, 5, qRgb(250, 20, 30));
    // With no picture set, the search finds nothing.
    ScreenAPI::mageRef = nullptr;
    QCOMPARE(show(ScreenAPI::findColor(rect(0, 0, 6, 6), "0|0|0xfa141e", 100, 0x7000)), QString());
    for (QImage::Format format : {QImage::Format_RGB888, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB16,
                                  QImage::Format_Indexed8}) {
        const QImage converted = image.convertToFormat(format);
        ScreenAPI::mageRef = &converted;
        // Fuzz 90 allows 25 per channel, room for colour lost in the smaller formats, while the
        // fill (1, 2, 3) stays far outside the range.
        QCOMPARE(show(ScreenAPI::findColor(rect(0, 0, 6, 6), "0|0|0xfa141e", 90, 0x7000)), QStringLiteral("(4,5)"));
    }
}

TAVRIN_TEST_MAIN(tst_ScreenAPI)
#include "tst_screenapi.moc"
