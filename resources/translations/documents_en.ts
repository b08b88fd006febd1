<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>the file(%1) is too large to open in the editor</source>
        <translation>the file(%1) is too large to open in the editor</translation>
    </message>
    <message>
        <source>the text code %1 of file(%2) is not supported, the file is not opened</source>
        <translation>the text code %1 of file(%2) is not supported, the file is not opened</translation>
    </message>
    <message>
        <source>the text code of file(%1) cannot be determined, the file is not opened</source>
        <translation>the text code of file(%1) cannot be determined, the file is not opened</translation>
    </message>
    <message>
        <source>the file text code is </source>
        <translation>the file text code is </translation>
    </message>
    <message>
        <source>,do you want to convert to utf-8</source>
        <translation>,do you want to convert to utf-8</translation>
    </message>
    <message>
        <source>save modify</source>
        <translation>save modify</translation>
    </message>
    <message>
        <source>do you want to save to </source>
        <translation>do you want to save to </translation>
    </message>
    <message>
        <source>the file is removed outside,do you want to save it</source>
        <translation>the file is removed outside,do you want to save it</translation>
    </message>
    <message>
        <source>the file is not supported!</source>
        <translation>the file is not supported!</translation>
    </message>
    <message>
        <source>no error</source>
        <translation>no error</translation>
    </message>
    <message>
        <source>style setting</source>
        <translation>style setting</translation>
    </message>
    <message>
        <source>label</source>
        <translation>label</translation>
    </message>
    <message>
        <source>color</source>
        <translation>color</translation>
    </message>
    <message>
        <source>font</source>
        <translation>font</translation>
    </message>
    <message>
        <source>font size</source>
        <translation>font size</translation>
    </message>
    <message>
        <source>font style</source>
        <translation>font style</translation>
    </message>
    <message>
        <source>select color</source>
        <translation>select color</translation>
    </message>
</context>
<context>
    <name>MyMainWindow</name>
    <message>
        <source>Only support the Lua files</source>
        <translation>Only support the Lua files</translation>
    </message>
</context>
<context>
    <name>SetLexerDialog</name>
    <message>
        <source>font color setting</source>
        <translation>font color setting</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>ok</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>cancel</translation>
    </message>
</context>
</TS>
