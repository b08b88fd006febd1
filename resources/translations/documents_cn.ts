<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <source>the file(%1) is too large to open in the editor</source>
        <translation>文件(%1)太大，无法在编辑器中打开</translation>
    </message>
    <message>
        <source>the text code %1 of file(%2) is not supported, the file is not opened</source>
        <translation>不支持文件(%2)的编码 %1，文件未打开</translation>
    </message>
    <message>
        <source>the text code of file(%1) cannot be determined, the file is not opened</source>
        <translation>无法确定文件(%1)的编码，文件未打开</translation>
    </message>
    <message>
        <source>the file text code is </source>
        <translation>文件编码是</translation>
    </message>
    <message>
        <source>,do you want to convert to utf-8</source>
        <translation>，是否转换为 UTF-8？</translation>
    </message>
    <message>
        <source>save modify</source>
        <translation>保存修改</translation>
    </message>
    <message>
        <source>do you want to save to </source>
        <translation>是否保存到%1？</translation>
    </message>
    <message>
        <source>the file is removed outside,do you want to save it</source>
        <translation>文件已在外部被删除，是否保存？</translation>
    </message>
    <message>
        <source>the file is not supported!</source>
        <translation>不支持该文件！</translation>
    </message>
    <message>
        <source>no error</source>
        <translation>没有错误</translation>
    </message>
    <message>
        <source>style setting</source>
        <translation>样式设置</translation>
    </message>
    <message>
        <source>label</source>
        <translation>标签</translation>
    </message>
    <message>
        <source>color</source>
        <translation>颜色</translation>
    </message>
    <message>
        <source>font</source>
        <translation>字体</translation>
    </message>
    <message>
        <source>font size</source>
        <translation>字号</translation>
    </message>
    <message>
        <source>font style</source>
        <translation>字体样式</translation>
    </message>
    <message>
        <source>select color</source>
        <translation>选择颜色</translation>
    </message>
    <message>
        <source>the file(%1) is larger than %2 MB, it is not checked here; its package build checks it</source>
        <translation>文件(%1)大于 %2 MB，此处不检查；打包时会检查它</translation>
    </message>
    <message>
        <source>the file(%1) is larger than %2 MB, it is not formatted</source>
        <translation>文件(%1)大于 %2 MB，不进行格式化</translation>
    </message>
</context>
<context>
    <name>MyMainWindow</name>
    <message>
        <source>Only support the Lua files</source>
        <translation>只支持Lua文件</translation>
    </message>
