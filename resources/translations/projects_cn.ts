<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <source> is unvalid</source>
        <translation> 无效</translation>
    </message>
    <message>
        <source>some directory is not exists,the project need directory(ui,res,src)</source>
        <translation>缺少目录，工程需要以下目录(ui,res,src)</translation>
    </message>
    <message>
        <source>the project is exist in work path</source>
        <translation>工作目录中已存在该工程</translation>
    </message>
    <message>
        <source>import the project into the work path failed</source>
        <translation>导入工程到工作目录失败</translation>
    </message>
    <message>
        <source>the entry script (%1) is not inside the src folder</source>
        <translation>入口脚本(%1)不在 src 目录内</translation>
    </message>
    <message>
        <source>hack code</source>
        <translation>do end</translation>
    </message>
    <message>
        <source>copy the debugger library (%1) failed</source>
        <translation>复制调试库(%1)失败</translation>
    </message>
    <message>
        <source>stopped while the package was being built: nothing was sent to the phone</source>
        <translation>打包时已停止：没有向手机发送任何内容</translation>
    </message>
    <message>
        <source>compress failed</source>
        <translation>压缩失败</translation>
    </message>
    <message>
        <source>cannot create the temporary folder in %1</source>
        <translation>无法在 %1 中创建临时目录</translation>
    </message>
    <message>
        <source>the archive entry (%1) lies outside the target folder</source>
        <translation>压缩包条目(%1)位于目标目录之外</translation>
    </message>
    <message>
        <source>the link (%1) leads out of %2, it is not followed</source>
        <translation>链接(%1)指向 %2 之外，不会跟随</translation>
    </message>
    <message>
        <source>the link (%1) leads to itself or to a folder above it, it is not followed</source>
        <translation>链接(%1)指向自身或其上级目录，不会跟随</translation>
    </message>
    <message>
        <source>the folder (%1) is a link that leads out of %2, nothing is written through it</source>
        <translation>目录(%1)是指向 %2 之外的链接，不会经由它写入任何内容</translation>
    </message>
    <message>
        <source>not every file of %1 could be put back as it was</source>
        <translation>%1 中的部分文件未能恢复原样</translation>
    </message>
    <message>
        <source>nothing was moved, %1 is left as it was</source>
        <translation>没有移动任何内容，%1 保持原样</translation>
    </message>
    <message>
        <source>the content was copied into %1, but %2 could not be removed completely: what is left in it was not moved</source>
        <translation>内容已复制到 %1，但 %2 未能完全删除：其中剩下的内容没有移动</translation>
    </message>
    <message>
        <source>the name of the file (%1) is not valid UTF-8, the file cannot be copied</source>
        <translation>文件名（%1）不是有效的 UTF-8，无法复制该文件</translation>
    </message>
    <message>
        <source>the name of %1 is not valid UTF-8: it is not opened, searched or packed; give it a valid name outside the program</source>
        <translation>%1 的名称不是有效的 UTF-8：它不会被打开、查找或打包；请在程序之外给它一个有效的名称</translation>
    </message>
    <message>
        <source>the name of %1 holds \ or :, which the phone cannot unpack: rename it to build the package</source>
        <translation>%1 的名称含有 \ 或 :，手机无法解包：请重命名后再生成脚本包</translation>
    </message>
    <message>
        <source>the backup copy of %1 could not be written (%2); its unsaved changes have no backup</source>
        <translation>%1 的备份副本无法写入（%2）；其未保存的修改没有备份</translation>
    </message>
    <message>
        <source>the bookmarks and breakpoints of the backup copy of %1 could not be written (%2)</source>
        <translation>%1 的备份副本的书签和断点无法写入（%2）</translation>
    </message>
    <message>
        <source>a folder stands in its place</source>
        <translation>它的位置上是一个文件夹</translation>
    </message>
    <message>
        <source>the project file is not kept up to date: %1</source>
        <translation>工程文件未能保持最新：%1</translation>
    </message>
</context>
</TS>
