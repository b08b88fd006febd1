#pragma once
// Find and replace in the current document: a modeless dialog that works on
// the editor of the main window's current tab at the moment of each action,
// so the user may switch tabs while it stays open.  Alt+A, C, D, F, N, P, R,
// U and W work from anywhere in the dialog, also from its input boxes.

#include <QDialog>

#include <functional>

#include "ui_searchreplacedialog.h"

class QsciScintilla;

class SearchReplaceDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SearchReplaceDialog(QWidget* parent);
    ~SearchReplaceDialog() override;

    // Prepares the dialog for finding (false) or replacing (true) in the
    // document currentEditor gives at each action (the editor of the
    // window's current tab; null without one).
    void setType(std::function<QsciScintilla*()> currentEditor, bool replaceMode);

    // The editor of the window's current tab; null without one.
    QsciScintilla* getCurrentDocument();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private slots:
    // Finds the next match and selects it.  showMessage: say so when there
    // is none; fromCaret: search forwards from the caret without wrapping.
    bool searchNext(bool showMessage = true, bool fromCaret = false);
    void replace();
    void replaceAll();
    void searchText();
    void replaceText();
    void selectWhole();
    void selectSensitivity();
    void selectUp();
    void selectCirculation();

private:
    QsciScintilla* refreshEditor();
    void tip(const QString& text);
    static void remember(QComboBox* box, const QString& text);

    Ui_SearchReplaceDialog ui;
    QsciScintilla* m_editor = nullptr;
    bool m_replaceMode = false;
    std::function<QsciScintilla*()> m_currentEditor;
};
