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
        <source>MyCommand</source>
        <translation>Command Panel</translation>
    </message>
</context>
</TS>
