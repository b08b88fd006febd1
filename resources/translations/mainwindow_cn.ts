<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>ManageDebugInfo</name>
    <message>
        <source>error message:</source>
        <translation>错误信息：</translation>
    </message>
    <message>
        <source>(%1 more characters left out)</source>
        <translation>（另有 %1 个字符未显示）</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>%1 changes of bookmarks and breakpoints wait for the bookmark database %2, which another program holds; the program ends as soon as they are stored.
Give them up and quit now? (No waits, Cancel goes back to the program.)</source>
        <translation>%1处书签和断点的修改正在等待书签数据库%2，该数据库被另一个程序占用；保存后程序立即退出。
现在放弃这些修改并退出吗？（“否”继续等待，“取消”返回程序。）</translation>
    </message>
    <message>
        <source>Waiting for the bookmark database %2, which another program holds: %1 changes of bookmarks and breakpoints are stored as soon as it is free, and the program then ends.
Give them up and quit now? (Cancel goes back to the program.)</source>
        <translation>正在等待书签数据库%2，该数据库被另一个程序占用：%1处书签和断点的修改将在它空闲后立即保存，然后程序退出。
现在放弃这些修改并退出吗？（“取消”返回程序。）</translation>
    </message>
    <message>
        <source>%1 changes of bookmarks and breakpoints still wait: another program holds the bookmark database %2; they are kept and stored at the next start</source>
        <translation>%1处书签和断点的修改仍在等待：另一个程序正占用书签数据库%2；已保留，下次启动时保存</translation>
    </message>
    <message>
        <source>the web page %1 could not be opened, no web browser could be started</source>
        <translation>无法打开网页 %1：无法启动网页浏览器</translation>
    </message>
    <message>
        <source>the modify hasn&apos;t save, do you want to close now</source>
        <translation>修改尚未保存，确定现在关闭吗？</translation>
    </message>
    <message>
        <source>create file</source>
        <translation>新建文件</translation>
    </message>
    <message>
        <source>create project</source>
        <translation>新建工程</translation>
    </message>
    <message>
        <source>save project</source>
        <translation>保存工程</translation>
    </message>
    <message>
        <source>load project</source>
        <translation>导入工程</translation>
    </message>
    <message>
        <source>close current page</source>
        <translation>关闭当前页</translation>
    </message>
    <message>
        <source>set work path</source>
        <translation>设置工作目录</translation>
    </message>
    <message>
        <source>exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>save file</source>
        <translation>保存文件</translation>
    </message>
    <message>
        <source>cut</source>
        <translation>剪切</translation>
    </message>
    <message>
        <source>copy</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>paste</source>
        <translation>粘贴</translation>
    </message>
    <message>
        <source>select all</source>
        <translation>全选</translation>
    </message>
    <message>
        <source>undo</source>
        <translation>撤销</translation>
    </message>
    <message>
        <source>redo</source>
        <translation>重做</translation>
    </message>
    <message>
        <source>comment</source>
        <translation>注释</translation>
    </message>
    <message>
        <source>fold</source>
        <translation>折叠</translation>
    </message>
    <message>
        <source>preview ui</source>
        <translation>预览界面</translation>
    </message>
    <message>
        <source>run</source>
        <translation>运行</translation>
    </message>
    <message>
        <source>stop running</source>
        <translation>停止运行</translation>
    </message>
    <message>
        <source>connect to device</source>
        <translation>连接设备</translation>
    </message>
    <message>
        <source>disconnect to device</source>
        <translation>断开设备</translation>
    </message>
    <message>
        <source>catch screen</source>
        <translation>截图</translation>
    </message>
    <message>
        <source>code check</source>
        <translation>语法检查</translation>
    </message>
    <message>
        <source>code sort</source>
        <translation>代码排版</translation>
    </message>
    <message>
        <source>export script</source>
        <translation>导出脚本</translation>
    </message>
    <message>
        <source>develop plat</source>
        <translation>开发者平台</translation>
    </message>
    <message>
        <source>assist document</source>
        <translation>帮助文档</translation>
    </message>
    <message>
        <source>about</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>down load app</source>
        <translation>下载应用</translation>
    </message>
    <message>
        <source>user feedback</source>
        <translation>用户反馈</translation>
    </message>
    <message>
        <source>check and update</source>
        <translation>检查更新</translation>
    </message>
    <message>
        <source>Language setttings</source>
        <translation>语言设置</translation>
    </message>
    <message>
        <source>find</source>
        <translation>查找</translation>
    </message>
    <message>
        <source>search all</source>
        <translation>在工程中查找</translation>
    </message>
    <message>
        <source>replace</source>
        <translation>替换</translation>
    </message>
    <message>
        <source>find symbol</source>
        <translation>查找符号</translation>
    </message>
    <message>
        <source>add or removebookmark</source>
        <translation>添加或删除书签</translation>
    </message>
    <message>
        <source>find previous bookmark</source>
        <translation>上一个书签</translation>
    </message>
    <message>
        <source>find next bookmark</source>
        <translation>下一个书签</translation>
    </message>
    <message>
        <source>find next bookmark in file</source>
        <translation>文件内下一个书签</translation>
    </message>
    <message>
        <source>wrapword</source>
        <translation>自动换行</translation>
    </message>
    <message>
        <source>set tab width</source>
        <translation>设置制表符宽度</translation>
    </message>
    <message>
        <source>file</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>edit</source>
        <translation>编辑</translation>
    </message>
    <message>
        <source>bookmark</source>
        <translation>书签</translation>
    </message>
    <message>
        <source>project</source>
        <translation>工程</translation>
    </message>
    <message>
        <source>release</source>
        <translation>发布</translation>
    </message>
    <message>
        <source>help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>application name</source>
        <translation>Tavrin</translation>
    </message>
    <message>
        <source>catch screen(F6)</source>
        <translation>截图(F6)</translation>
    </message>
    <message>
        <source>run(F5)</source>
        <translation>运行(F5)</translation>
    </message>
    <message>
        <source>debug</source>
        <translation>调试</translation>
    </message>
    <message>
        <source>check</source>
        <translation>检查</translation>
    </message>
    <message>
        <source>code check(F7)</source>
        <translation>语法检查(F7)</translation>
    </message>
    <message>
        <source>code check(F8)</source>
        <translation>代码排版(F8)</translation>
    </message>
    <message>
        <source>preview ui(F4)</source>
        <translation>预览界面(F4)</translation>
    </message>
    <message>
        <source>add device ip</source>
        <translation>添加设备</translation>
    </message>
    <message>
        <source>disconnect device!</source>
        <translation>断开设备</translation>
    </message>
    <message>
        <source>connect success</source>
        <translation>连接成功</translation>
    </message>
    <message>
        <source>add device!</source>
        <translation>添加设备</translation>
    </message>
    <message>
        <source>project list</source>
        <translation>工程列表</translation>
    </message>
    <message>
        <source>welcome to vorn assist</source>
        <translation>欢迎使用 Tavrin</translation>
    </message>
    <message>
        <source>debug information</source>
        <translation>调试信息</translation>
    </message>
    <message>
        <source>search result</source>
        <translation>搜索结果</translation>
    </message>
    <message>
        <source>variable</source>
        <translation>变量</translation>
    </message>
    <message>
        <source>start ide studio</source>
        <translation>开发环境已启动</translation>
    </message>
    <message>
        <source>clear list</source>
        <translation>清空</translation>
    </message>
    <message>
        <source>save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>remove project</source>
        <translation>移除工程</translation>
    </message>
    <message>
        <source>export project</source>
        <translation>导出工程</translation>
    </message>
    <message>
        <source>rename project</source>
        <translation>重命名工程</translation>
    </message>
    <message>
        <source>action_refresh_project_list</source>
        <translation>刷新工程列表</translation>
    </message>
    <message>
        <source>create dir</source>
        <translation>新建目录</translation>
    </message>
    <message>
        <source>load file</source>
        <translation>导入文件</translation>
    </message>
    <message>
        <source>remove the file</source>
        <translation>删除文件</translation>
    </message>
    <message>
        <source>rename the file</source>
        <translation>重命名文件</translation>
    </message>
    <message>
        <source>remove the folder</source>
        <translation>删除目录</translation>
    </message>
    <message>
        <source>rename the folder</source>
        <translation>重命名目录</translation>
    </message>
    <message>
        <source>refresh project</source>
        <translation>刷新工程</translation>
    </message>
    <message>
        <source>close document</source>
        <translation>关闭文档</translation>
    </message>
    <message>
        <source>close other document</source>
        <translation>关闭其他文档</translation>
    </message>
    <message>
        <source>close all document</source>
        <translation>关闭所有文档</translation>
    </message>
    <message>
        <source>open local directory</source>
        <translation>打开所在目录</translation>
    </message>
    <message>
        <source>the settings works only when it starts again,do you want to do this</source>
        <translation>设置需要重新启动后生效，是否现在重新启动？</translation>
    </message>
    <message>
        <source>current version:</source>
        <translation>当前版本：</translation>
    </message>
    <message>
        <source>the last file is open now</source>
        <translation>已打开上次的文件</translation>
    </message>
    <message>
        <source>Do you want to save the modified file(</source>
        <translation>是否保存已修改的文件(%1)？</translation>
    </message>
    <message>
        <source>please select the valid project</source>
        <translation>请选择有效的工程</translation>
    </message>
    <message>
        <source>the project file (%1) is not a regular file, the project cannot be opened</source>
        <translation>工程文件（%1）不是普通文件，无法打开该工程</translation>
    </message>
    <message>
        <source>Operating too fast</source>
        <translation>操作太快</translation>
    </message>
    <message>
        <source>please connect the device first</source>
        <translation>请先连接设备</translation>
    </message>
    <message>
        <source>preview ui fail</source>
        <translation>预览界面失败</translation>
    </message>
    <message>
        <source>stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>stop(Shift+F5)</source>
        <translation>停止(Shift+F5)</translation>
    </message>
    <message>
        <source>ide accept error data,make sure your app is lastest,and it needs to restart,start it now</source>
        <translation>收到无法识别的数据，请确认手机应用为最新版本；需要重新启动，是否现在重启？</translation>
    </message>
    <message>
        <source>stop preview ui</source>
        <translation>停止预览</translation>
    </message>
    <message>
        <source>stop debug</source>
        <translation>停止调试</translation>
    </message>
    <message>
        <source>(%1 more characters left out)</source>
        <translation>（另有 %1 个字符未显示）</translation>
    </message>
    <message>
        <source>the phone did not confirm the stop, its script may still be running</source>
        <translation>手机没有确认停止，脚本可能仍在运行</translation>
    </message>
    <message>
        <source>stopped before the package was built: nothing was sent to the phone</source>
        <translation>打包前已停止：没有向手机发送任何内容</translation>
    </message>
</context>
</TS>
