<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <source> (contains itself)</source>
        <translation>（包含自身）</translation>
    </message>
</context>
<context>
    <name>vornDebugToolBar</name>
    <message>
        <source>Continue</source>
        <translation>继续</translation>
    </message>
    <message>
        <source>Stop Debugging</source>
        <translation>停止调试</translation>
    </message>
    <message>
        <source>Step Over</source>
        <translation>单步跳过</translation>
    </message>
    <message>
        <source>Step Into</source>
        <translation>单步进入</translation>
    </message>
    <message>
        <source>Step out</source>
        <translation>单步跳出</translation>
    </message>
    <message>
        <source>Delete All Breakpoints</source>
        <translation>删除所有断点</translation>
    </message>
</context>
</TS>
