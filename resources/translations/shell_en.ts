<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>This is no translation file: </source>
        <translation>This is no translation file: </translation>
    </message>
    <message>
        <source>ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>no</source>
        <translation>No</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>tip</source>
        <translation>Tavrin</translation>
    </message>
    <message>
        <source>cannot find the config of style</source>
        <translation>The style sheet is missing.</translation>
    </message>
    <message>
        <source>the settings store is not used: %1; settings changed in this session are kept only until it ends</source>
        <translation>The settings store is not used: %1. Settings changed in this session are kept only until it ends.</translation>
    </message>
    <message>
        <source>the disk that holds %1 is full</source>
        <translation>the disk that holds %1 is full</translation>
    </message>
    <message>
        <source>%1 could not be written (a folder the program may not write in, or a full disk): the settings changed are kept only until this session ends</source>
        <translation>%1 could not be written (a folder the program may not write in, or a full disk): the settings changed are kept only until this session ends.</translation>
    </message>
    <message>
        <source>%1 is not a regular file</source>
        <translation>%1 is not a regular file</translation>
    </message>
    <message>
        <source>%1 is held by another program</source>
        <translation>%1 is held by another program</translation>
    </message>
    <message>
        <source>%1 is not a database the program can read and write (%2)</source>
        <translation>%1 is not a database the program can read and write (%2)</translation>
    </message>
    <message>
        <source>%1 is a link, not a lock file</source>
        <translation>%1 is a link, not a lock file</translation>
    </message>
    <message>
        <source>%1 cannot be read</source>
        <translation>%1 cannot be read</translation>
    </message>
    <message>
        <source>%1 cannot be read and written</source>
        <translation>%1 cannot be read and written</translation>
    </message>
    <message>
        <source>%1 is not used: %2; its defaults are used in this session</source>
        <translation>%1 is not used: %2. Its defaults are used in this session.</translation>
    </message>
    <message>
        <source>%1; the interface shows its English source texts</source>
        <translation>%1. The interface shows its English source texts.</translation>
    </message>
    <message>
        <source>%1; Qt's own dialogs show their English texts</source>
        <translation>%1. Qt's own dialogs show their English texts.</translation>
    </message>
    <message>
        <source>%1 already exists, do you want to replace it?</source>
        <translation>%1 already exists. Replace it?</translation>
    </message>
    <message>
        <source>Are you sure to delete &quot;%1&quot;?</source>
        <translation>Delete &quot;%1&quot;?</translation>
    </message>
    <message>
        <source>&quot;%1&quot; could not be deleted</source>
        <translation>&quot;%1&quot; could not be deleted.</translation>
    </message>
    <message>
        <source>Tavrin is already running; its window was brought to the front</source>
        <translation>Tavrin is already running. Its window was brought to the front.</translation>
    </message>
    <message>
        <source>Tavrin is already running, but its window could not be brought to the front</source>
        <translation>Tavrin is already running, but its window could not be brought to the front.</translation>
    </message>
    <message>
        <source>no private runtime folder (XDG_RUNTIME_DIR)</source>
        <translation>no private runtime folder (XDG_RUNTIME_DIR)</translation>
    </message>
    <message>
        <source>Tavrin cannot make sure that it is the only copy using these folders; another copy started with them could lose what this one stores there:
%1</source>
        <translation>Tavrin cannot make sure that it is the only copy using these folders. Another copy started with them could lose what this one stores there:
%1</translation>
    </message>
    <message>
        <source>no private runtime folder (%1 is missing, or others may enter it)</source>
        <translation>no private runtime folder (%1 is missing, or others may enter it)</translation>
    </message>
    <message>
        <source>Tavrin is still finishing the work of its last run; start it again once it has ended</source>
        <translation>Tavrin is still finishing the work of its last run. Start it again once it has ended.</translation>
    </message>
    <message>
        <source>the file choosers&apos; own settings are not used: %1; the folders and colours they remember are kept only until this session ends</source>
        <translation>The file choosers&apos; own settings are not used: %1. The folders and colours they remember are kept only until this session ends.</translation>
    </message>
    <message>
        <source>%1 cannot be locked: its file system locks only files this user may write, and this user may only read it</source>
        <translation>%1 cannot be locked: its file system locks only files this user may write, and this user may only read it</translation>
    </message>
</context>
<context>
    <name>TabWidthSettingDlg</name>
    <message>
        <source>TabWidthSettingDlg</source>
        <translation>Tab Width</translation>
    </message>
    <message>
        <source>Tab Width:</source>
        <translation>Tab width:</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>VornRemoveProjectDlg</name>
    <message>
        <source>VornRemoveProjectDlg</source>
        <translation>Remove Project</translation>
    </message>
    <message>
        <source>Are you sure to delete the project, and close any open files</source>
        <translation>Remove the project from the list and close its open files?</translation>
    </message>
    <message>
        <source>Whether to delete the local file</source>
        <translation>Also delete its files on disk</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>no</source>
        <translation>No</translation>
    </message>
</context>
</TS>
