#pragma once
// Asks for the name of a new project or folder, or its new name; for a new
// project it also offers the official libraries of the program and the
// user's own libraries to copy into the project.

#include <QDialog>
#include <QStringList>

class Ui_InputProjectName;

class InputProjectName : public QDialog
{
    Q_OBJECT
public:
    // librariesFolder: the user's libraries (empty: no library list); label:
    // replaces the "input project name:" text when not empty; nameCase: how
    // the file system of the folder that holds the entry compares names.
    InputProjectName(const QString& name, const QStringList& refusedNames, bool folderMode, QWidget* parent,
                     const QString& label, QString librariesFolder, bool rename,
                     Qt::CaseSensitivity nameCase = Qt::CaseInsensitive);
    ~InputProjectName() override;

    QString getProjectName() const { return m_name; }
    // The checked official libraries, in list order.
    QStringList getSleOfficialLibs() const;
    // The checked user libraries as paths in the libraries folder.
    QStringList getSleLibs() const;
    QString isRight(const QString& text) const;
    // A name the program keeps for its own use: refused (letter case
    // ignored) with why, not as a name some project has.
    void reserveName(const QString& name, const QString& why);
    // Names of entries of the folder the new entry goes into that it may
    // not take (a file where a folder is to be made): refused while typed,
    // with why.  Compared as the folder's file system compares names.
    void setTakenEntries(const QStringList& names, const QString& why);
    // Why a folder may not take the name of an entry that is no folder.
    static QString noFolderTakenText();

private slots:
    void saveName();
    void projectNameChanged(const QString& text);

private:
    Ui_InputProjectName* ui;
    QStringList m_refusedNames;
    QString m_reservedName;
    QString m_reservedWhy;
    bool isReserved(const QString& text) const;
    QStringList m_takenEntries;
    QString m_takenWhy;
    bool entryTaken(const QString& text) const;
    QString m_name;
    QString m_oldName;
    QString m_librariesFolder;
    bool m_folderMode;
    Qt::CaseSensitivity m_nameCase;
    QStringList m_officialLibs;
    QStringList m_preChecked;
};
