#pragma once
// Stand-in for the snippet shaping of the editor side until it lands: the
// same interface, with only the indentation step doing its work (every "%s"
// becomes the caret line's indentation in blanks).  Commas between
// siblings, the linear-layout width and control ids are left to the real
// shaping.

#include <Qsci/qsciscintilla.h>
#include <QString>

class uiCommandParser
{
public:
    QString AppendComma(QsciScintilla* editor, QString snippet)
    {
        Q_UNUSED(editor);
        return snippet;
    }

    QString HandleInLinearLayout(QsciScintilla* editor, QString snippet)
    {
        Q_UNUSED(editor);
        return snippet;
    }

    QString ModifyControlId(QsciScintilla* editor, QString snippet, QString name)
    {
        Q_UNUSED(editor);
        Q_UNUSED(name);
        return snippet;
    }

    QString AlignCommand(QsciScintilla* editor, QString snippet)
    {
        int line = 0;
        int index = 0;
        editor->getCursorPosition(&line, &index);
        return snippet.replace(QStringLiteral("%s"), QString(editor->indentation(line), QLatin1Char(' ')));
    }
};
