#pragma once
// Asks for the name of a new script or layout file, or a file's new name.
// The name is checked while it is typed; OK is enabled only for a valid one
// and checks again against the names the caller refuses.

#include <QDialog>
#include <QStringList>

class Ui_InputFileName;

class InputFileName : public QDialog
{
    Q_OBJECT
public:
    // suffix: ".lua" or ".json" (empty: ".lua"); name: proposed name (empty:
    // "main", or "ui" for ".json"); refusedNames: names (without suffix)
    // already taken; rename: the name is a file's new name, the suffix stays;
    // nameCase: how the file system of the file's folder compares names.
    InputFileName(const QString& suffix, const QString& name, const QStringList& refusedNames, QWidget* parent,
                  bool rename, Qt::CaseSensitivity nameCase = Qt::CaseInsensitive);
    ~InputFileName() override;

    // The accepted name with its suffix.
    QString getFileName() const { return m_name; }
    // Why text is refused; empty when it is valid.
    QString isRight(const QString& text) const;
    // Whole names (with their suffix) of entries of the folder that are no
    // file (folders): a new file is not given such a name.
    void setTakenEntries(const QStringList& names) { m_takenEntries = names; }
    // The reason a new file may not take the name of such an entry.
    static QString entryTakenText();

private slots:
    void saveName();
    void fileNameChanged(const QString& text);

private:
    Ui_InputFileName* ui;
    QString m_suffix;
    QString m_name;
    QString m_oldName;
    QStringList m_refusedNames;
    QStringList m_takenEntries;
    Qt::CaseSensitivity m_nameCase;
    // The file's whole name for text, with the suffix chosen.
    QString wholeName(const QString& text) const;
    bool entryTaken(const QString& wholeName) const;
};
