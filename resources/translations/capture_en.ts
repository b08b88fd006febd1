<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>FindMultiColorResultDlg</name>
    <message>
        <source>FindMultiColorResultDlg</source>
        <translation>FindMultiColorResultDlg</translation>
    </message>
</context>
<context>
    <name>MyCatchScreen</name>
    <message>
        <source>MyCatchScreen</source>
        <translation>MyCatchScreen</translation>
    </message>
    <message>
        <source>magnify</source>
        <translation>magnify</translation>
    </message>
    <message>
        <source>thresholding</source>
        <translation>thresholding</translation>
    </message>
    <message>
        <source>show grid</source>
        <translation>show grid</translation>
    </message>
    <message>
        <source>zoom in</source>
        <translation>zoom in</translation>
    </message>
    <message>
        <source>+</source>
        <translation>+</translation>
    </message>
    <message>
        <source>zoom out</source>
        <translation>zoom out</translation>
    </message>
    <message>
        <source>save as tif</source>
        <translation>save as tif</translation>
    </message>
    <message>
        <source>save</source>
        <translation>save</translation>
    </message>
    <message>
        <source>coordinate:</source>
        <translation>coordinate:</translation>
    </message>
    <message>
        <source>R:</source>
        <translation>R:</translation>
    </message>
    <message>
        <source>G:</source>
        <translation>G:</translation>
    </message>
    <message>
        <source>B:</source>
        <translation>B:</translation>
    </message>
    <message>
        <source>Select Area</source>
        <translation>Select Area</translation>
    </message>
    <message>
        <source>width:</source>
        <translation>width:</translation>
    </message>
    <message>
        <source>height:</source>
        <translation>height:</translation>
    </message>
    <message>
        <source>Similarity</source>
        <translation>Similarity</translation>
    </message>
    <message>
        <source>direction:</source>
        <translation>direction:</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>generate code</source>
        <translation>generate code</translation>
    </message>
    <message>
        <source>test</source>
        <translation>test</translation>
    </message>
    <message>
        <source>copy</source>
        <translation>copy</translation>
    </message>
    <message>
        <source>Sort Num</source>
        <translation>Sort Num</translation>
    </message>
    <message>
        <source>coordinate color</source>
        <translation>coordinate color</translation>
    </message>
    <message>
        <source>colour cast</source>
        <translation>colour cast</translation>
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
        <translation>top to bottom</translation>
    </message>
    <message>
        <source>bottom to top</source>
        <translation>bottom to top</translation>
    </message>
    <message>
        <source>left to right</source>
        <translation>left to right</translation>
    </message>
    <message>
        <source>right to left</source>
        <translation>right to left</translation>
    </message>
    <message>
        <source>Horizontal is preferred</source>
        <translation>Horizontal is preferred</translation>
    </message>
    <message>
        <source>vertical is preferred</source>
        <translation>vertical is preferred</translation>
    </message>
    <message>
        <source>please open a picture first</source>
        <translation>please open a picture first</translation>
    </message>
    <message>
        <source>please select the color first</source>
        <translation>please select the color first</translation>
    </message>
    <message>
        <source>generate code failed! </source>
        <translation>generate code failed! </translation>
    </message>
    <message>
        <source>The command format is wrong,please check</source>
        <translation>The command format is wrong,please check</translation>
    </message>
</context>
<context>
    <name>MyWaitState</name>
    <message>
        <source>MyWaitState</source>
        <translation>MyWaitState</translation>
    </message>
</context>
<context>
    <name>PictureEdit</name>
    <message>
        <source>PictureEdit</source>
        <translation>PictureEdit</translation>
    </message>
    <message>
        <source>scale</source>
        <translation>scale</translation>
    </message>
    <message>
        <source>catch</source>
        <translation>catch</translation>
    </message>
    <message>
        <source>save</source>
        <translation>save</translation>
    </message>
    <message>
        <source>load</source>
        <translation>load</translation>
    </message>
    <message>
        <source>rotate left</source>
        <translation>rotate left</translation>
    </message>
    <message>
        <source>rotate right</source>
        <translation>rotate right</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>1:1</source>
        <translation>1:1</translation>
    </message>
    <message>
        <source>direction</source>
        <translation>direction</translation>
    </message>
    <message>
        <source>home down</source>
        <translation>home down</translation>
    </message>
    <message>
        <source>home right</source>
        <translation>home right</translation>
    </message>
    <message>
        <source>home left</source>
        <translation>home left</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>close current picture</source>
        <translation>close current picture</translation>
    </message>
    <message>
        <source>close other picture</source>
        <translation>close other picture</translation>
    </message>
    <message>
        <source>close all picture</source>
        <translation>close all picture</translation>
    </message>
    <message>
        <source>open local directry</source>
        <translation>open local directry</translation>
    </message>
    <message>
        <source>please connect device first</source>
        <translation>please connect device first</translation>
    </message>
    <message>
        <source>catch screen failed</source>
        <translation>catch screen failed</translation>
    </message>
    <message>
        <source>open file failed!</source>
        <translation>open file failed!</translation>
    </message>
</context>
</TS>
