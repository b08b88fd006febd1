#pragma once
// The dialog of the three folders the program keeps in its settings: the
// work folder, the user's libraries and the screenshots.  It remembers which
// of its fields were edited; the caller applies those.

#include <QDialog>
#include <QString>

class Ui_WorkPath;

class WorkPath : public QDialog
{
    Q_OBJECT
public:
    WorkPath(QString workPath, QString libsPath, QString screenshotPath, QWidget* parent);
    ~WorkPath() override;

    QString getPath() const { return workPath; }

    Ui_WorkPath* ui;
    QString workPath;
    QString libsPath;
    QString screenshotPath;
    // Set when the field's text changed while the dialog was open, even if
    // it was changed back later.
    bool isWorkPathChanged = false;
    bool isLibsPathChanged = false;
    bool isScreenshotPathChanged = false;

private slots:
    void selectPath();
    void savePath();
    void selectLibsPath();
    void selectScreenshotPath();
    void workPathChanged(const QString& text);
    void screenshotPathChanged(const QString& text);
    void libsPathChanged(const QString& text);
};
