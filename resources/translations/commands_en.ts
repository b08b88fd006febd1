<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>search...</source>
        <translation>search...</translation>
    </message>
    <message>
        <source>lexer:</source>
        <translation>lexer:</translation>
    </message>
    <message>
        <source>example:</source>
        <translation>example:</translation>
    </message>
    <message>
        <source>the document is read-only while debugging, nothing is inserted</source>
        <translation>the document is read-only while debugging, nothing is inserted</translation>
    </message>
</context>
<context>
    <name>Instruction</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>copy the code</source>
        <translation>copy the code</translation>
    </message>
</context>
<context>
    <name>MyCommand</name>
    <message>
        <source>MyCommand</source>
        <translation>MyCommand</translation>
    </message>
</context>
</TS>
