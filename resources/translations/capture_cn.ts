<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>CodeTest</name>
    <message>
        <source>the code test received no request</source>
        <translation>代码测试未收到请求</translation>
    </message>
    <message>
        <source>the code test could not read its request</source>
        <translation>代码测试无法读取其请求</translation>
    </message>
    <message>
        <source>the test could not be started: the processes it starts could not be kept (%1)</source>
        <translation>测试无法启动：无法管住它启动的进程（%1）</translation>
    </message>
    <message>
        <source>%1 of the processes the test started could not be ended</source>
        <translation>测试启动的进程中有 %1 个无法结束</translation>
    </message>
    <message>
        <source>some processes the test started could not be ended</source>
        <translation>测试启动的部分进程无法结束</translation>
    </message>
    <message>
        <source>processes the test started may still be running</source>
        <translation>测试启动的进程可能仍在运行</translation>
    </message>
</context>
<context>
    <name>CodeTestProcess</name>
    <message>
        <source>the test could not be started: %1</source>
        <translation>测试无法启动：%1</translation>
    </message>
    <message>
        <source>the test ended abnormally: its result was longer than %1 bytes</source>
        <translation>测试异常结束：其结果超过 %1 字节</translation>
    </message>
    <message>
        <source>the test ended abnormally</source>
        <translation>测试异常结束</translation>
    </message>
    <message>
        <source>the test ended abnormally (signal %1)</source>
        <translation>测试异常结束（信号 %1）</translation>
    </message>
    <message>
        <source>the test ended abnormally: its result could not be read</source>
        <translation>测试异常结束：无法读取其结果</translation>
    </message>
    <message>
        <source>the test ended (exit code %1)</source>
        <translation>测试结束（退出码 %1）</translation>
    </message>
    <message>
        <source>the temporary folder %1 does not exist</source>
        <translation>临时文件夹 %1 不存在</translation>
    </message>
    <message>
        <source>no file for the test could be made in the temporary folder %1: %2</source>
        <translation>无法在临时文件夹 %1 中为测试创建文件：%2</translation>
    </message>
</context>
<context>
    <name>CodeTestRunner</name>
    <message>
        <source>the script was stopped: it did not end within %1 seconds</source>
        <translation>脚本已被停止：未能在 %1 秒内结束</translation>
    </message>
</context>
<context>
    <name>FindMultiColorResultDlg</name>
    <message>
        <source>FindMultiColorResultDlg</source>
        <translation>查找结果</translation>
    </message>
    <message>
        <source>... %1 more points</source>
        <translation>……另有 %1 个点</translation>
    </message>
</context>
<context>
    <name>MyCatchScreen</name>
    <message>
        <source>MyCatchScreen</source>
        <translation>取色器</translation>
    </message>
    <message>
        <source>magnify</source>
        <translation>放大镜</translation>
    </message>
    <message>
        <source>thresholding</source>
        <translation>二值化</translation>
    </message>
    <message>
        <source>show grid</source>
        <translation>显示网格</translation>
    </message>
    <message>
        <source>zoom in</source>
        <translation>放大</translation>
    </message>
    <message>
        <source>+</source>
        <translation>+</translation>
    </message>
    <message>
        <source>zoom out</source>
        <translation>缩小</translation>
    </message>
    <message>
        <source>save as tif</source>
        <translation>保存为tif</translation>
    </message>
    <message>
        <source>save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>coordinate:</source>
        <translation>坐标：</translation>
    </message>
    <message>
        <source>R:</source>
        <translation>R：</translation>
    </message>
    <message>
        <source>G:</source>
        <translation>G：</translation>
    </message>
    <message>
        <source>B:</source>
        <translation>B：</translation>
    </message>
    <message>
        <source>Select Area</source>
        <translation>选择区域</translation>
    </message>
    <message>
        <source>width:</source>
        <translation>宽：</translation>
    </message>
    <message>
        <source>height:</source>
        <translation>高：</translation>
    </message>
    <message>
        <source>Similarity</source>
        <translation>相似度</translation>
    </message>
    <message>
        <source>direction:</source>
        <translation>方向：</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>格式</translation>
    </message>
    <message>
        <source>generate code</source>
        <translation>生成代码</translation>
    </message>
    <message>
        <source>test</source>
        <translation>测试</translation>
    </message>
    <message>
        <source>copy</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>Sort Num</source>
        <translation>序号</translation>
    </message>
    <message>
        <source>coordinate color</source>
        <translation>坐标颜色</translation>
    </message>
    <message>
        <source>colour cast</source>
        <translation>偏色</translation>
    </message>
    <message>
        <source>Shift+L</source>
        <translation>Shift+L</translation>
    </message>
    <message>
        <source>
