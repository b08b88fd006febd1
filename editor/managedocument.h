#pragma once
// Stand-in until the editor's open-document work lands: one open file in an
// editor tab, with the operations the main window frame uses.

#include <QColor>
#include <QDateTime>
#include <QFont>

#include "editor/managefile.h"

class Instruction;
class QsciLexer;
class QTextCodec;
class TextDocument;

class ManageDocument : public ManageFile
{
    Q_OBJECT
public:
    ManageDocument(QWidget* parentWidget, const QString& path, QsciLexer* lexer,
                   const QFont& font, const QColor& colour, Instruction* tip, QObject* parent);
    ~ManageDocument() override;

    QString getFileName() const override { return m_path; }
    QWidget* getWidget() override;
    void setSaveState(bool modified) override { m_modified = modified; }
    bool isSave() const override { return m_modified; }
    int fileType() const override { return 1; }
    virtual void setFileName(const QString& path) { m_path = path; }

    TextDocument* getScintilla() const { return m_editor; }
    QsciLexer* lexer() const;
    void SetWrapWord(bool wrap);
    void SetTabWidth(int width);
    QString save(QTextCodec* codec);
    QString SaveFile(const QString& path, QTextCodec* codec);
    QDateTime lastModifyTime() const { return m_fileTime; }
    void reloadLastModifyTime();

    static int sTabWidth;
    static bool sIsWrapWord;

signals:
    void changedOutside();
    void updateBreakpoint(bool on, QString file, int line);

private:
    TextDocument* m_editor = nullptr;
    QString m_path;
    bool m_modified = false;
    QFont m_font;
    QColor m_colour;
    QDateTime m_fileTime;
};
