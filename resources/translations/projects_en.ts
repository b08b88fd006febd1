<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source> is unvalid</source>
        <translation> is not valid.</translation>
    </message>
    <message>
        <source>some directory is not exists,the project need directory(ui,res,src)</source>
        <translation>Some folders are missing: a project needs the folders ui, res and src.</translation>
    </message>
    <message>
        <source>the project is exist in work path</source>
        <translation>The project already exists.</translation>
    </message>
    <message>
        <source>import the project into the work path failed</source>
        <translation>Importing the project failed.</translation>
    </message>
    <message>
        <source>the entry script (%1) is not inside the src folder</source>
        <translation>The entry script %1 is not inside the src folder.</translation>
    </message>
    <message>
        <source>hack code</source>
        <translation>do end</translation>
    </message>
    <message>
        <source>copy the debugger library (%1) failed</source>
        <translation>Copying the debugger library %1 failed.</translation>
    </message>
    <message>
        <source>stopped while the package was being built: nothing was sent to the phone</source>
        <translation>Stopped while the package was being built: nothing was sent to the phone.</translation>
    </message>
    <message>
        <source>compress failed</source>
        <translation>Compressing the package failed.</translation>
    </message>
    <message>
        <source>cannot create the temporary folder in %1</source>
        <translation>Cannot create a temporary folder in %1.</translation>
    </message>
    <message>
        <source>the archive entry (%1) lies outside the target folder</source>
        <translation>The archive entry %1 lies outside the target folder.</translation>
    </message>
    <message>
        <source>the link (%1) leads out of %2, it is not followed</source>
        <translation>The link %1 leads out of %2 and is not followed.</translation>
    </message>
    <message>
        <source>the link (%1) leads to itself or to a folder above it, it is not followed</source>
        <translation>The link %1 leads to itself or to a folder above it and is not followed.</translation>
    </message>
    <message>
        <source>the folder (%1) is a link that leads out of %2, nothing is written through it</source>
        <translation>The folder %1 is a link that leads out of %2; nothing is written through it.</translation>
    </message>
    <message>
        <source>not every file of %1 could be put back as it was</source>
        <translation>Not every file in %1 could be restored to what it was.</translation>
    </message>
    <message>
        <source>nothing was moved, %1 is left as it was</source>
        <translation>Nothing was moved; %1 is left as it was.</translation>
    </message>
    <message>
        <source>the content was copied into %1, but %2 could not be removed completely: what is left in it was not moved</source>
        <translation>The content was copied into %1, but %2 could not be removed completely; what is left in it was not moved.</translation>
    </message>
    <message>
        <source>the name of the file (%1) is not valid UTF-8, the file cannot be copied</source>
        <translation>The file name %1 is not valid UTF-8; the file cannot be copied.</translation>
    </message>
    <message>
        <source>the name of %1 is not valid UTF-8: it is not opened, searched or packed; give it a valid name outside the program</source>
        <translation>The name %1 is not valid UTF-8: it is not opened, searched or packed. Give it a valid name outside the program.</translation>
    </message>
    <message>
        <source>the name of %1 holds \ or :, which the phone cannot unpack: rename it to build the package</source>
        <translation>The name %1 holds \ or :, which the phone cannot unpack. Rename it to build the package.</translation>
    </message>
    <message>
        <source>the backup copy of %1 could not be written (%2); its unsaved changes have no backup</source>
        <translation>The backup copy of %1 could not be written (%2). Its unsaved changes have no backup.</translation>
    </message>
    <message>
        <source>the bookmarks and breakpoints of the backup copy of %1 could not be written (%2)</source>
        <translation>The bookmarks and breakpoints of the backup copy of %1 could not be written (%2)</translation>
    </message>
    <message>
        <source>a folder stands in its place</source>
        <translation>a folder stands in its place</translation>
    </message>
    <message>
        <source>the project file is not kept up to date: %1</source>
        <translation>The project file is not kept up to date: %1</translation>
    </message>
</context>
</TS>
