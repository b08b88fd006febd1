<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <source>open file(</source>
        <translation>打开文件(</translation>
    </message>
    <message>
        <source>) failed</source>
        <translation>)失败</translation>
    </message>
    <message>
        <source>save file(</source>
        <translation>保存文件(</translation>
    </message>
    <message>
        <source>the text code %1 of file(%2) is not supported, the file is not converted</source>
        <translation>不支持文件(%2)的编码 %1，文件未转换</translation>
    </message>
    <message>
        <source>sort code failed! </source>
        <translation>代码格式化失败！</translation>
    </message>
    <message>
        <source>the bookmark store (%1) is not used: %2 is not a regular file; bookmarks and breakpoints are neither read from it nor saved to it</source>
        <translation>书签库(%1)未被使用：%2 不是普通文件；书签和断点不会从中读取，也不会保存到其中</translation>
    </message>
</context>
</TS>
