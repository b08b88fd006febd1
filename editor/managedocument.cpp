#include "editor/managedocument.h"

#include <Qsci/qscilexer.h>

#include <QFileInfo>

#include "editor/textdocument.h"
#include "editor/textfile.h"

int ManageDocument::sTabWidth = 4;
bool ManageDocument::sIsWrapWord = false;

ManageDocument::ManageDocument(QWidget* parentWidget, const QString& path, QsciLexer* lexer,
                               const QFont& font, const QColor& colour, Instruction* tip, QObject* parent)
    : ManageFile(parentWidget, path, parent),
      m_editor(new TextDocument(tip, parentWidget)),
      m_path(path), m_font(font), m_colour(colour)
{
    m_editor->setAttribute(Qt::WA_MouseTracking);
    m_editor->setUtf8(true);
    if (lexer) {
        m_editor->setLexer(lexer);
        lexer->setPaper(QColor("#1f2022"));
    }
    m_editor->setPaper(QColor("#1f2022"));
    m_editor->setMarginsBackgroundColor(QColor("#1f2022"));
    m_editor->setMarginsForegroundColor(QColor("#7a7d8e"));
    m_editor->setWrapMode(sIsWrapWord ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
    m_editor->setTabWidth(sTabWidth);
    reloadLastModifyTime();
}

ManageDocument::~ManageDocument()
{
    delete m_editor;
}

QWidget* ManageDocument::getWidget()
{
    return m_editor;
}

QsciLexer* ManageDocument::lexer() const
{
    return m_editor->lexer();
}

void ManageDocument::SetWrapWord(bool wrap)
{
    sIsWrapWord = wrap;
    m_editor->setWrapMode(wrap ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
}

void ManageDocument::SetTabWidth(int width)
{
    sTabWidth = width;
    m_editor->setTabWidth(width);
}

QString ManageDocument::save(QTextCodec* codec)
{
    const QString error = writeFile(m_path, m_editor->text(), codec);
    reloadLastModifyTime();
    return error;
}

QString ManageDocument::SaveFile(const QString& path, QTextCodec* codec)
{
    return writeFile(path, m_editor->text(), codec);
}

void ManageDocument::reloadLastModifyTime()
{
    m_fileTime = QFileInfo(m_path).lastModified();
}
