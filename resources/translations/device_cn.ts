<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <source>error message:</source>
        <translation>错误信息:</translation>
    </message>
    <message>
        <source>connect failed</source>
        <translation>连接失败</translation>
    </message>
    <message>
        <source>socket is not writable</source>
        <translation>连接不可写</translation>
    </message>
    <message>
        <source>send stop command...</source>
        <translation>发送停止命令...</translation>
    </message>
    <message>
        <source>start to run script...</source>
        <translation>开始运行脚本...</translation>
    </message>
    <message>
        <source>cannot open the script package %1</source>
        <translation>无法打开脚本包 %1</translation>
    </message>
    <message>
        <source>send message over...</source>
        <translation>发送完毕...</translation>
    </message>
    <message>
        <source>disconnect from host</source>
        <translation>已与设备断开连接</translation>
    </message>
    <message>
        <source>running is stoped</source>
        <translation>运行已停止</translation>
    </message>
    <message>
        <source>connect successful</source>
        <translation>连接成功</translation>
    </message>
</context>
<context>
    <name>RunScriptAction</name>
    <message>
        <source>An error occurred while trying to run the script</source>
        <translation>运行脚本时发生错误</translation>
    </message>
    <message>
        <source>Be being packaged script, please later</source>
        <translation>正在打包脚本，请稍候</translation>
    </message>
    <message>
        <source>export script failed:</source>
        <translation>导出脚本失败:</translation>
    </message>
</context>
</TS>
