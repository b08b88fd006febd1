<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ManageDebugInfo</name>
    <message>
        <source>error message:</source>
        <translation>Error: </translation>
    </message>
    <message>
        <source>(%1 more characters left out)</source>
        <translation>(%1 more characters left out)</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>%1 changes of bookmarks and breakpoints wait for the bookmark database %2, which another program holds; the program ends as soon as they are stored.
Give them up and quit now? (No waits, Cancel goes back to the program.)</source>
        <translation>Changes of bookmarks and breakpoints (%1 in all) wait for the bookmark database %2, which another program holds; the program quits as soon as they are stored.
Give them up and quit now? (No keeps waiting, Cancel goes back to the program.)</translation>
    </message>
    <message>
        <source>Waiting for the bookmark database %2, which another program holds: %1 changes of bookmarks and breakpoints are stored as soon as it is free, and the program then ends.
Give them up and quit now? (Cancel goes back to the program.)</source>
        <translation>Waiting for the bookmark database %2, which another program holds: changes of bookmarks and breakpoints (%1 in all) are stored as soon as it is free, and then the program quits.
Give them up and quit now? (Cancel goes back to the program.)</translation>
    </message>
    <message>
        <source>%1 changes of bookmarks and breakpoints still wait: another program holds the bookmark database %2; they are kept and stored at the next start</source>
        <translation>%1 changes of bookmarks and breakpoints still wait: another program holds the bookmark database %2. They are kept and will be stored at the next start.</translation>
    </message>
    <message>
        <source>the web page %1 could not be opened, no web browser could be started</source>
        <translation>The web page %1 could not be opened: no web browser could be started.</translation>
    </message>
    <message>
        <source>the modify hasn&apos;t save, do you want to close now</source>
        <translation>Close with unsaved changes?</translation>
    </message>
    <message>
        <source>create file</source>
        <translation>New File</translation>
    </message>
    <message>
        <source>create project</source>
        <translation>New Project</translation>
    </message>
    <message>
        <source>save project</source>
        <translation>Save Project</translation>
    </message>
    <message>
        <source>load project</source>
        <translation>Import Project</translation>
    </message>
    <message>
        <source>close current page</source>
        <translation>Close Tab</translation>
    </message>
    <message>
        <source>set work path</source>
        <translation>Set Work Folder</translation>
    </message>
    <message>
        <source>exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>save file</source>
        <translation>Save File</translation>
    </message>
    <message>
        <source>cut</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>copy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>paste</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>select all</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>undo</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>redo</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>comment</source>
        <translation>Toggle Comment</translation>
    </message>
    <message>
        <source>fold</source>
        <translation>Toggle Folding</translation>
    </message>
    <message>
        <source>preview ui</source>
        <translation>Preview UI</translation>
    </message>
    <message>
        <source>run</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>stop running</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>connect to device</source>
        <translation>Connect to Device</translation>
    </message>
    <message>
        <source>disconnect to device</source>
        <translation>Disconnect Device</translation>
    </message>
    <message>
        <source>catch screen</source>
        <translation>Screenshot</translation>
    </message>
    <message>
        <source>code check</source>
        <translation>Check Code</translation>
    </message>
    <message>
        <source>code sort</source>
        <translation>Format Code</translation>
    </message>
    <message>
        <source>export script</source>
        <translation>Export Script</translation>
    </message>
    <message>
        <source>develop plat</source>
        <translation>Developer Platform</translation>
    </message>
    <message>
        <source>assist document</source>
        <translation>Documentation</translation>
    </message>
    <message>
        <source>about</source>
        <translation>About</translation>
    </message>
    <message>
        <source>down load app</source>
        <translation>Download the App</translation>
    </message>
    <message>
        <source>user feedback</source>
        <translation>Send Feedback</translation>
    </message>
    <message>
        <source>check and update</source>
        <translation>Check for Updates</translation>
    </message>
    <message>
        <source>Language setttings</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>find</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>search all</source>
        <translation>Find in Project</translation>
    </message>
    <message>
        <source>replace</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>find symbol</source>
        <translation>Find Symbol</translation>
    </message>
    <message>
        <source>add or removebookmark</source>
        <translation>Toggle Bookmark</translation>
    </message>
    <message>
        <source>find previous bookmark</source>
        <translation>Previous Bookmark</translation>
    </message>
    <message>
        <source>find next bookmark</source>
        <translation>Next Bookmark</translation>
    </message>
    <message>
        <source>find next bookmark in file</source>
        <translation>Next Bookmark in File</translation>
    </message>
    <message>
        <source>wrapword</source>
        <translation>Word Wrap</translation>
    </message>
    <message>
        <source>set tab width</source>
        <translation>Tab Width</translation>
    </message>
    <message>
        <source>file</source>
        <translation>File</translation>
    </message>
    <message>
        <source>edit</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>bookmark</source>
        <translation>Bookmarks</translation>
    </message>
    <message>
        <source>project</source>
        <translation>Project</translation>
    </message>
    <message>
        <source>release</source>
        <translation>Release</translation>
    </message>
    <message>
        <source>help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>application name</source>
        <translation>Tavrin</translation>
    </message>
    <message>
        <source>catch screen(F6)</source>
        <translation>Screenshot (F6)</translation>
    </message>
    <message>
        <source>run(F5)</source>
        <translation>Run (F5)</translation>
    </message>
    <message>
        <source>debug</source>
        <translation>Debug</translation>
    </message>
    <message>
        <source>check</source>
        <translation>Check</translation>
    </message>
    <message>
        <source>code check(F7)</source>
        <translation>Check Code (F7)</translation>
    </message>
    <message>
        <source>code check(F8)</source>
        <translation>Format Code (F8)</translation>
    </message>
    <message>
        <source>preview ui(F4)</source>
        <translation>Preview UI (F4)</translation>
    </message>
    <message>
        <source>add device ip</source>
        <translation>Add device</translation>
    </message>
    <message>
        <source>disconnect device!</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>connect success</source>
        <translation>Connected.</translation>
    </message>
    <message>
        <source>add device!</source>
        <translation>Add device</translation>
    </message>
    <message>
        <source>project list</source>
        <translation>Projects</translation>
    </message>
    <message>
        <source>welcome to vorn assist</source>
        <translation>Welcome to Tavrin.</translation>
    </message>
    <message>
        <source>debug information</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>search result</source>
        <translation>Search Results</translation>
    </message>
    <message>
        <source>variable</source>
        <translation>Variables</translation>
    </message>
    <message>
        <source>start ide studio</source>
        <translation>Tavrin has started.</translation>
    </message>
    <message>
        <source>clear list</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>remove project</source>
        <translation>Remove Project</translation>
    </message>
    <message>
        <source>export project</source>
        <translation>Export Project</translation>
    </message>
    <message>
        <source>rename project</source>
        <translation>Rename Project</translation>
    </message>
    <message>
        <source>action_refresh_project_list</source>
        <translation>Refresh Project List</translation>
    </message>
    <message>
        <source>create dir</source>
        <translation>New Folder</translation>
    </message>
    <message>
        <source>load file</source>
        <translation>Import Files</translation>
    </message>
    <message>
        <source>remove the file</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>rename the file</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>remove the folder</source>
        <translation>Delete Folder</translation>
    </message>
    <message>
        <source>rename the folder</source>
        <translation>Rename Folder</translation>
    </message>
    <message>
        <source>refresh project</source>
        <translation>Refresh Project</translation>
    </message>
    <message>
        <source>close document</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>close other document</source>
        <translation>Close Others</translation>
    </message>
    <message>
        <source>close all document</source>
        <translation>Close All</translation>
    </message>
    <message>
        <source>open local directory</source>
        <translation>Open Containing Folder</translation>
    </message>
    <message>
        <source>the settings works only when it starts again,do you want to do this</source>
        <translation>Restart to switch language?</translation>
    </message>
    <message>
        <source>current version:</source>
        <translation>Current version: </translation>
    </message>
    <message>
        <source>the last file is open now</source>
        <translation>The files of the last session are open again.</translation>
    </message>
    <message>
        <source>Do you want to save the modified file(</source>
        <translation>Do you want to save the changes to the file (</translation>
    </message>
    <message>
        <source>please select the valid project</source>
        <translation>Please select a project first.</translation>
    </message>
    <message>
        <source>the project file (%1) is not a regular file, the project cannot be opened</source>
        <translation>The project file %1 is not a regular file; the project cannot be opened.</translation>
    </message>
    <message>
        <source>Operating too fast</source>
        <translation>Too fast: wait a moment.</translation>
    </message>
    <message>
        <source>please connect the device first</source>
        <translation>Please connect a device first.</translation>
    </message>
    <message>
        <source>preview ui fail</source>
        <translation>The UI preview failed.</translation>
    </message>
    <message>
        <source>stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>stop(Shift+F5)</source>
        <translation>Stop (Shift+F5)</translation>
    </message>
    <message>
        <source>ide accept error data,make sure your app is lastest,and it needs to restart,start it now</source>
        <translation>Tavrin received data it cannot read. Make sure the app on the phone is the latest version. Tavrin needs to restart; restart now?</translation>
    </message>
    <message>
        <source>stop preview ui</source>
        <translation>Stop Preview</translation>
    </message>
    <message>
        <source>stop debug</source>
        <translation>Stop Debugging</translation>
    </message>
    <message>
        <source>(%1 more characters left out)</source>
        <translation>(%1 more characters left out)</translation>
    </message>
    <message>
        <source>the phone did not confirm the stop, its script may still be running</source>
        <translation>The phone did not confirm the stop; its script may still be running.</translation>
    </message>
    <message>
        <source>stopped before the package was built: nothing was sent to the phone</source>
        <translation>Stopped before the package was built: nothing was sent to the phone.</translation>
    </message>
</context>
</TS>
