<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <source>search...</source>
        <translation>搜索...</translation>
    </message>
    <message>
        <source>lexer:</source>
        <translation>原型：</translation>
    </message>
    <message>
        <source>example:</source>
        <translation>示例：</translation>
    </message>
    <message>
        <source>the document is read-only while debugging, nothing is inserted</source>
        <translation>调试时文档为只读，未插入任何内容</translation>
    </message>
    <message>
        <source>the file(%1) is larger than %2 MB, no UI control is inserted into it</source>
        <translation>文件(%1)大于 %2 MB，不插入UI控件</translation>
    </message>
    <message>
        <source>functions from line %1 on are not listed</source>
        <translation>第 %1 行起的函数未列出</translation>
    </message>
    <message>
        <source>the list holds the functions of the first %1 MB of the text, at most %2 of them</source>
        <translation>列表只包含文本前 %1 MB 中的函数，最多 %2 个</translation>
    </message>
    <message>
        <source>the API database %1 cannot be read: %2</source>
        <translation>无法读取 API 数据库 %1：%2</translation>
    </message>
</context>
<context>
    <name>Instruction</name>
    <message>
        <source>Form</source>
        <translation>说明</translation>
    </message>
    <message>
        <source>copy the code</source>
        <translation>复制代码</translation>
    </message>
</context>
<context>
    <name>MyCommand</name>
    <message>
        <source>main chunk</source>
        <translation>主代码块</translation>
    </message>
    <message>
        <source>main chunk at line %1 (defined in %2)</source>
        <translation>主代码块 第 %1 行（定义于 %2）</translation>
    </message>
    <message>
        <source>%1 at line %2 (defined at %3:%4)</source>
        <translation>%1 第 %2 行（定义于 %3:%4）</translation>
    </message>
    <message>
        <source>anonymous function</source>
        <translation>匿名函数</translation>
    </message>
    <message>
        <source>global %1</source>
        <translation>全局函数 %1</translation>
    </message>
    <message>
        <source>local %1</source>
        <translation>局部函数 %1</translation>
    </message>
    <message>
        <source>method %1</source>
        <translation>方法 %1</translation>
    </message>
    <message>
        <source>field %1</source>
        <translation>字段函数 %1</translation>
    </message>
    <message>
        <source>upvalue %1</source>
        <translation>上值函数 %1</translation>
    </message>
    <message>
        <source>function %1</source>
        <translation>函数 %1</translation>
    </message>
    <message>
        <source>constant %1</source>
        <translation>常量 %1</translation>
    </message>
    <message>
        <source>metamethod %1</source>
        <translation>元方法 %1</translation>
    </message>
    <message>
        <source>for iterator %1</source>
        <translation>for 迭代器 %1</translation>
    </message>
    <message>
        <source>functions</source>
        <translation>函数</translation>
    </message>
    <message>
        <source>API</source>
        <translation>接口</translation>
    </message>
    <message>
        <source>controls</source>
        <translation>控件</translation>
    </message>
    <message>
        <source>devices</source>
        <translation>设备</translation>
    </message>
    <message>
        <source>bookmarks</source>
        <translation>书签</translation>
    </message>
    <message>
        <source>call stack</source>
        <translation>调用栈</translation>
    </message>
    <message>
        <source>MyCommand</source>
        <translation>命令面板</translation>
    </message>
</context>
</TS>
