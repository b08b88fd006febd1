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
        <translation>the disk is full</translation>
    </message>
    <message>
        <source>the file system is read-only</source>
        <translation>the file system is read-only</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <source>the file or its folder does not exist</source>
        <translation>the file or its folder does not exist</translation>
    </message>
    <message>
        <source>the name is too long</source>
        <translation>the name is too long</translation>
    </message>
    <message>
        <source>not every byte reached the file</source>
        <translation>not every byte reached the file</translation>
    </message>
    <message>
        <source>it is a folder</source>
        <translation>it is a folder</translation>
    </message>
    <message>
        <source>a part of the path is not a folder</source>
        <translation>a part of the path is not a folder</translation>
    </message>
    <message>
        <source>a link leads to itself or through too many links</source>
        <translation>a link leads to itself or through too many links</translation>
    </message>
    <message>
        <source>something of that name is already there</source>
        <translation>something of that name is already there</translation>
    </message>
    <message>
        <source>the folder is not empty</source>
        <translation>the folder is not empty</translation>
    </message>
    <message>
        <source>not enough memory</source>
        <translation>not enough memory</translation>
    </message>
    <message>
        <source>the connection was refused</source>
        <translation>the connection was refused</translation>
    </message>
    <message>
        <source>no answer came in time</source>
        <translation>no answer came in time</translation>
    </message>
    <message>
        <source>the address cannot be reached</source>
        <translation>the address cannot be reached</translation>
    </message>
    <message>
        <source>the system reported the error %1</source>
        <translation>the system reported the error %1</translation>
    </message>
    <message>
        <source>the folder %1 holds &apos;;&apos; or &apos;?&apos;, which Lua&apos;s module search cannot take, so no module is loaded from it</source>
        <translation>the folder %1 holds &apos;;&apos; or &apos;?&apos;, which Lua&apos;s module search cannot take, so no module is loaded from it</translation>
    </message>
    <message>
        <source>the file would grow past the size the system allows</source>
        <translation>the file would grow past the size the system allows</translation>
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
    <message>
        <source>a save of %1 was stopped while it wrote into the file, which may now hold part of the new text and part of the old; its old content is kept in %2</source>
        <translation>A save of %1 was stopped while it wrote into the file, which may now hold part of the new text and part of the old; its old content is kept in %2.</translation>
    </message>
    <message>
        <source>%1 is no longer there; its old content stays in %2</source>
        <translation>%1 is no longer there; its old content stays in %2.</translation>
    </message>
    <message>
        <source>what it holds now could not be kept (%1)</source>
        <translation>what it holds now could not be kept (%1)</translation>
    </message>
    <message>
        <source>%1 was saved; the copy of its old content kept when an earlier save of it was stopped is no longer offered back and stays in %2</source>
        <translation>%1 was saved; the copy of its old content kept when an earlier save of it was stopped is no longer offered back and stays in %2.</translation>
    </message>
    <message>
        <source>what %1 held before it was written over is kept in %2</source>
        <translation>What %1 held before it was written over is kept in %2.</translation>
    </message>
    <message>
        <source>the unsaved text of %1 could not be kept (%2); it stays in its tab</source>
        <translation>The unsaved text of %1 could not be kept (%2); it stays in its tab.</translation>
    </message>
    <message>
        <source>the unsaved text of %1 that the reload replaced is kept in %2</source>
        <translation>The unsaved text of %1 that the reload replaced is kept in %2.</translation>
    </message>
    <message>
        <source>a save of %1 was stopped while it wrote into the file, which is no longer there (renamed or removed); its old content is kept in %2</source>
        <translation>A save of %1 was stopped while it wrote into the file, which is no longer there (renamed or removed); its old content is kept in %2.</translation>
    </message>
    <message>
        <source>a save of %1 was stopped while it wrote into the file, which has been changed since; its old content is kept in %2</source>
        <translation>A save of %1 was stopped while it wrote into the file, which has been changed since; its old content is kept in %2.</translation>
    </message>
    <message>
        <source>a later save of %1 was stopped too; what the file held before it is kept in %2</source>
        <translation>A later save of %1 was stopped too; what the file held before it is kept in %2.</translation>
    </message>
    <message>
        <source>the old content of %1 was put back; what the file held before is kept in %2</source>
        <translation>The old content of %1 was put back; what the file held before is kept in %2.</translation>
    </message>
    <message>
        <source>A save of %1 was stopped while it wrote into the file. Put its old content back from %2? What the file holds now is kept too. No keeps both as they are and does not ask again.</source>
        <translation>A save of %1 was stopped while it wrote into the file. Put its old content back from %2? What the file holds now is kept too. No keeps both as they are and does not ask again.</translation>
    </message>
    <message>
        <source>the file system cannot lock files</source>
        <translation>the file system cannot lock files</translation>
    </message>
    <message>
        <source>the file&apos;s server no longer knows it (it was removed or replaced there)</source>
        <translation>the file&apos;s server no longer knows it (it was removed or replaced there)</translation>
    </message>
    <message>
        <source>the disk or its file system failed to read or write</source>
        <translation>the disk or its file system failed to read or write</translation>
    </message>
    <message>
        <source>its owner and group</source>
        <translation>its owner and group</translation>
    </message>
    <message>
        <source>its set-user-ID bit</source>
        <translation>its set-user-ID bit</translation>
    </message>
    <message>
        <source>its set-group-ID bit</source>
        <translation>its set-group-ID bit</translation>
    </message>
    <message>
        <source>its mode</source>
        <translation>its mode</translation>
    </message>
    <message>
        <source>its access ACL</source>
        <translation>its access ACL</translation>
    </message>
    <message>
        <source>its extended attribute %1</source>
        <translation>its extended attribute %1</translation>
    </message>
    <message>
        <source>, </source>
        <comment>between the things of a list</comment>
        <translation>, </translation>
    </message>
    <message>
        <source>%1 was written, but it could not keep %2 (%3)</source>
        <translation>%1 was written, but it could not keep %2 (%3).</translation>
    </message>
</context>
</TS>
