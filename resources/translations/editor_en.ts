<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>open file(</source>
        <translation>Opening the file (</translation>
    </message>
    <message>
        <source>) failed</source>
        <translation>) failed.</translation>
    </message>
    <message>
        <source>save file(</source>
        <translation>Saving the file (</translation>
    </message>
    <message>
        <source>the text code %1 of file(%2) is not supported, the file is not converted</source>
        <translation>The character set %1 of the file %2 is not supported; the file was not converted.</translation>
    </message>
    <message>
        <source>sort code failed! </source>
        <translation>Formatting failed: </translation>
    </message>
    <message>
        <source>the bookmark store (%1) is not used: %2 is not a regular file; bookmarks and breakpoints are neither read from it nor saved to it</source>
        <translation>The bookmark store %1 is not used: %2 is not a regular file. Bookmarks and breakpoints are neither read from it nor saved to it.</translation>
    </message>
</context>
</TS>
