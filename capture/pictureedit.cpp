#include "capture/pictureedit.h"

PictureEdit::PictureEdit(RunScriptAction* worker, QWidget* parent)
    : QWidget(parent), m_worker(worker)
{
    setWindowTitle(tr("catch screen"));
    resize(800, 600);
}