</context>
<context>
    <name>SetLexerDialog</name>
    <message>
        <source>font color setting</source>
        <translation>字体颜色设置</translation>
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
    <name>LexerStyle</name>
    <message>
        <source>Basic functions</source>
        <translation>基本函数</translation>
    </message>
    <message>
        <source>Character</source>
        <translation>字符</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>注释</translation>
    </message>
    <message>
        <source>Coroutines, i/o and system facilities</source>
        <translation>协程、输入输出与系统函数</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>默认</translation>
    </message>
    <message>
        <source>Identifier</source>
        <translation>标识符</translation>
    </message>
    <message>
        <source>Keyword</source>
        <translation>关键字</translation>
    </message>
    <message>
        <source>Label</source>
        <translation>标签</translation>
    </message>
    <message>
        <source>Line comment</source>
        <translation>行注释</translation>
    </message>
    <message>
        <source>Literal string</source>
        <translation>长字符串</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>数字</translation>
    </message>
    <message>
        <source>Operator</source>
        <translation>运算符</translation>
    </message>
    <message>
        <source>Preprocessor</source>
        <translation>预处理</translation>
    </message>
    <message>
        <source>String</source>
        <translation>字符串</translation>
    </message>
    <message>
        <source>String, table and maths functions</source>
        <translation>字符串、表与数学函数</translation>
    </message>
    <message>
        <source>Unclosed string</source>
        <translation>未闭合字符串</translation>
    </message>
    <message>
        <source>User defined 1</source>
        <translation>用户定义 1</translation>
    </message>
    <message>
        <source>User defined 2</source>
        <translation>用户定义 2</translation>
    </message>
    <message>
        <source>User defined 3</source>
        <translation>用户定义 3</translation>
    </message>
    <message>
        <source>User defined 4</source>
        <translation>用户定义 4</translation>
    </message>
    <message>
        <source>C comment</source>
        <translation>C 注释</translation>
    </message>
    <message>
        <source>C# verbatim string</source>
        <translation>C# 原义字符串</translation>
    </message>
    <message>
        <source>C++ comment</source>
        <translation>C++ 注释</translation>
    </message>
    <message>
        <source>C++ raw string</source>
        <translation>C++ 原始字符串</translation>
    </message>
    <message>
        <source>Double-quoted string</source>
        <translation>双引号字符串</translation>
    </message>
    <message>
        <source>Escape sequence</source>
        <translation>转义序列</translation>
    </message>
    <message>
        <source>Global classes and typedefs</source>
        <translation>全局类与类型定义</translation>
    </message>
    <message>
        <source>IDL UUID</source>
        <translation>IDL 唯一标识符</translation>
    </message>
    <message>
        <source>JavaDoc keyword</source>
        <translation>JavaDoc 关键字</translation>
    </message>
    <message>
        <source>JavaDoc keyword error</source>
        <translation>JavaDoc 关键字错误</translation>
    </message>
    <message>
        <source>JavaDoc style C comment</source>
        <translation>JavaDoc 风格 C 注释</translation>
    </message>
    <message>
        <source>JavaDoc style C++ comment</source>
        <translation>JavaDoc 风格 C++ 注释</translation>
    </message>
    <message>
        <source>JavaDoc style pre-processor comment</source>
        <translation>JavaDoc 风格预处理注释</translation>
    </message>
    <message>
        <source>Pike hash-quoted string</source>
        <translation>Pike 井号引用字符串</translation>
    </message>
    <message>
        <source>Pre-processor C comment</source>
        <translation>预处理 C 注释</translation>
    </message>
    <message>
        <source>Pre-processor block</source>
        <translation>预处理块</translation>
    </message>
    <message>
        <source>Regular expression</source>
        <translation>正则表达式</translation>
    </message>
    <message>
        <source>Secondary keywords and identifiers</source>
        <translation>次要关键字与标识符</translation>
    </message>
    <message>
        <source>Single-quoted string</source>
        <translation>单引号字符串</translation>
    </message>
    <message>
        <source>Task marker</source>
        <translation>任务标记</translation>
    </message>
    <message>
        <source>User-defined literal</source>
        <translation>用户定义字面量</translation>
    </message>
    <message>
        <source>Vala triple-quoted verbatim string</source>
        <translation>Vala 三引号原义字符串</translation>
    </message>
    <message>
        <source>Inactive C comment</source>
        <translation>非活动 C 注释</translation>
    </message>
    <message>
        <source>Inactive C# verbatim string</source>
        <translation>非活动 C# 原义字符串</translation>
    </message>
    <message>
        <source>Inactive C++ comment</source>
        <translation>非活动 C++ 注释</translation>
    </message>
    <message>
        <source>Inactive C++ raw string</source>
        <translation>非活动 C++ 原始字符串</translation>
    </message>
    <message>
        <source>Inactive IDL UUID</source>
        <translation>非活动 IDL 唯一标识符</translation>
    </message>
    <message>
        <source>Inactive JavaDoc keyword</source>
        <translation>非活动 JavaDoc 关键字</translation>
    </message>
    <message>
        <source>Inactive JavaDoc keyword error</source>
        <translation>非活动 JavaDoc 关键字错误</translation>
    </message>
    <message>
        <source>Inactive JavaDoc style C comment</source>
        <translation>非活动 JavaDoc 风格 C 注释</translation>
    </message>
    <message>
        <source>Inactive JavaDoc style C++ comment</source>
        <translation>非活动 JavaDoc 风格 C++ 注释</translation>
    </message>
    <message>
        <source>Inactive JavaDoc style pre-processor comment</source>
        <translation>非活动 JavaDoc 风格预处理注释</translation>
    </message>
    <message>
        <source>Inactive JavaScript regular expression</source>
        <translation>非活动 JavaScript 正则表达式</translation>
    </message>
    <message>
        <source>Inactive Pike hash-quoted string</source>
        <translation>非活动 Pike 井号引用字符串</translation>
    </message>
    <message>
        <source>Inactive Vala triple-quoted verbatim string</source>
        <translation>非活动 Vala 三引号原义字符串</translation>
    </message>
    <message>
        <source>Inactive default</source>
        <translation>非活动 默认</translation>
    </message>
    <message>
        <source>Inactive double-quoted string</source>
        <translation>非活动 双引号字符串</translation>
    </message>
    <message>
        <source>Inactive escape sequence</source>
        <translation>非活动 转义序列</translation>
    </message>
    <message>
        <source>Inactive global classes and typedefs</source>
        <translation>非活动 全局类与类型定义</translation>
    </message>
    <message>
        <source>Inactive identifier</source>
        <translation>非活动 标识符</translation>
    </message>
    <message>
        <source>Inactive keyword</source>
        <translation>非活动 关键字</translation>
    </message>
    <message>
        <source>Inactive number</source>
        <translation>非活动 数字</translation>
    </message>
    <message>
        <source>Inactive operator</source>
        <translation>非活动 运算符</translation>
    </message>
    <message>
        <source>Inactive pre-processor C comment</source>
        <translation>非活动 预处理 C 注释</translation>
    </message>
    <message>
        <source>Inactive pre-processor block</source>
        <translation>非活动 预处理块</translation>
    </message>
    <message>
        <source>Inactive secondary keywords and identifiers</source>
        <translation>非活动 次要关键字与标识符</translation>
    </message>
    <message>
        <source>Inactive single-quoted string</source>
        <translation>非活动 单引号字符串</translation>
    </message>
    <message>
        <source>Inactive task marker</source>
        <translation>非活动 任务标记</translation>
    </message>
    <message>
        <source>Inactive unclosed string</source>
        <translation>非活动 未闭合字符串</translation>
    </message>
    <message>
        <source>Inactive user-defined literal</source>
        <translation>非活动 用户定义字面量</translation>
    </message>
</context>
</TS>
