<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <source>This is no translation file: </source>
        <translation>这不是翻译文件：</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>no</source>
        <translation>否</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>tip</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>cannot find the config of style</source>
        <translation>找不到样式配置</translation>
    </message>
    <message>
        <source>the settings store is not used: %1; settings changed in this session are kept only until it ends</source>
        <translation>设置存储未被使用：%1；本次运行中修改的设置只保留到运行结束</translation>
    </message>
    <message>
        <source>the disk that holds %1 is full</source>
        <translation>存放%1的磁盘已满</translation>
    </message>
    <message>
        <source>%1 could not be written (a folder the program may not write in, or a full disk): the settings changed are kept only until this session ends</source>
        <translation>%1未能写入（程序无权写入的文件夹，或磁盘已满）：修改的设置只保留到本次运行结束</translation>
    </message>
    <message>
        <source>%1 is not a regular file</source>
        <translation>%1 不是普通文件</translation>
    </message>
    <message>
        <source>%1 is held by another program</source>
        <translation>%1 被其他程序占用</translation>
    </message>
    <message>
        <source>%1 is not a database the program can read and write (%2)</source>
        <translation>%1 不是程序可以读写的数据库（%2）</translation>
    </message>
    <message>
        <source>%1 is a link, not a lock file</source>
        <translation>%1 是链接，不是锁文件</translation>
    </message>
    <message>
        <source>%1 cannot be read</source>
        <translation>无法读取 %1</translation>
    </message>
    <message>
        <source>%1 cannot be read and written</source>
        <translation>无法读写 %1</translation>
    </message>
    <message>
        <source>%1 is not used: %2; its defaults are used in this session</source>
        <translation>%1 未被使用：%2；本次运行使用默认值</translation>
    </message>
    <message>
        <source>%1; the interface shows its English source texts</source>
        <translation>%1；界面显示英文原文</translation>
    </message>
    <message>
        <source>%1; Qt's own dialogs show their English texts</source>
        <translation>%1；Qt 自带的对话框显示英文</translation>
    </message>
    <message>
        <source>%1 already exists, do you want to replace it?</source>
        <translation>%1 已存在，是否替换？</translation>
    </message>
    <message>
        <source>Are you sure to delete &quot;%1&quot;?</source>
        <translation>确定要删除“%1”吗？</translation>
    </message>
    <message>
        <source>&quot;%1&quot; could not be deleted</source>
        <translation>无法删除“%1”</translation>
    </message>
    <message>
        <source>Tavrin is already running; its window was brought to the front</source>
        <translation>Tavrin 已在运行，已将它的窗口切换到最前</translation>
    </message>
    <message>
        <source>Tavrin is already running, but its window could not be brought to the front</source>
        <translation>Tavrin 已在运行，但无法将它的窗口切换到最前</translation>
    </message>
    <message>
        <source>no private runtime folder (XDG_RUNTIME_DIR)</source>
        <translation>没有私有的运行时文件夹（XDG_RUNTIME_DIR）</translation>
    </message>
    <message>
        <source>Tavrin cannot make sure that it is the only copy using these folders; another copy started with them could lose what this one stores there:
%1</source>
        <translation>Tavrin 无法确保它是唯一使用这些文件夹的副本；用它们启动的另一个副本可能丢失本副本在其中保存的内容：
%1</translation>
    </message>
    <message>
        <source>no private runtime folder (%1 is missing, or others may enter it)</source>
        <translation>没有私有的运行时文件夹（%1 不存在，或其他人可以进入）</translation>
    </message>
    <message>
        <source>Tavrin is still finishing the work of its last run; start it again once it has ended</source>
        <translation>Tavrin 仍在完成上次运行的工作；请在它结束后再启动</translation>
    </message>
    <message>
        <source>the file choosers&apos; own settings are not used: %1; the folders and colours they remember are kept only until this session ends</source>
        <translation>文件选择窗口自己的设置未被使用：%1；它们记住的文件夹和颜色只保留到本次运行结束</translation>
    </message>
    <message>
        <source>%1 cannot be locked: its file system locks only files this user may write, and this user may only read it</source>
        <translation>无法锁定 %1：它所在的文件系统只能锁定当前用户可写的文件，而当前用户只能读取它</translation>
    </message>
</context>
<context>
    <name>TabWidthSettingDlg</name>
    <message>
        <source>TabWidthSettingDlg</source>
        <translation>设置制表符宽度</translation>
    </message>
    <message>
        <source>Tab Width:</source>
        <translation>制表符宽度：</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>VornRemoveProjectDlg</name>
    <message>
        <source>VornRemoveProjectDlg</source>
        <translation>移除工程</translation>
    </message>
    <message>
        <source>Are you sure to delete the project, and close any open files</source>
        <translation>确定移除该工程并关闭其打开的文件吗？</translation>
    </message>
    <message>
        <source>Whether to delete the local file</source>
        <translation>同时删除本地文件</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>no</source>
        <translation>否</translation>
    </message>
</context>
</TS>
