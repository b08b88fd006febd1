<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>CheckUpdateVersion</name>
    <message>
        <source>find a new version</source>
        <translation>发现新版本</translation>
    </message>
    <message>
        <source>check and update</source>
        <translation>检查更新</translation>
    </message>
    <message>
        <source>is checking now</source>
        <translation>正在检查更新</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>update right now</source>
        <translation>立即更新</translation>
    </message>
    <message>
        <source>checking version failed: %1</source>
        <translation>检查版本失败：%1</translation>
    </message>
    <message>
        <source>checking version success</source>
        <translation>检查版本成功</translation>
    </message>
    <message>
        <source>the current version is lastest</source>
        <translation>当前已是最新版本</translation>
    </message>
    <message>
        <source>no update</source>
        <translation>无需更新</translation>
    </message>
    <message>
        <source>close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>FeedBackInformation</name>
    <message>
        <source>contact style</source>
        <translation>联系方式</translation>
    </message>
    <message>
        <source>commit</source>
        <translation>提交</translation>
    </message>
    <message>
        <source>user feedback</source>
        <translation>用户反馈</translation>
    </message>
    <message>
        <source>phonenumber/qq/mail</source>
        <translation>手机号/QQ/邮箱</translation>
    </message>
    <message>
        <source>your question or suggestion</source>
        <translation>请描述您的问题或建议</translation>
    </message>
    <message>
        <source>please input your questions</source>
        <translation>请输入您的问题</translation>
    </message>
    <message>
        <source>please input your contact information</source>
        <translation>请输入您的联系方式</translation>
    </message>
    <message>
        <source>please input your right contact information</source>
        <translation>请输入正确的联系方式</translation>
    </message>
    <message>
        <source>send failed</source>
        <translation>发送失败</translation>
    </message>
    <message>
        <source>send success</source>
        <translation>发送成功</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>the answer could not be read</source>
        <translation>无法读取应答</translation>
    </message>
    <message>
        <source>the server&apos;s name could not be found</source>
        <translation>找不到服务器的名称</translation>
    </message>
    <message>
        <source>no secure connection could be made</source>
        <translation>无法建立安全连接</translation>
    </message>
    <message>
        <source>the connection failed</source>
        <translation>连接失败</translation>
    </message>
    <message>
        <source>the service&apos;s address cannot be used</source>
        <translation>服务地址无法使用</translation>
    </message>
    <message>
        <source>the service answered with the status %1</source>
        <translation>服务返回了状态 %1</translation>
    </message>
    <message>
        <source>the connection ended before the whole answer came</source>
        <translation>应答未完整到达，连接就已结束</translation>
    </message>
</context>
</TS>
