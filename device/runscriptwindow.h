#pragma once
// What the device-link worker needs of the main window.  The window
// implements it (as a QObject living in the GUI thread); the worker has both
// operations carried out in the GUI thread while it waits for them.

class ManageProject;

class RunScriptWindow
{
public:
    virtual ~RunScriptWindow();
    // Saves the open documents of the project before it is packaged.
    virtual void saveProjectModifiedFiles(ManageProject* project) = 0;
    // Builds the UI-preview project; on success replaces project by it (the
    // worker then owns it) and returns true.
    virtual bool CreateTempProjiect(ManageProject*& project) = 0;
};
