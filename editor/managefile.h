#pragma once
// Stand-in until the editor's open-document work lands: the abstract base of
// an open file, with the operations the main window uses.

#include <QObject>
#include <QString>

class QWidget;

class ManageFile : public QObject
{
    Q_OBJECT
public:
    ManageFile(QWidget* widget, const QString& path, QObject* parent)
        : QObject(parent) { Q_UNUSED(widget); Q_UNUSED(path); }
    ~ManageFile() override = default;

    virtual QString getFileName() const = 0;
    virtual QWidget* getWidget() = 0;
    virtual void setSaveState(bool modified) = 0;
    virtual bool isSave() const = 0;
    virtual int fileType() const = 0;
};
