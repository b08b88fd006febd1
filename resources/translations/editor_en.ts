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
        <source>the bookmark store (%1) is not used: %2; bookmarks and breakpoints are kept only until this session ends</source>
        <translation>The bookmark store %1 is not used: %2. Bookmarks and breakpoints are kept only until this session ends.</translation>
    </message>
    <message>
        <source>another program holds the bookmark database %1: the bookmarks and breakpoints changed now wait and are stored as soon as it is free</source>
        <translation>Another program holds the bookmark database %1: the bookmarks and breakpoints changed now wait and will be stored as soon as it is free.</translation>
    </message>
    <message>
        <source>changes of bookmarks and breakpoints could not be stored (%1 in all): another program holds the bookmark database %2</source>
        <translation>Changes of bookmarks and breakpoints could not be stored (%1 in all): another program holds the bookmark database %2.</translation>
    </message>
    <message>
        <source>%1 has a %2 &quot;%3&quot; where the bookmark and breakpoint tables belong, the file is left as it is and not used</source>
        <translation>%1 has a %2 &quot;%3&quot; where the bookmark and breakpoint tables belong; the file is left as it is and not used</translation>
    </message>
</context>
</TS>
