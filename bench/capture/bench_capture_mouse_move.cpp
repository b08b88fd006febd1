// The cost of one mouse move over a picture in the colour tool (the 21 x 21
// patch, the picker's read-out and the magnifier's repaint) on an 8000x6000
// picture, against the same moves on a 1080x1920 one, in the same run.
//   bench capture_mouse_move: <ratio>x vs the same move on 1080x1920 (target <= 1.5)
// Each move is timed with the event processing it causes (layout and paint
// of the read-out).  ratio = median move time on the large picture / on the
// small one; the
// line also gives the large picture's 99th percentile (target < 16 ms).

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "bench/capture/screens.h"
#include "capture/mycatchscreen.h"
#include "capture/mygraphicsview.h"
#include "capture/pictureedit.h"
#include "resources/resources.h"
#include "shell/seams.h"

namespace {

struct Timing
{
    double median;
    double p99;
};

Timing measureMoves(const QSize& size, const QString& folder)
{
    // A picture with some structure; PNG keeps the file small.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = 0xff000000u | (quint32(x & 0xff) << 16) | (quint32(y & 0xff) << 8) | quint32((x ^ y) & 0xff);
    }
    const QString path = QStringLiteral("%1/%2x%3.png").arg(folder).arg(size.width()).arg(size.height());
    image.save(path, "PNG", 10);

    PictureEdit window(nullptr, nullptr);
    window.resize(1059, 622);
    window.show();
    window.addPicture(path);
    QApplication::processEvents();
    MyGraphicsView* view = window.currentView();
    QWidget* viewport = view->viewport();

    std::vector<double> times;
    const int moves = 600;
    for (int i = 0; i < moves; ++i) {
        const QPointF at(5 + (i * 7) % (viewport->width() - 10), 5 + (i * 13) % (viewport->height() - 10));
        QMouseEvent move(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // The move and everything it leaves to the event loop (the layout
        // and paint of the read-out) count.
        const double t = BenchScreens::now();
        QApplication::sendEvent(viewport, &move);
        QApplication::processEvents();
        times.push_back(BenchScreens::now() - t);
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    // The read-out must show the last pixel under the cursor.
    const QString shown = window.colourPicker()->form()._line_coord->text();
    if (shown.isEmpty())
        return {-1, -1};
    return {sorted[sorted.size() / 2], sorted[sorted.size() * 99 / 100]};
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    initTavrinResources();
    Seams::setProgramDir(QStringLiteral(TAVRIN_PROGRAM_DIR));
    QTemporaryDir dir;
    // Small, large, small again: the better small run is the reference, so
    // that warm-up or a busy moment does not favour either side.
    Timing small = measureMoves(QSize(1080, 1920), dir.path());
    const Timing large = measureMoves(QSize(8000, 6000), dir.path());
    const Timing again = measureMoves(QSize(1080, 1920), dir.path());
    if (again.median > 0 && again.median < small.median)
        small = again;
    if (small.median <= 0 || large.median <= 0) {
        std::printf("bench capture_mouse_move: FAILED (the moves did not reach the picker)\n");
        return 1;
    }
    std::fprintf(stderr, "  1080x1920: median %.3f ms, p99 %.3f ms; 8000x6000: median %.3f ms, p99 %.3f ms\n",
                 small.median * 1e3, small.p99 * 1e3, large.median * 1e3, large.p99 * 1e3);
    std::printf("bench capture_mouse_move: %.2fx vs the same move on 1080x1920 (target <= 1.5); "
                "8000x6000 p99 %.2f ms (target < 16)\n",
                large.median / small.median, large.p99 * 1e3);
    return 0;
}
