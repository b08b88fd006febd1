#pragma once
// An open file in an editor tab: what the main window needs of every kind.

#include <QObject>
#include <QString>

class QWidget;

class ManageFile : public QObject
{
    Q_OBJECT
public:
    // Only the parent is used; the widget and path belong to the subclass.
    ManageFile(QWidget* widget, const QString& path, QObject* parent)
        : QObject(parent) { Q_UNUSED(widget); Q_UNUSED(path); }
    ~ManageFile() override = default;

    virtual QString getFileName() const = 0;
    virtual QWidget* getWidget() = 0;
    // The unsaved-changes flag: true while the file needs saving.
    virtual void setSaveState(bool modified) = 0;
    virtual bool isSave() const = 0;
    virtual int fileType() const = 0;
};
