<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <source>the stored breakpoints could not be read (another program holds the bookmark database %1): the script runs without them</source>
        <translation>无法读取已保存的断点（另一个程序正占用书签数据库%1）：脚本将在没有这些断点的情况下运行</translation>
    </message>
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
<context>
    <name>DebugScriptAction</name>
    <message>
        <source>the debugger&apos;s Lua state cannot be created</source>
        <translation>无法创建调试器的 Lua 状态</translation>
    </message>
    <message>
        <source>the debug script could not be run: %1</source>
        <translation>无法运行调试脚本：%1</translation>
    </message>
    <message>
        <source>the debug script started no session</source>
        <translation>调试脚本没有开始调试会话</translation>
    </message>
    <message>
        <source>the computer has no address on the phone&apos;s network</source>
        <translation>电脑在手机所在的网络中没有地址</translation>
    </message>
    <message>
        <source>the debugger&apos;s port %1 could not be opened</source>
        <translation>无法打开调试端口 %1</translation>
    </message>
    <message>
        <source>the phone&apos;s debugger did not connect in time</source>
        <translation>手机上的调试器没有及时连接</translation>
    </message>
    <message>
        <source>the phone&apos;s debugger did not answer</source>
        <translation>手机上的调试器没有应答</translation>
    </message>
    <message>
        <source>the phone&apos;s debugger could not be reached</source>
        <translation>无法联系手机上的调试器</translation>
    </message>
    <message>
        <source>the phone&apos;s debugger sent something that is no debugger message</source>
        <translation>手机上的调试器发送了无法识别的消息</translation>
    </message>
    <message>
        <source>the debug script reported the problem %1</source>
        <translation>调试脚本报告了问题 %1</translation>
    </message>
    <message>
        <source>the debug session ended: %1</source>
        <translation>调试已结束：%1</translation>
    </message>
    <message>
        <source>the debug session could not start: %1</source>
        <translation>调试无法开始：%1</translation>
    </message>
    <message>
        <source>the phone&apos;s debugger closed the connection</source>
        <translation>手机上的调试器关闭了连接</translation>
    </message>
    <message>
        <source>the debug script failed: %1</source>
        <translation>调试脚本出错：%1</translation>
    </message>
    <message>
        <source>the phone stopped the script before its debugger connected</source>
        <translation>手机在调试器连接之前停止了脚本</translation>
    </message>
    <message>
        <source>the debug session was stopped while it waited for the phone&apos;s debugger</source>
        <translation>调试在等待手机的调试器时已停止</translation>
    </message>
</context>
</TS>
