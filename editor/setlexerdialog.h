#pragma once
// The style dialog: one row per described style of a lexer with its colour,
// font family and size; "ok" applies the table to the lexer, so every editor
// using it is restyled.

#include <QDialog>

#include "ui_setlexerdialog.h"

class QsciLexer;

class SetLexerDialog : public QDialog
{
    Q_OBJECT
public:
    SetLexerDialog(QsciLexer*& lexer, QWidget* parent);

    QTableWidget* table() const { return ui._table_widget; }

    // A style's name as the dialog shows it: its description (the lexer's,
    // in English) translated into the interface language.
    static QString shownStyleName(const QString& description);

protected slots:
    void setColor(int row, int column);
    void saveDialog();

protected:
    // Return on a colour cell chooses its colour, as a double click does,
    // instead of closing the dialog.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateDialog();
    void fitTableWidth();
    // What "ok" applies for a row: the family and size of its cells and the
    // colour of its colour cell.
    QFont rowFont(int row) const;
    QColor rowColour(int row) const;
    void updateSample(int row);

    Ui_SetLexerDialog ui;
    QsciLexer*& m_lexer;
};