Shift+L</source>
        <translation>
Shift+L</translation>
    </message>
    <message>
        <source>Shift+R</source>
        <translation>Shift+R</translation>
    </message>
    <message>
        <source>
Shift+R</source>
        <translation>
Shift+R</translation>
    </message>
    <message>
        <source>top to bottom</source>
        <translation>从上到下</translation>
    </message>
    <message>
        <source>bottom to top</source>
        <translation>从下到上</translation>
    </message>
    <message>
        <source>left to right</source>
        <translation>从左到右</translation>
    </message>
    <message>
        <source>right to left</source>
        <translation>从右到左</translation>
    </message>
    <message>
        <source>Horizontal is preferred</source>
        <translation>水平优先</translation>
    </message>
    <message>
        <source>vertical is preferred</source>
        <translation>垂直优先</translation>
    </message>
    <message>
        <source>please open a picture first</source>
        <translation>请先打开一张图片</translation>
    </message>
    <message>
        <source>please select the color first</source>
        <translation>请先选择颜色</translation>
    </message>
    <message>
        <source>generate code failed! </source>
        <translation>生成代码失败！</translation>
    </message>
    <message>
        <source>The command format is wrong,please check</source>
        <translation>命令格式错误，请检查</translation>
    </message>
</context>
<context>
    <name>MyWaitState</name>
    <message>
        <source>MyWaitState</source>
        <translation>请稍候</translation>
    </message>
</context>
<context>
    <name>PictureEdit</name>
    <message>
        <source>PictureEdit</source>
        <translation>截图</translation>
    </message>
    <message>
        <source>scale</source>
        <translation>取色器</translation>
    </message>
    <message>
        <source>catch</source>
        <translation>截图</translation>
    </message>
    <message>
        <source>save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>save</source>
        <comment>title of the dialog that opens a picture</comment>
        <translation>打开图片</translation>
    </message>
    <message>
        <source>load</source>
        <translation>加载</translation>
    </message>
    <message>
        <source>rotate left</source>
        <translation>向左旋转</translation>
    </message>
    <message>
        <source>rotate right</source>
        <translation>向右旋转</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>放大</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>缩小</translation>
    </message>
    <message>
        <source>1:1</source>
        <translation>1:1</translation>
    </message>
    <message>
        <source>direction</source>
        <translation>方向</translation>
    </message>
    <message>
        <source>home down</source>
        <translation>Home键在下</translation>
    </message>
    <message>
        <source>home right</source>
        <translation>Home键在右</translation>
    </message>
    <message>
        <source>home left</source>
        <translation>Home键在左</translation>
    </message>
    <message>
        <source>close current picture</source>
        <translation>关闭当前图片</translation>
    </message>
    <message>
        <source>close other picture</source>
        <translation>关闭其他图片</translation>
    </message>
    <message>
        <source>close all picture</source>
        <translation>关闭所有图片</translation>
    </message>
    <message>
        <source>open local directry</source>
        <translation>打开所在目录</translation>
    </message>
    <message>
        <source>please connect device first</source>
        <translation>请先连接设备</translation>
    </message>
    <message>
        <source>catch screen failed</source>
        <translation>截图失败</translation>
    </message>
    <message>
        <source>open file failed!</source>
        <translation>打开文件失败！</translation>
    </message>
    <message>
        <source>The picture is too large: %1 x %2 pixels (at most %3 x %3, %4 million pixels).</source>
        <translation>图片太大：%1 x %2 像素（最多 %3 x %3，%4 百万像素）。</translation>
    </message>
    <message>
        <source>the file is no %1 picture</source>
        <translation>该文件不是 %1 图片</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>pictures of this kind cannot be written</source>
        <translation>无法写入这种格式的图片</translation>
    </message>
    <message>
        <source>the picture could not be encoded</source>
        <translation>无法编码该图片</translation>
    </message>
</context>
<context>
    <name>ScreenLuaState</name>
    <message>
        <source>the script was stopped: it ran more than %1 instructions (an endless loop?)</source>
        <translation>脚本已被停止：它执行了超过 %1 条指令（死循环？）</translation>
    </message>
    <message>
        <source>the script was stopped: it ran longer than %1 seconds</source>
        <translation>脚本已被停止：运行超过了 %1 秒</translation>
    </message>
</context>
</TS>
