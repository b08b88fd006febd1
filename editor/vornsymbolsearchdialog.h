#pragma once
// Symbol search: a small frameless pop-up where a name typed (or taken from
// the selection) is looked up in the project's tag file at every change; each
// definition is listed as its file below the project's "qmr/src" folder with
// the defining line under it.  Choosing one (mouse press, Return) asks the
// receiver to open the file at that line and closes the pop-up.

#include <QDialog>
#include <QHash>
#include <QStringList>
#include <QMetaType>
#include <QPointer>

#include "ui_vornsymbolsearchdialog.h"

class QListWidgetItem;

class VornSymbolSearchDialog : public QDialog
{
    Q_OBJECT
public:
    // The record behind each entry.
    struct SymbolData {
        int line = 0;   // the tag's line, from 1
        QString file;   // absolute, with "/" separators
    };

    // receiver gets jumpTopSymbol through its slot onJumpTopSymbol(QString,int).
    VornSymbolSearchDialog(QObject* receiver, QWidget* parent);
    ~VornSymbolSearchDialog() override;

    // Remembers the tag file and puts text (unless it is empty or spans
    // lines) into the line edit, which looks it up.
    void SetData(QString tagPath, QString text);
    // Emits the jump (line from 1 becomes a line from 0) and closes.
    void jumpToSymbolImp(QString file, int line);

    // The row index Up and Down move; -1 before the first lookup.
    int selectedRow() const { return m_selected; }

signals:
    void jumpTopSymbol(QString file, int line);

public slots:
    void reject() override;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private slots:
    void searchTextChanged(const QString& text);
    void itemSel(QListWidgetItem* item);

private:
    // What one change of the typed text has found so far.
    struct Lookup {
        QList<SymbolData> tags;           // to be listed, in the tag file's order
        QHash<QString, bool> files;       // whether a file may be read from here
        qint64 more = 0;                  // tags past the listed ones
    };
    void collectTags(const QByteArray& name, int options, Lookup& lookup);
    void addEntries(const QByteArray& name, const Lookup& lookup);
    // Closed by the user's choice (a jump, Return, Escape): the receiver's
    // window takes the keyboard back.
    void returnToReceiver();

    Ui_VornSymbolSearchDialog ui;
    QString m_tagPath;
    int m_rowHeight = 40;
    int m_selected = -1;
    int m_entries = 0;  // rows that lead to a definition (the first ones)
    QString m_baseFolder;
    QPointer<QObject> m_receiver;
};

Q_DECLARE_METATYPE(VornSymbolSearchDialog::SymbolData)
