<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>QObject</name>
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
    <message>
        <source>There is no json file</source>
        <translation>没有 json 文件</translation>
    </message>
    <message>
        <source>app version is not fit for IDE,please update app</source>
        <translation>手机应用版本与 IDE 不匹配，请更新应用</translation>
    </message>
    <message>
        <source>the folder %1 was not made by the preview and is left alone</source>
        <translation>文件夹 %1 不是预览生成的，保持不动</translation>
    </message>
    <message>
        <source>is connecting...</source>
        <translation>正在连接...</translation>
    </message>
    <message>
        <source>is searching...</source>
        <translation>正在搜索...</translation>
    </message>
    <message>
        <source>Find %1 devices</source>
        <translation>找到 %1 台设备</translation>
    </message>
    <message>
        <source>click to download</source>
        <translation>点击下载</translation>
    </message>
    <message>
        <source>please input right ip first</source>
        <translation>请先输入正确的 IP</translation>
    </message>
    <message>
        <source>(%1 more bytes left out)</source>
        <translation>（另有 %1 字节未显示）</translation>
    </message>
    <message>
        <source>%1 log lines left out: the phone sent them faster than they can be shown</source>
        <translation>%1 行日志未显示：手机发送得比显示得更快</translation>
    </message>
    <message>
        <source>the connection to the phone was closed</source>
        <translation>与手机的连接已关闭</translation>
    </message>
    <message>
        <source>the phone took no data for %1 seconds</source>
        <translation>手机 %1 秒内未接收任何数据</translation>
    </message>
    <message>
        <source>the package file could not be read</source>
        <translation>无法读取脚本包文件</translation>
    </message>
    <message>
        <source>the package was not delivered: %1</source>
        <translation>脚本包未送达：%1。</translation>
    </message>
    <message>
        <source>the stop command was not sent: %1</source>
        <translation>停止命令未发出：%1。</translation>
    </message>
    <message>
        <source>the phone took the connection but did not send its name within %1 seconds</source>
        <translation>手机已接受连接，但在 %1 秒内未发送其名称。</translation>
    </message>
    <message>
        <source>the phone closed the connection before it sent its name</source>
        <translation>手机在发送名称之前关闭了连接。</translation>
    </message>
    <message>
        <source>the screenshot could not be saved in %1: %2</source>
        <translation>截图无法保存到 %1：%2</translation>
    </message>
    <message>
        <source>no screenshots folder is set</source>
        <translation>未设置截图文件夹。</translation>
    </message>
    <message>
        <source>the phone has not answered for %1 seconds: reconnecting...</source>
        <translation>手机已 %1 秒未应答，正在重新连接...</translation>
    </message>
    <message>
        <source>the connection to the phone was made anew</source>
        <translation>与手机的连接已重新建立</translation>
    </message>
    <message>
        <source>no connection to %1, port %2: %3</source>
        <translation>无法连接到 %1 的端口 %2：%3</translation>
    </message>
    <message>
        <source>the phone sent no picture within %1 s</source>
        <translation>手机在 %1 秒内没有发来截图</translation>
    </message>
    <message>
        <source>the phone sent more picture bytes than it announced</source>
        <translation>手机发来的截图字节数多于它所声明的</translation>
    </message>
    <message>
        <source>the phone announced a screenshot of 0 bytes</source>
        <translation>手机声明的截图大小为 0 字节</translation>
    </message>
    <message>
        <source>the phone announced a screenshot of %1 bytes; at most %2 MiB are taken</source>
        <translation>手机声明的截图大小为 %1 字节，截图最多只能有 %2 MiB</translation>
    </message>
    <message>
        <source>the phone&apos;s screenshot is not a whole PNG picture</source>
        <translation>手机发来的截图不是完整的 PNG 图片</translation>
    </message>
    <message>
        <source>the debugger stopped the script</source>
        <translation>调试器已停止脚本</translation>
    </message>
    <message>
        <source>the phone confirmed the earlier stop</source>
        <translation>手机已确认先前的停止</translation>
    </message>
    <message>
        <source>a picture the phone sent after its wait had ended was not saved</source>
        <translation>手机在等待结束后才发来的截图未保存</translation>
    </message>
    <message>
        <source>the phone&apos;s screenshot is too large: %1 x %2 pixels</source>
        <translation>手机发来的截图太大：%1 x %2 像素</translation>
    </message>
    <message>
        <source>the phone&apos;s screenshot does not decode as one picture</source>
        <translation>手机发来的截图无法解码为一张完整的图片</translation>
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
        <source>the run was abandoned: the connection to the phone was closed</source>
        <translation>运行已放弃：与手机的连接已关闭</translation>
    </message>
    <message>
        <source>the preview was abandoned: the connection to the phone was closed</source>
        <translation>预览已放弃：与手机的连接已关闭</translation>
    </message>
    <message>
        <source>the debug session was abandoned: the connection to the phone was closed</source>
        <translation>调试已放弃：与手机的连接已关闭</translation>
    </message>
</context>
<context>
    <name>ConnectDevice</name>
    <message>
        <source>ConnectDevice</source>
        <translation>连接设备</translation>
    </message>
    <message>
        <source>connect device</source>
        <translation>连接设备</translation>
    </message>
    <message>
        <source>1.please open develop on your phone,if not exist,please install it from</source>
        <translation>1.请在手机上打开开发助手，如未安装，请从此处安装</translation>
    </message>
    <message>
        <source>2.make sure your phone is in the same local area network with your pc</source>
        <translation>2.请确保手机与电脑在同一局域网内</translation>
    </message>
    <message>
        <source>3.please input you phone ip address and port</source>
        <translation>3.请输入手机的 IP 地址和端口</translation>
    </message>
    <message>
        <source>input your ip:</source>
        <translation>输入 IP：</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>search again</source>
        <translation>重新搜索</translation>
    </message>
    <message>
        <source>manual</source>
        <translation>手动连接</translation>
    </message>
</context>
</TS>
