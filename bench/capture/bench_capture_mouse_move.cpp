// The cost of one mouse move over a picture in the colour tool (the 21 x 21
// patch, the picker's read-out and the magnifier's repaint) on an 8000x6000
// picture, against the same moves on a 1080x1920 one, in the same run.
//   bench capture_mouse_move: <ratio>x vs the same move on 1080x1920 (target <= 1.5)
// Each move is timed with the event processing it causes (layout and paint
// of the read-out).  Both pictures are open in capture windows of their own
// and their moves alternate, so that a change in the machine's load during
// the run weighs on both sides alike.  Every position is visited in three
// passes and counts with its median time, so that a stall of the machine
// (another process, a paused virtual CPU) that hits one visit does not count
// as the cost of that move, while a move that is slow every time still does.
// ratio = median move time on the large picture / on the small one; the
// line also gives the large picture's 99th percentile (target < 16 ms).

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/capture/screens.h"
#include "capture/mycatchscreen.h"
#include "capture/mygraphicsview.h"
#include "capture/pictureedit.h"
#include "resources/resources.h"
#include "common/seams.h"

namespace {

struct Timing
{
    double median;
    double p99;
};

// A capture window showing a picture of the given size with some structure.
std::unique_ptr<PictureEdit> openPicture(const QSize& size, const QString& folder)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = 0xff000000u | (quint32(x & 0xff) << 16) | (quint32(y & 0xff) << 8) | quint32((x ^ y) & 0xff);
    }
    // PNG keeps the file small.
    const QString path = QStringLiteral("%1/%2x%3.png").arg(folder).arg(size.width()).arg(size.height());
    image.save(path, "PNG", 10);

    auto window = std::make_unique<PictureEdit>(nullptr, nullptr);
    window->resize(1059, 622);
    window->show();
    window->addPicture(path);
    QApplication::processEvents();
    return window;
}

// One move to the i-th position and everything it leaves to the event loop.
double move(PictureEdit& window, int i)
{
    QWidget* viewport = window.currentView()->viewport();
    const QPointF at(5 + (i * 7) % (viewport->width() - 10), 5 + (i * 13) % (viewport->height() - 10));
    QMouseEvent event(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    const double t = BenchScreens::now();
    QApplication::sendEvent(viewport, &event);
    QApplication::processEvents();
    return BenchScreens::now() - t;
}

Timing timing(const std::vector<std::vector<double>>& visits)
{
    std::vector<double> sorted;
    for (const std::vector<double>& times : visits)
        sorted.push_back(BenchScreens::median(times));
    std::sort(sorted.begin(), sorted.end());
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
    const std::unique_ptr<PictureEdit> small = openPicture(QSize(1080, 1920), dir.path());
    const std::unique_ptr<PictureEdit> large = openPicture(QSize(8000, 6000), dir.path());

    const int moves = 600;
    const int passes = 3;
    // A warm-up pass on each side first, not counted.
    for (int i = 0; i < moves; ++i) {
        move(*small, i);
        move(*large, i);
    }
    std::vector<std::vector<double>> smallVisits(moves), largeVisits(moves);
    for (int pass = 0; pass < passes; ++pass) {
        for (int i = 0; i < moves; ++i) {
            smallVisits[i].push_back(move(*small, i));
            largeVisits[i].push_back(move(*large, i));
        }
    }
    // The read-outs must show the last pixel under the cursor.
    for (PictureEdit* window : {small.get(), large.get()}) {
        if (window->colourPicker()->form()._line_coord->text().isEmpty()) {
            std::printf("bench capture_mouse_move: FAILED (the moves did not reach the picker)\n");
            return 1;
        }
    }
    const Timing s = timing(smallVisits);
    const Timing l = timing(largeVisits);
    std::fprintf(stderr, "  1080x1920: median %.3f ms, p99 %.3f ms; 8000x6000: median %.3f ms, p99 %.3f ms\n",
                 s.median * 1e3, s.p99 * 1e3, l.median * 1e3, l.p99 * 1e3);
    std::printf("bench capture_mouse_move: %.2fx vs the same move on 1080x1920 (target <= 1.5); "
                "8000x6000 p99 %.2f ms (target < 16)\n",
                l.median / s.median, l.p99 * 1e3);
    return 0;
}
