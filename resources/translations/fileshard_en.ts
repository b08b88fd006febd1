<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>the file(%1) is too large to be opened as text</source>
        <translation>The file %1 is too large to be opened as text.</translation>
    </message>
    <message>
        <source>the text of file(%1) cannot be read as %2</source>
        <translation>The text of the file %1 cannot be read as %2.</translation>
    </message>
    <message>
        <source>the text code of file(%1) cannot be determined, the file is not converted</source>
        <translation>The character set of the file %1 cannot be determined; the file was not converted.</translation>
    </message>
    <message>
        <source>the link (%1) leads out of the project folder, it is not followed</source>
        <translation>The link %1 leads out of the project folder and is not followed.</translation>
    </message>
    <message>
        <source>the archive entry (%1) would be written through the link %2</source>
        <translation>The archive entry %1 would be written through the link %2; it was refused.</translation>
    </message>
    <message>
        <source>the entry script (%1) does not exist</source>
        <translation>The entry script %1 does not exist.</translation>
    </message>
    <message>
        <source>the file(%1) holds a zero byte, the editor cannot show it whole, the file is not opened</source>
        <translation>The file %1 contains a zero byte, so the editor cannot show all of it; the file was not opened.</translation>
    </message>
    <message>
        <source>the file (%1) is not a regular file, it is not read</source>
        <translation>%1 is not a regular file; it was not read.</translation>
    </message>
    <message>
        <source>the disk is full</source>
        <translation>The disk is full.</translation>
    </message>
    <message>
        <source>the file system is read-only</source>
        <translation>The file system is read-only.</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>Permission denied.</translation>
    </message>
    <message>
        <source>the file or its folder does not exist</source>
        <translation>The file or its folder does not exist.</translation>
    </message>
    <message>
        <source>the name is too long</source>
        <translation>The name is too long.</translation>
    </message>
    <message>
        <source>not every byte reached the file</source>
        <translation>Not every byte reached the file.</translation>
    </message>
    <message>
        <source>it is not a regular file (a pipe, a device or a socket), it is not written over</source>
        <translation>It is not a regular file (a pipe, a device or a socket); it is not written over.</translation>
    </message>
    <message>
        <source>no copy of its old content could be kept (%1)</source>
        <translation>No copy of its old content could be kept (%1).</translation>
    </message>
    <message>
        <source>its old content is kept in %1</source>
        <translation>Its old content is kept in %1.</translation>
    </message>
    <message>
        <source>a save was stopped while it wrote into its file; that file&apos;s old content is kept in %1</source>
        <translation>A save was stopped while it wrote into its file; that file&apos;s old content is kept in %1.</translation>
    </message>
</context>
</TS>
