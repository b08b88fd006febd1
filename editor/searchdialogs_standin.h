#pragma once
// Stand-ins until the editor's find work lands: the find/replace dialog, the
// find-in-project dialog and the symbol-search pop-up, with the constructors
// and signals the main window uses.

#include <QDialog>
#include <QMap>
#include <QStringList>

class ManageProject;

class SearchReplaceDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SearchReplaceDialog(QWidget* parent) : QDialog(parent) {}
};

class SearchAllDialog : public QDialog
{
    Q_OBJECT
public:
    SearchAllDialog(QMap<QString, ManageProject*>* projects, QWidget* parent)
        : QDialog(parent), m_projects(projects) {}

signals:
    void FinishSearch(QStringList lines, bool clear);

private:
    QMap<QString, ManageProject*>* m_projects;
};

class VornSymbolSearchDialog : public QDialog
{
    Q_OBJECT
public:
    VornSymbolSearchDialog(QObject* owner, QWidget* parent) : QDialog(parent) { Q_UNUSED(owner); }

signals:
    void jumpTopSymbol(QString file, int line);
};
