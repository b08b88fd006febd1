<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>open file(</source>
        <translation>open file(</translation>
    </message>
    <message>
        <source>) failed</source>
        <translation>) failed</translation>
    </message>
    <message>
        <source>save file(</source>
        <translation>save file(</translation>
    </message>
    <message>
        <source>the text code %1 of file(%2) is not supported, the file is not converted</source>
        <translation>the text code %1 of file(%2) is not supported, the file is not converted</translation>
    </message>
    <message>
        <source>sort code failed! </source>
        <translation>sort code failed! </translation>
    </message>
</context>
</TS>
