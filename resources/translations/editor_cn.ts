<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <location filename="../../editor/textfile.cpp" line="61"/>
        <source>open file(</source>
        <translation>打开文件(</translation>
    </message>
    <message>
        <location filename="../../editor/textfile.cpp" line="61"/>
        <location filename="../../editor/textfile.cpp" line="66"/>
        <source>) failed</source>
        <translation>)失败</translation>
    </message>
    <message>
        <location filename="../../editor/textfile.cpp" line="66"/>
        <source>save file(</source>
        <translation>保存文件(</translation>
    </message>
    <message>
        <location filename="../../editor/textfile.cpp" line="162"/>
        <source>the text code %1 of file(%2) is not supported, the file is not converted</source>
        <translation>不支持文件(%2)的编码 %1，文件未转换</translation>
    </message>
    <message>
        <location filename="../../editor/codecheck.cpp" line="187"/>
        <location filename="../../editor/codecheck.cpp" line="198"/>
        <source>sort code failed! </source>
        <translation>代码格式化失败！</translation>
    </message>
</context>
</TS>
