<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>InputFileName</name>
    <message>
        <source>file name:</source>
        <translation>文件名：</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>InputProjectName</name>
    <message>
        <source>input project name:</source>
        <translation>输入工程名：</translation>
    </message>
    <message>
        <source>import libs</source>
        <translation>导入库</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>MoveDirectory</name>
    <message>
        <source>original position:</source>
        <translation>原位置：</translation>
    </message>
    <message>
        <source>select origin dir</source>
        <translation>选择原目录</translation>
    </message>
    <message>
        <source>new position:</source>
        <translation>新位置：</translation>
    </message>
    <message>
        <source>select new dir</source>
        <translation>选择新目录</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>移动</translation>
    </message>
    <message>
        <source>no</source>
        <translation>不移动</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>MyMainWindow</name>
    <message>
        <source>input folder name :</source>
        <translation>输入文件夹名：</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>the project file is exist</source>
        <translation>工程文件已存在</translation>
    </message>
    <message>
        <source>create dir failed</source>
        <translation>创建目录失败</translation>
    </message>
    <message>
        <source>project [</source>
        <translation>工程[</translation>
    </message>
    <message>
        <source>]is exist</source>
        <translation>]已存在</translation>
    </message>
    <message>
        <source>create project successful</source>
        <translation>创建工程成功</translation>
    </message>
    <message>
        <source>the project was created without its libraries: </source>
        <translation>工程已创建，但没有加入所选的库：</translation>
    </message>
    <message>
        <source>select the directory you want to load</source>
        <translation>选择要导入的目录</translation>
    </message>
    <message>
        <source>save failed:unavailable project</source>
        <translation>保存失败：无效的工程</translation>
    </message>
    <message>
        <source>save success</source>
        <translation>保存成功</translation>
    </message>
    <message>
        <source>remove project directory success</source>
        <translation>删除工程目录成功</translation>
    </message>
    <message>
        <source>remove project directory failed</source>
        <translation>删除工程目录失败</translation>
    </message>
    <message>
        <source>rename</source>
        <translation>重命名</translation>
    </message>
    <message>
        <source>the project rename failed</source>
        <translation>工程重命名失败</translation>
    </message>
    <message>
        <source>please select the directory you want to create</source>
        <translation>请选择要创建文件的目录</translation>
    </message>
    <message>
        <source>open file</source>
        <translation>打开文件</translation>
    </message>
    <message>
        <source>load files successfully</source>
        <translation>导入文件成功</translation>
    </message>
    <message>
        <source>load files failed</source>
        <translation>导入文件失败</translation>
    </message>
    <message>
        <source>exist the same name file! do you want to overwrite it</source>
        <translation>存在同名文件！是否覆盖？</translation>
    </message>
    <message>
        <source>delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Are you sure to delete the file</source>
        <translation>确定要删除该文件吗？</translation>
    </message>
    <message>
        <source>Are you sure to delete the dir</source>
        <translation>确定要删除该目录吗？</translation>
    </message>
    <message>
        <source>remove successfully</source>
        <translation>删除成功</translation>
    </message>
    <message>
        <source>the file is modified, save first</source>
        <translation>文件已修改，先保存吗？</translation>
    </message>
    <message>
        <source>rename file failed</source>
        <translation>文件重命名失败</translation>
    </message>
    <message>
        <source>rename file successfully</source>
        <translation>文件重命名成功</translation>
    </message>
    <message>
        <source>rename dir failed</source>
        <translation>目录重命名失败</translation>
    </message>
    <message>
        <source>rename dir successfully</source>
        <translation>目录重命名成功</translation>
    </message>
    <message>
        <source>the file is modified outside,do you want to reload it</source>
        <translation>文件已在外部修改，是否重新加载？</translation>
    </message>
    <message>
        <source>choose the file to save the script in</source>
        <translation>选择保存脚本的文件</translation>
    </message>
    <message>
        <source>be being exporting script, please later</source>
        <translation>正在导出脚本，请稍候</translation>
    </message>
    <message>
        <source>export script failed:</source>
        <translation>导出脚本失败：</translation>
    </message>
    <message>
        <source>export script success, the file name is:</source>
        <translation>导出脚本成功，文件名：</translation>
    </message>
    <message>
        <source>the export was stopped: %1 was not written</source>
        <translation>导出已停止：未写入 %1</translation>
    </message>
    <message>
        <source>set work path successfully</source>
        <translation>设置工作目录成功</translation>
    </message>
    <message>
        <source>move directory successfully</source>
        <translation>移动目录成功</translation>
    </message>
    <message>
        <source>failed to move directory</source>
        <translation>移动目录失败</translation>
    </message>
    <message>
        <source>set libs path successfully</source>
        <translation>设置库目录成功</translation>
    </message>
    <message>
        <source>set screenshot path successfully</source>
        <translation>设置截图目录成功</translation>
    </message>
    <message>
        <source>Backups of the last run: %1 restored, %2 given up.</source>
        <translation>上次运行的备份：已恢复 %1 个，放弃 %2 个。</translation>
    </message>
    <message>
        <source>Backups of the last run: %1 restored, %2 given up, %3 kept for the next start.</source>
        <translation>上次运行的备份：已恢复 %1 个，放弃 %2 个，%3 个保留到下次启动。</translation>
    </message>
    <message>
        <source>these backups could not be restored and are kept in %1:</source>
        <translation>以下备份未能恢复，已保留在 %1：</translation>
    </message>
    <message>
        <source>the backup of %1 that could not be restored at the start is kept in %2</source>
        <translation>启动时无法恢复的 %1 的备份保存在 %2</translation>
    </message>
    <message>
        <source>file name cannot start with digit</source>
        <translation>文件名不能以数字开头</translation>
    </message>
    <message>
        <source>file name cannot start with a dot</source>
        <translation>文件名不能以点开头</translation>
    </message>
    <message>
        <source>file name cannot contain illegal character</source>
        <translation>文件名不能包含非法字符</translation>
    </message>
    <message>
        <source>Renaming is case-insensitive</source>
        <translation>重命名不区分大小写</translation>
    </message>
    <message>
        <source>exist the same file</source>
        <translation>存在同名文件</translation>
    </message>
    <message>
        <source>the size of file name beyond the max length</source>
        <translation>文件名超出最大长度</translation>
    </message>
    <message>
        <source>file name cannot be null</source>
        <translation>文件名不能为空</translation>
    </message>
    <message>
        <source>new file name</source>
        <translation>新文件名</translation>
    </message>
    <message>
        <source>ui</source>
        <translation>ui</translation>
    </message>
    <message>
        <source>main</source>
        <translation>main</translation>
    </message>
    <message>
        <source>the name cannot start with digit</source>
        <translation>名称不能以数字开头</translation>
    </message>
    <message>
        <source>the name cannot start with a dot</source>
        <translation>名称不能以点开头</translation>
    </message>
    <message>
        <source>the name cannot contain illegal character</source>
        <translation>名称不能包含非法字符</translation>
    </message>
    <message>
        <source>the the same folder name</source>
        <translation>存在同名文件夹</translation>
    </message>
    <message>
        <source>the the same project name</source>
        <translation>存在同名工程</translation>
    </message>
    <message>
        <source>the size of the name beyond the max length</source>
        <translation>名称超出最大长度</translation>
    </message>
    <message>
        <source>the name cannot be null</source>
        <translation>名称不能为空</translation>
    </message>
    <message>
        <source>new folder name</source>
        <translation>新文件夹名</translation>
    </message>
    <message>
        <source>new project name</source>
        <translation>新工程名</translation>
    </message>
    <message>
        <source>new project</source>
        <translation>新工程</translation>
    </message>
    <message>
        <source>has same folder name</source>
        <translation>存在同名文件夹</translation>
    </message>
    <message>
        <source>has same project name</source>
        <translation>存在同名工程</translation>
    </message>
    <message>
        <source>project attribute setting</source>
        <translation>工程属性设置</translation>
    </message>
    <message>
        <source>key</source>
        <translation>键</translation>
    </message>
    <message>
        <source>value</source>
        <translation>值</translation>
    </message>
    <message>
        <source>c lib name</source>
        <translation>C 库名</translation>
    </message>
    <message>
        <source>lib entry</source>
        <translation>库入口</translation>
    </message>
    <message>
        <source>select directory</source>
        <translation>选择目录</translation>
    </message>
    <message>
        <source>work path setting</source>
        <translation>工作目录设置</translation>
    </message>
    <message>
        <source>move directory</source>
        <translation>移动目录</translation>
    </message>
    <message>
        <source>select origin directory</source>
        <translation>选择原目录</translation>
    </message>
    <message>
        <source>select new directory</source>
        <translation>选择新目录</translation>
    </message>
    <message>
        <source>the two directories must not be the same or lie inside each other</source>
        <translation>两个目录不能相同，也不能互相包含</translation>
    </message>
    <message>
        <source>the backup (%1) does not belong to the work folder</source>
        <translation>备份(%1)不属于工作目录</translation>
    </message>
    <message>
        <source>source files</source>
        <translation>源文件</translation>
    </message>
    <message>
        <source>ui files</source>
        <translation>界面文件</translation>
    </message>
    <message>
        <source>res files</source>
        <translation>资源文件</translation>
    </message>
    <message>
        <source>lib files</source>
        <translation>库文件</translation>
    </message>
    <message>
        <source>is exist</source>
        <translation>已存在</translation>
    </message>
    <message>
        <source>delete file[</source>
        <translation>删除文件[</translation>
    </message>
    <message>
        <source>delete dir[</source>
        <translation>删除目录[</translation>
    </message>
    <message>
        <source>] failed</source>
        <translation>]失败</translation>
    </message>
    <message>
        <source>the project config rename failed</source>
        <translation>工程配置文件重命名失败</translation>
    </message>
    <message>
        <source>the project was not created: </source>
        <translation>工程未创建：</translation>
    </message>
    <message>
        <source>what was made of it is left in %1</source>
        <translation>已创建的部分保留在 %1</translation>
    </message>
    <message>
        <source>the file(%1) was changed on disk after it was opened or last saved, do you want to overwrite it</source>
        <translation>文件(%1)在打开或上次保存之后已在磁盘上被修改，是否覆盖它？</translation>
    </message>
    <message>
        <source>the file(%1) is not saved, the file on disk is kept</source>
        <translation>文件(%1)未保存，磁盘上的文件保持不变</translation>
    </message>
    <message>
        <source>a folder or something else that is no file has that name</source>
        <translation>已有同名的文件夹或其他不是文件的项</translation>
    </message>
    <message>
        <source>a file or something else that is no folder has that name</source>
        <translation>已有同名的文件或其他不是文件夹的项</translation>
    </message>
    <message>
        <source>the name %1 is kept for the project of the UI preview</source>
        <translation>名称 %1 保留给界面预览的工程使用</translation>
    </message>
</context>
<context>
    <name>RestoreModel</name>
    <message>
        <source>backup time</source>
        <translation>备份时间</translation>
    </message>
    <message>
        <source>project name</source>
        <translation>工程名</translation>
    </message>
    <message>
        <source>file path</source>
        <translation>文件路径</translation>
    </message>
</context>
<context>
    <name>RestoreSelectDialog</name>
    <message>
        <source>Restore</source>
        <translation>恢复</translation>
    </message>
    <message>
        <source>Check to abnormal last time out, please choose the file need to recover</source>
        <translation>检测到上次异常退出，请选择需要恢复的文件</translation>
    </message>
    <message>
        <source>select all</source>
        <translation>全选</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>These backups could not be restored last time and were kept, please choose the file need to recover</source>
        <translation>以下备份上次未能恢复，已保留。请选择需要恢复的文件</translation>
    </message>
</context>
<context>
    <name>WorkPath</name>
    <message>
        <source>work path</source>
        <translation>工作目录</translation>
    </message>
    <message>
        <source>modify</source>
        <translation>修改</translation>
    </message>
    <message>
        <source>screenshot path</source>
        <translation>截图目录</translation>
    </message>
    <message>
        <source>libs path</source>
        <translation>库目录</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>setProjectValue</name>
    <message>
        <source>add</source>
        <translation>添加</translation>
    </message>
    <message>
        <source>remove</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>c lib setting</source>
        <translation>C 库设置</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>取消</translation>
    </message>
</context>
</TS>
