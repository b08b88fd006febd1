<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <source>the file(%1) is too large to open in the editor</source>
        <translation>文件(%1)太大，无法在编辑器中打开</translation>
    </message>
    <message>
        <source>the text code %1 of file(%2) is not supported, the file is not opened</source>
        <translation>不支持文件(%2)的编码 %1，文件未打开</translation>
    </message>
    <message>
        <source>the text code of file(%1) cannot be determined, the file is not opened</source>
        <translation>无法确定文件(%1)的编码，文件未打开</translation>
    </message>
    <message>
        <source>the file text code is </source>
        <translation>文件编码是</translation>
    </message>
    <message>
        <source>,do you want to convert to utf-8</source>
        <translation>，是否转换为utf-8</translation>
    </message>
    <message>
        <source>the breakpoints of %1 could not be stored, another program holds the bookmark database; they are stored as soon as it is free</source>
        <translation>文件%1的断点未能保存，另一个程序正占用书签数据库；数据库空闲后会自动保存</translation>
    </message>
    <message>
        <source>the breakpoints of %1 could not be restored, another program holds the bookmark database</source>
        <translation>文件%1的断点未能恢复：另一个程序正占用书签数据库</translation>
    </message>
    <message>
        <source>save modify</source>
        <translation>保存修改</translation>
    </message>
    <message>
        <source>do you want to save to </source>
        <translation>是否保存到</translation>
    </message>
    <message>
        <source>the file is removed outside,do you want to save it</source>
        <translation>文件已在外部被删除，是否保存</translation>
    </message>
    <message>
        <source>the file is not supported!</source>
        <translation>不支持该文件！</translation>
    </message>
    <message>
        <source>no error</source>
        <translation>没有错误</translation>
    </message>
    <message>
        <source>style setting</source>
        <translation>样式设置</translation>
    </message>
    <message>
        <source>label</source>
        <translation>标签</translation>
    </message>
    <message>
        <source>color</source>
        <translation>颜色</translation>
    </message>
    <message>
        <source>font</source>
        <translation>字体</translation>
    </message>
    <message>
        <source>font size</source>
        <translation>字号</translation>
    </message>
    <message>
        <source>font style</source>
        <translation>字体样式</translation>
    </message>
    <message>
        <source>select color</source>
        <translation>选择颜色</translation>
    </message>
</context>
<context>
    <name>MyMainWindow</name>
    <message>
        <source>Only support the Lua files</source>
        <translation>只支持Lua文件</translation>
    </message>
</context>
<context>
    <name>SetLexerDialog</name>
    <message>
        <source>font color setting</source>
        <translation>字体颜色设置</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>取消</translation>
    </message>
</context>
</TS>
