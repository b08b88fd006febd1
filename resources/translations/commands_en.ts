<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>search...</source>
        <translation>Search...</translation>
    </message>
    <message>
        <source>lexer:</source>
        <translation>Prototype:</translation>
    </message>
    <message>
        <source>example:</source>
        <translation>Example:</translation>
    </message>
    <message>
        <source>the document is read-only while debugging, nothing is inserted</source>
        <translation>The document is read-only while debugging; nothing was inserted.</translation>
    </message>
    <message>
        <source>the file(%1) is larger than %2 MB, no UI control is inserted into it</source>
        <translation>The file %1 is larger than %2 MB; no UI control is inserted into it.</translation>
    </message>
    <message>
        <source>functions from line %1 on are not listed</source>
        <translation>Functions from line %1 on are not listed</translation>
    </message>
    <message>
        <source>the list holds the functions of the first %1 MB of the text, at most %2 of them</source>
        <translation>The list holds the functions in the first %1 MB of the text, at most %2 of them.</translation>
    </message>
    <message>
        <source>the API database %1 cannot be read: %2</source>
        <translation>The API database %1 cannot be read: %2</translation>
    </message>
</context>
<context>
    <name>Instruction</name>
    <message>
        <source>Form</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>copy the code</source>
        <translation>Copy the example</translation>
    </message>
</context>
<context>
    <name>MyCommand</name>
    <message>
        <source>main chunk</source>
        <translation>main chunk</translation>
    </message>
    <message>
        <source>main chunk at line %1 (defined in %2)</source>
        <translation>main chunk at line %1 (defined in %2)</translation>
    </message>
    <message>
        <source>%1 at line %2 (defined at %3:%4)</source>
        <translation>%1 at line %2 (defined at %3:%4)</translation>
    </message>
    <message>
        <source>anonymous function</source>
        <translation>anonymous function</translation>
    </message>
    <message>
        <source>global %1</source>
        <translation>global %1</translation>
    </message>
    <message>
        <source>local %1</source>
        <translation>local %1</translation>
    </message>
    <message>
        <source>method %1</source>
        <translation>method %1</translation>
    </message>
    <message>
        <source>field %1</source>
        <translation>field %1</translation>
    </message>
    <message>
        <source>upvalue %1</source>
        <translation>upvalue %1</translation>
    </message>
    <message>
        <source>function %1</source>
        <translation>function %1</translation>
    </message>
    <message>
        <source>constant %1</source>
        <translation>constant %1</translation>
    </message>
    <message>
        <source>metamethod %1</source>
        <translation>metamethod %1</translation>
    </message>
    <message>
        <source>for iterator %1</source>
        <translation>for iterator %1</translation>
    </message>
    <message>
        <source>functions</source>
        <translation>Functions</translation>
    </message>
    <message>
        <source>API</source>
        <translation>API</translation>
    </message>
    <message>
        <source>controls</source>
        <translation>Controls</translation>
    </message>
    <message>
        <source>devices</source>
        <translation>Devices</translation>
    </message>
    <message>
        <source>bookmarks</source>
        <translation>Bookmarks</translation>
    </message>
    <message>
        <source>call stack</source>
        <translation>Call Stack</translation>
    </message>
    <message>
        <source>MyCommand</source>
        <translation>Command Panel</translation>
    </message>
</context>
</TS>
