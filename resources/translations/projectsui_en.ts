<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>InputFileName</name>
    <message>
        <source>file name:</source>
        <translation>File name:</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>InputProjectName</name>
    <message>
        <source>input project name:</source>
        <translation>Project name:</translation>
    </message>
    <message>
        <source>import libs</source>
        <translation>Include libraries</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>MoveDirectory</name>
    <message>
        <source>original position:</source>
        <translation>Current folder:</translation>
    </message>
    <message>
        <source>select origin dir</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>new position:</source>
        <translation>New folder:</translation>
    </message>
    <message>
        <source>select new dir</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>Move</translation>
    </message>
    <message>
        <source>no</source>
        <translation>Don&apos;t Move</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>MyMainWindow</name>
    <message>
        <source>input folder name :</source>
        <translation>Folder name:</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>the project file is exist</source>
        <translation>The project already exists.</translation>
    </message>
    <message>
        <source>create dir failed</source>
        <translation>Creating the folder failed.</translation>
    </message>
    <message>
        <source>project [</source>
        <translation>The project [</translation>
    </message>
    <message>
        <source>]is exist</source>
        <translation>] already exists.</translation>
    </message>
    <message>
        <source>create project successful</source>
        <translation>The project was created.</translation>
    </message>
    <message>
        <source>the project was created without its libraries: </source>
        <translation>The project was created without its libraries: </translation>
    </message>
    <message>
        <source>select the directory you want to load</source>
        <translation>Select the folder to import</translation>
    </message>
    <message>
        <source>save failed:unavailable project</source>
        <translation>Not saved: invalid project.</translation>
    </message>
    <message>
        <source>save success</source>
        <translation>Saved.</translation>
    </message>
    <message>
        <source>remove project directory success</source>
        <translation>The project folder was deleted.</translation>
    </message>
    <message>
        <source>remove project directory failed</source>
        <translation>Deleting the folder failed.</translation>
    </message>
    <message>
        <source>rename</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>the project rename failed</source>
        <translation>Renaming the project failed.</translation>
    </message>
    <message>
        <source>please select the directory you want to create</source>
        <translation>First select a target folder.</translation>
    </message>
    <message>
        <source>open file</source>
        <translation>Open File</translation>
    </message>
    <message>
        <source>load files successfully</source>
        <translation>The files were imported.</translation>
    </message>
    <message>
        <source>load files failed</source>
        <translation>Importing the files failed.</translation>
    </message>
    <message>
        <source>exist the same name file! do you want to overwrite it</source>
        <translation>Replace the existing file?</translation>
    </message>
    <message>
        <source>delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Are you sure to delete the file</source>
        <translation>Delete this file?</translation>
    </message>
    <message>
        <source>Are you sure to delete the dir</source>
        <translation>Delete this folder?</translation>
    </message>
    <message>
        <source>remove successfully</source>
        <translation>Deleted.</translation>
    </message>
    <message>
        <source>the file is modified, save first</source>
        <translation>Save the changes first?</translation>
    </message>
    <message>
        <source>rename file failed</source>
        <translation>Renaming the file failed.</translation>
    </message>
    <message>
        <source>rename file successfully</source>
        <translation>The file was renamed.</translation>
    </message>
    <message>
        <source>rename dir failed</source>
        <translation>Renaming the folder failed.</translation>
    </message>
    <message>
        <source>rename dir successfully</source>
        <translation>The folder was renamed.</translation>
    </message>
    <message>
        <source>the file is modified outside,do you want to reload it</source>
        <translation>File changed on disk. Reload?</translation>
    </message>
    <message>
        <source>choose the file to save the script in</source>
        <translation>Choose the File to Save the Script In</translation>
    </message>
    <message>
        <source>be being exporting script, please later</source>
        <translation>Exporting the script, please wait...</translation>
    </message>
    <message>
        <source>export script failed:</source>
        <translation>Exporting the script failed: </translation>
    </message>
    <message>
        <source>export script success, the file name is:</source>
        <translation>The script was exported to </translation>
    </message>
    <message>
        <source>the export was stopped: %1 was not written</source>
        <translation>The export was stopped: %1 was not written.</translation>
    </message>
    <message>
        <source>set work path successfully</source>
        <translation>The work folder was set.</translation>
    </message>
    <message>
        <source>move directory successfully</source>
        <translation>The folder was moved.</translation>
    </message>
    <message>
        <source>failed to move directory</source>
        <translation>Moving the folder failed.</translation>
    </message>
    <message>
        <source>set libs path successfully</source>
        <translation>The libraries folder was set.</translation>
    </message>
    <message>
        <source>set screenshot path successfully</source>
        <translation>The screenshots folder was set.</translation>
    </message>
    <message>
        <source>Backups of the last run: %1 restored, %2 given up.</source>
        <translation>Backups of the last run: %1 restored, %2 given up.</translation>
    </message>
    <message>
        <source>Backups of the last run: %1 restored, %2 given up, %3 kept for the next start.</source>
        <translation>Backups of the last run: %1 restored, %2 given up, %3 kept for the next start.</translation>
    </message>
    <message>
        <source>these backups could not be restored and are kept in %1:</source>
        <translation>These backups could not be restored and are kept in %1:</translation>
    </message>
    <message>
        <source>the backup of %1 that could not be restored at the start is kept in %2</source>
        <translation>The backup of %1 that could not be restored at the start is kept in %2.</translation>
    </message>
    <message>
        <source>file name cannot start with digit</source>
        <translation>The name starts with a digit.</translation>
    </message>
    <message>
        <source>file name cannot start with a dot</source>
        <translation>The name starts with a dot.</translation>
    </message>
    <message>
        <source>file name cannot contain illegal character</source>
        <translation>The name has a forbidden character.</translation>
    </message>
    <message>
        <source>Renaming is case-insensitive</source>
        <translation>Only the letter case differs.</translation>
    </message>
    <message>
        <source>exist the same file</source>
        <translation>A file with this name already exists.</translation>
    </message>
    <message>
        <source>the size of file name beyond the max length</source>
        <translation>The file name is too long.</translation>
    </message>
    <message>
        <source>file name cannot be null</source>
        <translation>The file name cannot be empty.</translation>
    </message>
    <message>
        <source>new file name</source>
        <translation>New File Name</translation>
    </message>
    <message>
        <source>ui</source>
        <translation>ui</translation>
    </message>
    <message>
        <source>main</source>
        <translation>main</translation>
    </message>
    <message>
        <source>the name cannot start with digit</source>
        <translation>The name starts with a digit.</translation>
    </message>
    <message>
        <source>the name cannot start with a dot</source>
        <translation>The name starts with a dot.</translation>
    </message>
    <message>
        <source>the name cannot contain illegal character</source>
        <translation>The name has a forbidden character.</translation>
    </message>
    <message>
        <source>the the same folder name</source>
        <translation>A folder of this name exists.</translation>
    </message>
    <message>
        <source>the the same project name</source>
        <translation>A project of this name exists.</translation>
    </message>
    <message>
        <source>the size of the name beyond the max length</source>
        <translation>The name is too long.</translation>
    </message>
    <message>
        <source>the name cannot be null</source>
        <translation>The name cannot be empty.</translation>
    </message>
    <message>
        <source>new folder name</source>
        <translation>New Folder Name</translation>
    </message>
    <message>
        <source>new project name</source>
        <translation>New Project Name</translation>
    </message>
    <message>
        <source>new project</source>
        <translation>NewProject</translation>
    </message>
    <message>
        <source>has same folder name</source>
        <translation>A folder of this name exists.</translation>
    </message>
    <message>
        <source>has same project name</source>
        <translation>A project of this name exists.</translation>
    </message>
    <message>
        <source>project attribute setting</source>
        <translation>Project Settings</translation>
    </message>
    <message>
        <source>key</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>value</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>c lib name</source>
        <translation>C library</translation>
    </message>
    <message>
        <source>lib entry</source>
        <translation>Entry function</translation>
    </message>
    <message>
        <source>select directory</source>
        <translation>Select Folder</translation>
    </message>
    <message>
        <source>work path setting</source>
        <translation>Folders</translation>
    </message>
    <message>
        <source>move directory</source>
        <translation>Move Folder</translation>
    </message>
    <message>
        <source>select origin directory</source>
        <translation>Select the Current Folder</translation>
    </message>
    <message>
        <source>select new directory</source>
        <translation>Select the New Folder</translation>
    </message>
    <message>
        <source>the two directories must not be the same or lie inside each other</source>
        <translation>The two folders must not be the same or lie inside each other.</translation>
    </message>
    <message>
        <source>the backup (%1) does not belong to the work folder</source>
        <translation>The backup %1 does not belong to the work folder.</translation>
    </message>
    <message>
        <source>source files</source>
        <translation>Source files</translation>
    </message>
    <message>
        <source>ui files</source>
        <translation>UI files</translation>
    </message>
    <message>
        <source>res files</source>
        <translation>Resources</translation>
    </message>
    <message>
        <source>lib files</source>
        <translation>Libraries</translation>
    </message>
    <message>
        <source>is exist</source>
        <translation> already exists.</translation>
    </message>
    <message>
        <source>delete file[</source>
        <translation>Could not delete the file [</translation>
    </message>
    <message>
        <source>delete dir[</source>
        <translation>Could not delete the folder [</translation>
    </message>
    <message>
        <source>] failed</source>
        <translation>].</translation>
    </message>
    <message>
        <source>the project config rename failed</source>
        <translation>Renaming the project failed.</translation>
    </message>
    <message>
        <source>the project was not created: </source>
        <translation>The project was not created: </translation>
    </message>
    <message>
        <source>what was made of it is left in %1</source>
        <translation>What was made of it is left in %1</translation>
    </message>
    <message>
        <source>the file(%1) was changed on disk after it was opened or last saved, do you want to overwrite it</source>
        <translation>The file %1 was changed on disk after it was opened or last saved. Overwrite it?</translation>
    </message>
    <message>
        <source>the file(%1) is not saved, the file on disk is kept</source>
        <translation>The file %1 was not saved; the file on disk is kept.</translation>
    </message>
    <message>
        <source>a folder or something else that is no file has that name</source>
        <translation>A folder or something else that is no file has this name.</translation>
    </message>
    <message>
        <source>a file or something else that is no folder has that name</source>
        <translation>A file or something else that is no folder has this name.</translation>
    </message>
    <message>
        <source>the name %1 is kept for the project of the UI preview</source>
        <translation>The name %1 is kept for the UI preview&apos;s project.</translation>
    </message>
</context>
<context>
    <name>RestoreModel</name>
    <message>
        <source>backup time</source>
        <translation>Backed up</translation>
    </message>
    <message>
        <source>project name</source>
        <translation>Project</translation>
    </message>
    <message>
        <source>file path</source>
        <translation>File</translation>
    </message>
</context>
<context>
    <name>RestoreSelectDialog</name>
    <message>
        <source>Restore</source>
        <translation>Restore Files</translation>
    </message>
    <message>
        <source>Check to abnormal last time out, please choose the file need to recover</source>
        <translation>Tavrin did not close normally last time. Choose the files to restore:</translation>
    </message>
    <message>
        <source>select all</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>These backups could not be restored last time and were kept, please choose the file need to recover</source>
        <translation>These backups could not be restored last time and were kept. Choose the files to restore:</translation>
    </message>
</context>
<context>
    <name>WorkPath</name>
    <message>
        <source>work path</source>
        <translation>Work folder</translation>
    </message>
    <message>
        <source>modify</source>
        <translation>Change...</translation>
    </message>
    <message>
        <source>screenshot path</source>
        <translation>Screenshots folder</translation>
    </message>
    <message>
        <source>libs path</source>
        <translation>Libraries folder</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>setProjectValue</name>
    <message>
        <source>add</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>remove</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>c lib setting</source>
        <translation>C libraries</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
</TS>
