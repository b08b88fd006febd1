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
        <source>the bookmark store (%1) is not used: %2; bookmarks and breakpoints are kept only until this session ends</source>
        <translation>书签存储(%1)未被使用：%2；书签和断点只保留到本次运行结束</translation>
    </message>
    <message>
        <source>another program holds the bookmark database %1: the bookmarks and breakpoints changed now wait and are stored as soon as it is free</source>
        <translation>另一个程序正占用书签数据库%1：现在修改的书签和断点会等待，数据库空闲后立即保存</translation>
    </message>
    <message>
        <source>changes of bookmarks and breakpoints could not be stored (%1 in all): another program holds the bookmark database %2</source>
        <translation>书签和断点的修改未能保存（共%1处）：另一个程序正占用书签数据库%2</translation>
    </message>
    <message>
        <source>%1 has a %2 &quot;%3&quot; where the bookmark and breakpoint tables belong, the file is left as it is and not used</source>
        <translation>%1 中书签和断点表的位置上是 %2 &quot;%3&quot;，该文件保持原样，不被使用</translation>
    </message>
    <message>
        <source>the database engine could not be used</source>
        <translation>无法使用数据库引擎</translation>
    </message>
    <message>
        <source>another program is using the database</source>
        <translation>另一个程序正在使用该数据库</translation>
    </message>
    <message>
        <source>the database may only be read</source>
        <translation>该数据库只能读取</translation>
    </message>
    <message>
        <source>the database file could not be read or written</source>
        <translation>无法读写数据库文件</translation>
    </message>
    <message>
        <source>the database is damaged</source>
        <translation>数据库已损坏</translation>
    </message>
    <message>
        <source>the database file cannot be opened</source>
        <translation>无法打开数据库文件</translation>
    </message>
    <message>
        <source>the file is not a database</source>
        <translation>该文件不是数据库</translation>
    </message>
    <message>
        <source>the database engine reported the error %1</source>
        <translation>数据库引擎报告了错误 %1</translation>
    </message>
    <message>
        <source>the bookmarks and breakpoints that wait for the bookmark database %1 could not be kept on disk (%2): they are lost if the program ends before they are stored</source>
        <translation>等待书签数据库%1的书签和断点未能保存到磁盘（%2）：如果程序在保存之前结束，它们将丢失</translation>
    </message>
    <message>
        <source>the file system has no locks</source>
        <translation>文件系统不支持文件锁</translation>
    </message>
    <message>
        <source>the bookmarks and breakpoints that waited for the bookmark database %1 are stored now</source>
        <translation>等待书签数据库%1的书签和断点现已保存</translation>
    </message>
    <message>
        <source>%1 changes of bookmarks and breakpoints that waited when the program last ended still wait: another program holds the bookmark database %2; they are stored as soon as it is free</source>
        <translation>程序上次结束时等待保存的%1处书签和断点修改仍在等待：另一个程序正占用书签数据库%2；数据库空闲后立即保存</translation>
    </message>
    <message>
        <source>%1 changes of bookmarks and breakpoints that waited when the program last ended are stored in the bookmark database %2</source>
        <translation>程序上次结束时等待保存的%1处书签和断点修改已保存到书签数据库%2</translation>
    </message>
    <message>
        <source>the bookmarks and breakpoints of %1 could not be read when it was opened: another program holds the bookmark database %2; they are shown as soon as it is free</source>
        <translation>打开%1时未能读取它的书签和断点：另一个程序正占用书签数据库%2；数据库空闲后立即显示</translation>
    </message>
</context>
</TS>
