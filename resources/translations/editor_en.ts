<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <location filename="../../editor/textfile.cpp" line="61"/>
        <source>open file(</source>
        <translation>open file(</translation>
    </message>
    <message>
        <location filename="../../editor/textfile.cpp" line="61"/>
        <location filename="../../editor/textfile.cpp" line="66"/>
        <source>) failed</source>
        <translation>) failed</translation>
    </message>
    <message>
        <location filename="../../editor/textfile.cpp" line="66"/>
        <source>save file(</source>
        <translation>save file(</translation>
    </message>
    <message>
        <location filename="../../editor/textfile.cpp" line="162"/>
        <source>the text code %1 of file(%2) is not supported, the file is not converted</source>
        <translation>the text code %1 of file(%2) is not supported, the file is not converted</translation>
    </message>
    <message>
        <location filename="../../editor/codecheck.cpp" line="187"/>
        <location filename="../../editor/codecheck.cpp" line="198"/>
        <source>sort code failed! </source>
        <translation>sort code failed! </translation>
    </message>
</context>
</TS>
