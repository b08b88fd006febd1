<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <source>the file(%1) is too large to be opened as text</source>
        <translation>文件(%1)太大，无法作为文本打开</translation>
    </message>
    <message>
        <source>the text of file(%1) cannot be read as %2</source>
        <translation>文件(%1)的内容无法按 %2 编码读取</translation>
    </message>
    <message>
        <source>the text code of file(%1) cannot be determined, the file is not converted</source>
        <translation>无法确定文件(%1)的编码，文件未转换</translation>
    </message>
    <message>
        <source>the link (%1) leads out of the project folder, it is not followed</source>
        <translation>链接(%1)指向工程文件夹之外，不会跟随</translation>
    </message>
    <message>
        <source>the archive entry (%1) would be written through the link %2</source>
        <translation>压缩包条目(%1)会经由链接 %2 写入，已拒绝</translation>
    </message>
    <message>
        <source>the entry script (%1) does not exist</source>
        <translation>入口脚本(%1)不存在</translation>
    </message>
    <message>
        <source>the file(%1) holds a zero byte, the editor cannot show it whole, the file is not opened</source>
        <translation>文件(%1)含有零字节，编辑器无法完整显示，文件未打开</translation>
    </message>
    <message>
        <source>the file (%1) is not a regular file, it is not read</source>
        <translation>文件(%1)不是普通文件，不会读取</translation>
    </message>
    <message>
        <source>the disk is full</source>
        <translation>磁盘已满</translation>
    </message>
    <message>
        <source>the file system is read-only</source>
        <translation>文件系统是只读的</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>没有权限</translation>
    </message>
    <message>
        <source>the file or its folder does not exist</source>
        <translation>文件或其所在的文件夹不存在</translation>
    </message>
    <message>
        <source>the name is too long</source>
        <translation>名称太长</translation>
    </message>
    <message>
        <source>not every byte reached the file</source>
        <translation>并非所有字节都已写入文件</translation>
    </message>
    <message>
        <source>it is a folder</source>
        <translation>它是一个文件夹</translation>
    </message>
    <message>
        <source>a part of the path is not a folder</source>
        <translation>路径中有一部分不是文件夹</translation>
    </message>
    <message>
        <source>a link leads to itself or through too many links</source>
        <translation>链接指向自身或经过的链接过多</translation>
    </message>
    <message>
        <source>something of that name is already there</source>
        <translation>同名的文件或文件夹已存在</translation>
    </message>
    <message>
        <source>the folder is not empty</source>
        <translation>文件夹不是空的</translation>
    </message>
    <message>
        <source>not enough memory</source>
        <translation>内存不足</translation>
    </message>
    <message>
        <source>the connection was refused</source>
        <translation>连接被拒绝</translation>
    </message>
    <message>
        <source>no answer came in time</source>
        <translation>未能及时得到回应</translation>
    </message>
    <message>
        <source>the address cannot be reached</source>
        <translation>无法到达该地址</translation>
    </message>
    <message>
        <source>the system reported the error %1</source>
        <translation>系统报告了错误 %1</translation>
    </message>
    <message>
        <source>the folder %1 holds &apos;;&apos; or &apos;?&apos;, which Lua&apos;s module search cannot take, so no module is loaded from it</source>
        <translation>文件夹 %1 的名称含有“;”或“?”，Lua 的模块搜索无法使用它，因此不从其中加载模块</translation>
    </message>
    <message>
        <source>the file would grow past the size the system allows</source>
        <translation>文件将超出系统允许的大小</translation>
    </message>
    <message>
        <source>it is not a regular file (a pipe, a device or a socket), it is not written over</source>
        <translation>它不是普通文件（管道、设备或套接字），不会被覆盖</translation>
    </message>
    <message>
        <source>no copy of its old content could be kept (%1)</source>
        <translation>无法保留其原内容的副本（%1）</translation>
    </message>
    <message>
        <source>its old content is kept in %1</source>
        <translation>其原内容保存在 %1</translation>
    </message>
    <message>
        <source>a save was stopped while it wrote into its file; that file&apos;s old content is kept in %1</source>
        <translation>一次保存在写入其文件时被中断；该文件原来的内容保存在 %1</translation>
    </message>
    <message>
        <source>a save of %1 was stopped while it wrote into the file, which may now hold part of the new text and part of the old; its old content is kept in %2</source>
        <translation>%1 的一次保存在写入该文件时被中断，该文件现在可能一部分是新内容、一部分是旧内容；其原来的内容保存在 %2</translation>
    </message>
    <message>
        <source>%1 is no longer there; its old content stays in %2</source>
        <translation>%1 已不在原处；其原来的内容仍保存在 %2</translation>
    </message>
    <message>
        <source>what it holds now could not be kept (%1)</source>
        <translation>无法保留其现在的内容（%1）</translation>
    </message>
    <message>
        <source>%1 was saved; the copy of its old content kept when an earlier save of it was stopped is no longer offered back and stays in %2</source>
        <translation>%1 已保存；之前一次被中断的保存所保留的原内容副本不再提供放回，仍保存在 %2</translation>
    </message>
    <message>
        <source>what %1 held before it was written over is kept in %2</source>
        <translation>%1 被覆盖前的内容保存在 %2</translation>
    </message>
    <message>
        <source>the unsaved text of %1 could not be kept (%2); it stays in its tab</source>
        <translation>%1 未保存的文本无法保留（%2）；它仍留在其标签页中</translation>
    </message>
    <message>
        <source>the unsaved text of %1 that the reload replaced is kept in %2</source>
        <translation>重新加载所替换的 %1 未保存文本保存在 %2</translation>
    </message>
    <message>
        <source>a save of %1 was stopped while it wrote into the file, which is no longer there (renamed or removed); its old content is kept in %2</source>
        <translation>%1 的一次保存在写入该文件时被中断，该文件已不在原处（被改名或删除）；其原来的内容保存在 %2</translation>
    </message>
    <message>
        <source>a save of %1 was stopped while it wrote into the file, which has been changed since; its old content is kept in %2</source>
        <translation>%1 的一次保存在写入该文件时被中断，该文件此后已被修改；其原来的内容保存在 %2</translation>
    </message>
    <message>
        <source>a later save of %1 was stopped too; what the file held before it is kept in %2</source>
        <translation>%1 之后的一次保存也被中断；该文件在那次保存前的内容保存在 %2</translation>
    </message>
    <message>
        <source>the old content of %1 was put back; what the file held before is kept in %2</source>
        <translation>%1 原来的内容已放回；该文件此前的内容保存在 %2</translation>
    </message>
    <message>
        <source>A save of %1 was stopped while it wrote into the file. Put its old content back from %2? What the file holds now is kept too. No keeps both as they are and does not ask again.</source>
        <translation>%1 的一次保存在写入该文件时被中断。要从 %2 放回其原来的内容吗？该文件现在的内容也会保留。选“否”则两者都保持原样，且不再询问。</translation>
    </message>
    <message>
        <source>the file system cannot lock files</source>
        <translation>文件系统不能锁定文件</translation>
    </message>
    <message>
        <source>the file&apos;s server no longer knows it (it was removed or replaced there)</source>
        <translation>文件所在的服务器已不认识它（它在那里被删除或替换了）</translation>
    </message>
    <message>
        <source>the disk or its file system failed to read or write</source>
        <translation>磁盘或其文件系统读写失败</translation>
    </message>
    <message>
        <source>its owner and group</source>
        <translation>其所有者和组</translation>
    </message>
    <message>
        <source>its set-user-ID bit</source>
        <translation>其设置用户 ID 位</translation>
    </message>
    <message>
        <source>its set-group-ID bit</source>
        <translation>其设置组 ID 位</translation>
    </message>
    <message>
        <source>its mode</source>
        <translation>其权限模式</translation>
    </message>
    <message>
        <source>its access ACL</source>
        <translation>其访问 ACL</translation>
    </message>
    <message>
        <source>its extended attribute %1</source>
        <translation>其扩展属性 %1</translation>
    </message>
    <message>
        <source>, </source>
        <comment>between the things of a list</comment>
        <translation>、</translation>
    </message>
    <message>
        <source>%1 was written, but it could not keep %2 (%3)</source>
        <translation>%1 已写入，但未能保留%2（%3）</translation>
    </message>
</context>
</TS>
