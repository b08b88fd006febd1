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
    <message>
        <source>the database engine could not be used</source>
        <translation>the database engine could not be used</translation>
    </message>
    <message>
        <source>another program is using the database</source>
        <translation>another program is using the database</translation>
    </message>
    <message>
        <source>the database may only be read</source>
        <translation>the database may only be read</translation>
    </message>
    <message>
        <source>the database file could not be read or written</source>
        <translation>the database file could not be read or written</translation>
    </message>
    <message>
        <source>the database is damaged</source>
        <translation>the database is damaged</translation>
    </message>
    <message>
        <source>the database file cannot be opened</source>
        <translation>the database file cannot be opened</translation>
    </message>
    <message>
        <source>the file is not a database</source>
        <translation>the file is not a database</translation>
    </message>
    <message>
        <source>the database engine reported the error %1</source>
        <translation>the database engine reported the error %1</translation>
    </message>
    <message>
        <source>the bookmarks and breakpoints that wait for the bookmark database %1 could not be kept on disk (%2): they are lost if the program ends before they are stored</source>
        <translation>The bookmarks and breakpoints that wait for the bookmark database %1 could not be kept on disk (%2): they are lost if the program ends before they are stored.</translation>
    </message>
    <message>
        <source>the file system has no locks</source>
        <translation>the file system has no locks</translation>
    </message>
    <message>
        <source>the bookmarks and breakpoints that waited for the bookmark database %1 are stored now</source>
        <translation>The bookmarks and breakpoints that waited for the bookmark database %1 are stored now.</translation>
    </message>
    <message>
        <source>%1 changes of bookmarks and breakpoints that waited when the program last ended still wait: another program holds the bookmark database %2; they are stored as soon as it is free</source>
        <translation>%1 changes of bookmarks and breakpoints that waited when the program last ended still wait: another program holds the bookmark database %2. They will be stored as soon as it is free.</translation>
    </message>
    <message>
        <source>%1 changes of bookmarks and breakpoints that waited when the program last ended are stored in the bookmark database %2</source>
        <translation>%1 changes of bookmarks and breakpoints that waited when the program last ended are stored in the bookmark database %2.</translation>
    </message>
    <message>
        <source>the bookmarks and breakpoints of %1 could not be read when it was opened: another program holds the bookmark database %2; they are shown as soon as it is free</source>
        <translation>The bookmarks and breakpoints of %1 could not be read when it was opened: another program holds the bookmark database %2. They will be shown as soon as it is free.</translation>
    </message>
</context>
</TS>
