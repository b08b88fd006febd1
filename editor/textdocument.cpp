#include "editor/textdocument.h"

TextDocument::TextDocument(Instruction* tip, QWidget* parent)
    : QsciScintilla(parent), m_tip(tip)
{
}

void TextDocument::mousePressEvent(QMouseEvent* e)
{
    QsciScintilla::mousePressEvent(e);
    emit mousepressed();
}

void TextDocument::mouseDoubleClickEvent(QMouseEvent* e)
{
    QsciScintilla::mouseDoubleClickEvent(e);
    emit mouseDoubleClick();
}
