/*
 * Collects a search text, one loaded project and the case and whole-word options, then starts a
 * search over that project's folders as they are on disk. The range list is filled from the
 * project map, and each item carries its map key as data. OnSearchAll reads that key back to find
 * the project, builds a ProjectSearchRequest and hands it to m_delivery. m_delivery's batch signal
 * is passed on as FinishSearch, which reaches the parent only when the parent declares the
 * matching slot.
 */
#include "projects/searchalldialog.h"

#include <QFileInfo>

#include "projects/manageproject.h"
#include "common/stylefunctions.h"
#include "common/desktopwindows.h"

SearchAllDialog::SearchAllDialog(QMap<QString, ManageProject*>* projects, QWidget* parent)
    : QDialog(parent), m_projects(projects)
{
    ui.setupUi(this);
    ui._combo_search->setUpHistory();
    setStyleSheet(QStringLiteral("border-image:none;"));
    setButtonStyle(ui._button_find_all, ui._button_find_all->objectName());
    setButtonStyle(ui._button_cancel, ui._button_cancel->objectName());
    setLabelStyle(ui._label_search_content, QString());
    setLabelStyle(ui._label_search_range, QString());
    setComboBoxStyle(ui._combo_search, QString());
    setComboBoxStyle(ui._combo__search_range, QString());
    setCheckBoxStyle(ui._check_sensitivity, QString());
    setCheckBoxStyle(ui._check_whole, QString());
    refreshProjects();
    ui._combo_search->setFocus();

    connect(ui._button_find_all, &QPushButton::clicked, this, &SearchAllDialog::OnSearchAll);
    connect(ui._button_cancel, &QPushButton::clicked, this, &QDialog::close);
    connect(&m_delivery, &ProjectSearchDelivery::batch, this, &SearchAllDialog::FinishSearch);
    // The connection is made by string signature, so it is made only after the slot is found: a
    // parent without OnFinishSearch gets no batches, and no failed connect is attempted.
    if (parent && parent->metaObject()->indexOfSlot("OnFinishSearch(QStringList,bool,QVector<RowTarget>)") >= 0)
        connect(this, SIGNAL(FinishSearch(QStringList, bool, QVector<RowTarget>)), parent,
                SLOT(OnFinishSearch(QStringList, bool, QVector<RowTarget>)));
    DesktopWindows::holdDefaultButton(this, ui._button_find_all, ui._combo_search);
    DesktopWindows::fixSize(this);
}

SearchAllDialog::~SearchAllDialog() = default;

void SearchAllDialog::refreshProjects()
{
    // The chosen project's key is kept before the list is cleared. If that project is still in the
    // map, the findData below selects it again; if it is gone, the list stays on whatever the
    // combo box selected while being refilled.
    const QString chosen = ui._combo__search_range->currentData(Qt::UserRole).toString();
    ui._combo__search_range->clear();
    if (!m_projects)
        return;
    for (auto it = m_projects->cbegin(); it != m_projects->cend(); ++it) {
        if (!it.value())
            continue;
        // The item shows the project file's name up to its first dot.
        ui._combo__search_range->addItem(QFileInfo(it.key()).baseName(), it.key());
    }
    const int again = ui._combo__search_range->findData(chosen, Qt::UserRole);
    if (again >= 0)
        ui._combo__search_range->setCurrentIndex(again);
}

void SearchAllDialog::SetCurrentProjectName(QString name)
{
    // Matches the shown base name exactly, letter case included. If two projects share a base name
    // in different folders, findText picks the first one.
    const int index = ui._combo__search_range->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        ui._combo__search_range->setCurrentIndex(index);
}

void SearchAllDialog::OnSearchAll()
{
    if (!m_projects)
        return;
    const QString key = ui._combo__search_range->currentData(Qt::UserRole).toString();
    // An empty key means no item is chosen. A key that is no longer in the map gives a null
    // project, and either case leaves the dialog open without searching.
    ManageProject* project = key.isEmpty() ? nullptr : m_projects->value(key);
    if (!project)
        return;
    const QString text = ui._combo_search->currentText();
    if (text.isEmpty())
        return;

    // What the search needs, taken here: the file trees belong to this thread.
    ProjectSearchRequest request;
    request.text = text;
    request.caseSensitive = ui._check_sensitivity->isChecked();
    request.wholeWord = ui._check_whole->isChecked();
    // The folders as they are on disk now, so files added or removed outside
    // the program since the project's trees were made count as well.
    const QString folder = project->getProjectPath();
    const DirUnit sources = ManageProject::searchDir(project->getSourcePath(), true, folder);
    const DirUnit layouts = ManageProject::searchDir(project->getUiPath(), true, folder);
    request.files = sources.getFiles() + layouts.getFiles();
    request.unlisted = sources.getUnlisted() + layouts.getUnlisted();
    request.projectFolder = project->getProjectPath();
    m_delivery.start(request);

    // The text goes to the top of the history only when no item spells it exactly the same way.
    // setEditText keeps the field showing the searched text after the insert.
    if (ui._combo_search->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        ui._combo_search->insertItem(0, text);
        ui._combo_search->setEditText(text);
    }
    accept();
}
