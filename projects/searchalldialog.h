#pragma once
// Find in project: the dialog takes the text, the project and the options;
// the search runs on the global thread pool and its result lines come back
// in batches (signal FinishSearch), the first of a search marked and each
// line with the place it leads to, for the "search result" pane.  A new
// search cancels the one still running.

#include <QDialog>
#include <QMap>
#include <QStringList>

#include "editor/findinproject.h"
#include "ui_searchalldialog.h"

class ManageProject;

class SearchAllDialog : public QDialog
{
    Q_OBJECT
public:
    // projects: the window's map of loaded projects (project file path to
    // project), not owned.  A parent with the slot
    // OnFinishSearch(QStringList,bool,QVector<RowTarget>) receives the
    // batches.
    SearchAllDialog(QMap<QString, ManageProject*>* projects, QWidget* parent);
    ~SearchAllDialog() override;

    // Fills the range list afresh from the project map.
    void refreshProjects();
    // Selects the project item showing name; no such item changes nothing.
    void SetCurrentProjectName(QString name);

signals:
    void FinishSearch(QStringList lines, bool first, QVector<RowTarget> targets);

private slots:
    void OnSearchAll();

private:
    Ui_SearchAllDialog ui;
    QMap<QString, ManageProject*>* m_projects;
    ProjectSearchDelivery m_delivery;
};
