#pragma once
// Stand-in until the editor's open-document work lands: the QScintilla editor
// widget of documents and of the output and search-result panes.

#include <Qsci/qsciscintilla.h>

class Instruction;

class TextDocument : public QsciScintilla
{
    Q_OBJECT
public:
    TextDocument(Instruction* tip, QWidget* parent);

signals:
    void mousepressed();
    void mouseDoubleClick();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    Instruction* m_tip = nullptr;
};
