<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>SearchReplaceDialog</name>
    <message>
        <source>find</source>
        <translation>查找</translation>
    </message>
    <message>
        <source>replace</source>
        <translation>替换</translation>
    </message>
    <message>
        <source>search content</source>
        <translation>查找内容</translation>
    </message>
    <message>
        <source>replace content</source>
        <translation>替换内容</translation>
    </message>
    <message>
        <source>next</source>
        <translation>下一个</translation>
    </message>
    <message>
        <source>replace all</source>
        <translation>全部替换</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>whole word</source>
        <translation>全字匹配</translation>
    </message>
    <message>
        <source>up</source>
        <translation>向上</translation>
    </message>
    <message>
        <source>sensitivity</source>
        <translation>区分大小写</translation>
    </message>
    <message>
        <source>circulation</source>
        <translation>循环</translation>
    </message>
</context>
<context>
    <name>SearchAllDialog</name>
    <message>
        <source>SearchAllDialog</source>
        <translation>在工程中查找</translation>
    </message>
    <message>
        <source>search content</source>
        <translation>查找内容</translation>
    </message>
    <message>
        <source>search range</source>
        <translation>查找范围</translation>
    </message>
    <message>
        <source>sensitivity</source>
        <translation>区分大小写</translation>
    </message>
    <message>
        <source>whole word</source>
        <translation>全字匹配</translation>
    </message>
    <message>
        <source>find</source>
        <translation>查找</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>VornSymbolSearchDialog</name>
    <message>
        <source>VornSymbolSearchDialog</source>
        <translation>查找符号</translation>
    </message>
    <message>
        <source>... and %1 more</source>
        <translation>……另有 %1 处未列出</translation>
    </message>
    <message>
        <source>line %1</source>
        <translation>第 %1 行</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>input what you find</source>
        <translation>请输入要查找的内容</translation>
    </message>
    <message>
        <source>can&apos;t find text:</source>
        <translation>找不到文本：</translation>
    </message>
    <message>
        <source>totally replace </source>
        <translation>共替换 </translation>
    </message>
    <message>
        <source> words</source>
        <translation> 处</translation>
    </message>
    <message>
        <source>the file(%1) is too large to be searched</source>
        <translation>文件(%1)太大，未查找</translation>
    </message>
    <message>
        <source>the file(%1) is not text of a known character set, it is not searched</source>
        <translation>文件(%1)不是已知字符集的文本，未查找</translation>
    </message>
    <message>
        <source>the file(%1) lies outside the project, it is not searched</source>
        <translation>文件(%1)位于工程之外，未查找</translation>
    </message>
    <message>
        <source>the file(%1) has %2 more matches, they are not listed</source>
        <translation>文件(%1)另有 %2 处匹配，未列出</translation>
    </message>
    <message>
        <source>the file(%1) is not there any more, it is not opened</source>
        <translation>文件(%1)已不存在，未打开</translation>
    </message>
    <message>
        <source>the file(%1) is in no loaded project, it is not opened</source>
        <translation>文件(%1)不属于已加载的工程，未打开</translation>
    </message>
    <message>
        <source>the name of the file(%1) is not valid UTF-8, it is not searched</source>
        <translation>文件(%1)的名称不是有效的 UTF-8，未查找</translation>
    </message>
    <message>
        <source>the search stopped after %1 result lines</source>
        <translation>查找在 %1 行结果后停止</translation>
    </message>
    <message>
        <source>the symbols of the project cannot be searched: %1</source>
        <translation>无法搜索工程的符号：%1</translation>
    </message>
</context>
</TS>
