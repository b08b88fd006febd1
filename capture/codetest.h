#pragma once
// Runs colour-finding code against a picture in a fresh screen-test state
// (the modules Point, Size, Rect and screen over the picture) and reads the
// points the code leaves in the global point, or else points.  Widget-free:
// the colour picker shows the outcome.

#include <QImage>
#include <QPoint>
#include <QString>
#include <QVector>

#include "capture/screenluastate.h"

namespace CodeTest {

struct Outcome
{
    QString error;  // empty when the code ran
    QVector<QPoint> points;
};

Outcome run(const QByteArray& code, const QImage& picture,
            long long instructionLimit = ScreenLuaState::kInstructionLimit);

} // namespace CodeTest
