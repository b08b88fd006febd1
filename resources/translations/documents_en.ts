<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>the file(%1) is too large to open in the editor</source>
        <translation>The file %1 is too large to open in the editor.</translation>
    </message>
    <message>
        <source>the text code %1 of file(%2) is not supported, the file is not opened</source>
        <translation>The character set %1 of the file %2 is not supported; the file was not opened.</translation>
    </message>
    <message>
        <source>the text code of file(%1) cannot be determined, the file is not opened</source>
        <translation>The character set of the file %1 cannot be determined; the file was not opened.</translation>
    </message>
    <message>
        <source>the file text code is </source>
        <translation>The file&apos;s character set is </translation>
    </message>
    <message>
        <source>,do you want to convert to utf-8</source>
        <translation>. Do you want to convert it to UTF-8?</translation>
    </message>
    <message>
        <source>save modify</source>
        <translation>Save Changes</translation>
    </message>
    <message>
        <source>do you want to save to </source>
        <translation>Save the changes to %1?</translation>
    </message>
    <message>
        <source>the file is removed outside,do you want to save it</source>
        <translation>File deleted on disk. Save it?</translation>
    </message>
    <message>
        <source>the file is not supported!</source>
        <translation>This file type is not supported.</translation>
    </message>
    <message>
        <source>no error</source>
        <translation>No errors found.</translation>
    </message>
    <message>
        <source>style setting</source>
        <translation>Style Settings</translation>
    </message>
    <message>
        <source>label</source>
        <translation>Style</translation>
    </message>
    <message>
        <source>color</source>
        <translation>Color</translation>
    </message>
    <message>
        <source>font</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>font size</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>font style</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>select color</source>
        <translation>Select Color</translation>
    </message>
    <message>
        <source>the file(%1) is larger than %2 MB, it is not checked here; its package build checks it</source>
        <translation>The file %1 is larger than %2 MB; it is not checked here. Building its package checks it.</translation>
    </message>
    <message>
        <source>the file(%1) is larger than %2 MB, it is not formatted</source>
        <translation>The file %1 is larger than %2 MB; it is not formatted.</translation>
    </message>
</context>
<context>
    <name>MyMainWindow</name>
    <message>
        <source>Only support the Lua files</source>
        <translation>Only Lua files can be folded.</translation>
    </message>
</context>
<context>
    <name>SetLexerDialog</name>
    <message>
        <source>font color setting</source>
        <translation>Fonts and Colors</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
</TS>
