<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>InputFileName</name>
    <message>
        <source>file name:</source>
        <translation>file name:</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>ok</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>cancel</translation>
    </message>
</context>
<context>
    <name>InputProjectName</name>
    <message>
        <source>input project name:</source>
        <translation>input project name:</translation>
    </message>
    <message>
        <source>import libs</source>
        <translation>import libs</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>ok</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>cancel</translation>
    </message>
</context>
<context>
    <name>MoveDirectory</name>
    <message>
        <source>original position:</source>
        <translation>original position:</translation>
    </message>
    <message>
        <source>select origin dir</source>
        <translation>select origin dir</translation>
    </message>
    <message>
        <source>new position:</source>
        <translation>new position:</translation>
    </message>
    <message>
        <source>select new dir</source>
        <translation>select new dir</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>no</source>
        <translation>no</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>cancel</translation>
    </message>
</context>
<context>
    <name>MyMainWindow</name>
    <message>
        <source>input folder name :</source>
        <translation>input folder name :</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>the project file is exist</source>
        <translation>the project file is exist</translation>
    </message>
    <message>
        <source>create dir failed</source>
        <translation>create dir failed</translation>
    </message>
    <message>
        <source>project [</source>
        <translation>project [</translation>
    </message>
    <message>
        <source>]is exist</source>
        <translation>]is exist</translation>
    </message>
    <message>
        <source>create project successful</source>
        <translation>create project successful</translation>
    </message>
    <message>
        <source>select the directory you want to load</source>
        <translation>select the directory you want to load</translation>
    </message>
    <message>
        <source>save failed:unavailable project</source>
        <translation>save failed:unavailable project</translation>
    </message>
    <message>
        <source>save success</source>
        <translation>save success</translation>
    </message>
    <message>
        <source>remove project directory success</source>
        <translation>remove project directory success</translation>
    </message>
    <message>
        <source>remove project directory failed</source>
        <translation>remove project directory failed</translation>
    </message>
    <message>
        <source>rename</source>
        <translation>rename</translation>
    </message>
    <message>
        <source>the project rename failed</source>
        <translation>the project rename failed</translation>
    </message>
    <message>
        <source>please select the directory you want to create</source>
        <translation>please select the directory you want to create</translation>
    </message>
    <message>
        <source>open file</source>
        <translation>open file</translation>
    </message>
    <message>
        <source>load files successfully</source>
        <translation>load files successfully</translation>
    </message>
    <message>
        <source>load files failed</source>
        <translation>load files failed</translation>
    </message>
    <message>
        <source>exist the same name file! do you want to overwrite it</source>
        <translation>exist the same name file! do you want to overwrite it</translation>
    </message>
    <message>
        <source>delete</source>
        <translation>delete</translation>
    </message>
    <message>
        <source>Are you sure to delete the file</source>
        <translation>Are you sure to delete the file</translation>
    </message>
    <message>
        <source>Are you sure to delete the dir</source>
        <translation>Are you sure to delete the dir</translation>
    </message>
    <message>
        <source>remove successfully</source>
        <translation>remove successfully</translation>
    </message>
    <message>
        <source>the file is modified, save first</source>
        <translation>the file is modified, save first</translation>
    </message>
    <message>
        <source>rename file failed</source>
        <translation>rename file failed</translation>
    </message>
    <message>
        <source>rename file successfully</source>
        <translation>rename file successfully</translation>
    </message>
    <message>
        <source>rename dir failed</source>
        <translation>rename dir failed</translation>
    </message>
    <message>
        <source>rename dir successfully</source>
        <translation>rename dir successfully</translation>
    </message>
    <message>
        <source>the file is modified outside,do you want to reload it</source>
        <translation>the file is modified outside,do you want to reload it</translation>
    </message>
    <message>
        <source>select the directory to store your script</source>
        <translation>select the directory to store your script</translation>
    </message>
    <message>
        <source>be being exporting script, please later</source>
        <translation>be being exporting script, please later</translation>
    </message>
    <message>
        <source>export script failed:</source>
        <translation>export script failed:</translation>
    </message>
    <message>
        <source>export script success, the file name is:</source>
        <translation>export script success, the file name is:</translation>
    </message>
    <message>
        <source>set work path successfully</source>
        <translation>set work path successfully</translation>
    </message>
    <message>
        <source>move directory successfully</source>
        <translation>move directory successfully</translation>
    </message>
    <message>
        <source>failed to move directory</source>
        <translation>failed to move directory</translation>
    </message>
    <message>
        <source>set libs path successfully</source>
        <translation>set libs path successfully</translation>
    </message>
    <message>
        <source>set screenshot path successfully</source>
        <translation>set screenshot path successfully</translation>
    </message>
    <message>
        <source>these backups could not be restored and are kept in %1:</source>
        <translation>these backups could not be restored and are kept in %1:</translation>
    </message>
    <message>
        <source>file name cannot start with digit</source>
        <translation>file name cannot start with digit</translation>
    </message>
    <message>
        <source>file name cannot contain illegal character</source>
        <translation>file name cannot contain illegal character</translation>
    </message>
    <message>
        <source>Renaming is case-insensitive</source>
        <translation>Renaming is case-insensitive</translation>
    </message>
    <message>
        <source>exist the same file</source>
        <translation>exist the same file</translation>
    </message>
    <message>
        <source>the size of file name beyond the max length</source>
        <translation>the size of file name beyond the max length</translation>
    </message>
    <message>
        <source>file name cannot be null</source>
        <translation>file name cannot be null</translation>
    </message>
    <message>
        <source>new file name</source>
        <translation>new file name</translation>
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
        <translation>the name cannot start with digit</translation>
    </message>
    <message>
        <source>the name cannot contain illegal character</source>
        <translation>the name cannot contain illegal character</translation>
    </message>
    <message>
        <source>the the same folder name</source>
        <translation>the the same folder name</translation>
    </message>
    <message>
        <source>the the same project name</source>
        <translation>the the same project name</translation>
    </message>
    <message>
        <source>the size of the name beyond the max length</source>
        <translation>the size of the name beyond the max length</translation>
    </message>
    <message>
        <source>the name cannot be null</source>
        <translation>the name cannot be null</translation>
    </message>
    <message>
        <source>new folder name</source>
        <translation>new folder name</translation>
    </message>
    <message>
        <source>new project name</source>
        <translation>new project name</translation>
    </message>
    <message>
        <source>new project</source>
        <translation>new project</translation>
    </message>
    <message>
        <source>has same folder name</source>
        <translation>has same folder name</translation>
    </message>
    <message>
        <source>has same project name</source>
        <translation>has same project name</translation>
    </message>
    <message>
        <source>project attribute setting</source>
        <translation>project attribute setting</translation>
    </message>
    <message>
        <source>key</source>
        <translation>key</translation>
    </message>
    <message>
        <source>value</source>
        <translation>value</translation>
    </message>
    <message>
        <source>c lib name</source>
        <translation>c lib name</translation>
    </message>
    <message>
        <source>lib entry</source>
        <translation>lib entry</translation>
    </message>
    <message>
        <source>select directory</source>
        <translation>select directory</translation>
    </message>
    <message>
        <source>work path setting</source>
        <translation>work path setting</translation>
    </message>
    <message>
        <source>move directory</source>
        <translation>move directory</translation>
    </message>
    <message>
        <source>select origin directory</source>
        <translation>select origin directory</translation>
    </message>
    <message>
        <source>select new directory</source>
        <translation>select new directory</translation>
    </message>
    <message>
        <source>the two directories must not be the same or lie inside each other</source>
        <translation>the two directories must not be the same or lie inside each other</translation>
    </message>
    <message>
        <source>the backup (%1) does not belong to the work folder</source>
        <translation>the backup (%1) does not belong to the work folder</translation>
    </message>
    <message>
        <source>source files</source>
        <translation>source files</translation>
    </message>
    <message>
        <source>ui files</source>
        <translation>ui files</translation>
    </message>
    <message>
        <source>res files</source>
        <translation>res files</translation>
    </message>
    <message>
        <source>lib files</source>
        <translation>lib files</translation>
    </message>
    <message>
        <source>is exist</source>
        <translation>is exist</translation>
    </message>
    <message>
        <source>delete file[</source>
        <translation>delete file[</translation>
    </message>
    <message>
        <source>delete dir[</source>
        <translation>delete dir[</translation>
    </message>
    <message>
        <source>the project config rename failed</source>
        <translation>the project config rename failed</translation>
    </message>
</context>
<context>
    <name>RestoreModel</name>
    <message>
        <source>backup time</source>
        <translation>backup time</translation>
    </message>
    <message>
        <source>project name</source>
        <translation>project name</translation>
    </message>
    <message>
        <source>file path</source>
        <translation>file path</translation>
    </message>
</context>
<context>
    <name>RestoreSelectDialog</name>
    <message>
        <source>Restore</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>Check to abnormal last time out, please choose the file need to recover</source>
        <translation>Check to abnormal last time out, please choose the file need to recover</translation>
    </message>
    <message>
        <source>select all</source>
        <translation>select all</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>cancel</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>ok</translation>
    </message>
</context>
<context>
    <name>WorkPath</name>
    <message>
        <source>work path</source>
        <translation>work path</translation>
    </message>
    <message>
        <source>modify</source>
        <translation>modify</translation>
    </message>
    <message>
        <source>screenshot path</source>
        <translation>screenshot path</translation>
    </message>
    <message>
        <source>libs path</source>
        <translation>libs path</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>ok</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>cancel</translation>
    </message>
</context>
<context>
    <name>setProjectValue</name>
    <message>
        <source>add</source>
        <translation>add</translation>
    </message>
    <message>
        <source>remove</source>
        <translation>remove</translation>
    </message>
    <message>
        <source>c lib setting</source>
        <translation>c lib setting</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>ok</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>cancel</translation>
    </message>
</context>
</TS>
