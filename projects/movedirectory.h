#pragma once
// Offers to move the content of a folder into a newly chosen folder.  "yes"
// accepts with both folders, "no" declines the move (the dialog ends with
// Declined), "cancel" or closing the window cancels the whole change.

#include <QDialog>
#include <QString>

class Ui_MoveDirectory;

class MoveDirectory : public QDialog
{
    Q_OBJECT
public:
    enum { Declined = 2 };

    MoveDirectory(const QString& path, QWidget* parent);
    ~MoveDirectory() override;

    QString getOriginPath() const { return originPath; }
    QString getNewPath() const { return newPath; }

private slots:
    void selectOriginDir();
    void selectNewDir();
    void saveData();

private:
    Ui_MoveDirectory* ui;
    QString originPath;
    QString newPath;
};
