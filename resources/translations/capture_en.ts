<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>CodeTest</name>
    <message>
        <source>the code test received no request</source>
        <translation>The code test received no request.</translation>
    </message>
    <message>
        <source>the code test could not read its request</source>
        <translation>The code test could not read its request.</translation>
    </message>
    <message>
        <source>the test could not be started: the processes it starts could not be kept (%1)</source>
        <translation>The test could not be started: the processes it starts could not be kept (%1).</translation>
    </message>
    <message>
        <source>%1 of the processes the test started could not be ended</source>
        <translation>%1 of the processes the test started could not be ended.</translation>
    </message>
    <message>
        <source>some processes the test started could not be ended</source>
        <translation>Some processes the test started could not be ended.</translation>
    </message>
    <message>
        <source>processes the test started may still be running</source>
        <translation>Processes the test started may still be running.</translation>
    </message>
</context>
<context>
    <name>CodeTestProcess</name>
    <message>
        <source>the test could not be started: %1</source>
        <translation>The test could not be started: %1</translation>
    </message>
    <message>
        <source>the test ended abnormally: its result was longer than %1 bytes</source>
        <translation>The test ended abnormally: its result was longer than %1 bytes.</translation>
    </message>
    <message>
        <source>the test ended abnormally</source>
        <translation>The test ended abnormally.</translation>
    </message>
    <message>
        <source>the test ended abnormally (signal %1)</source>
        <translation>The test ended abnormally (signal %1).</translation>
    </message>
    <message>
        <source>the test ended abnormally: its result could not be read</source>
        <translation>The test ended abnormally: its result could not be read.</translation>
    </message>
    <message>
        <source>the test ended (exit code %1)</source>
        <translation>The test ended (exit code %1).</translation>
    </message>
    <message>
        <source>the temporary folder %1 does not exist</source>
        <translation>the temporary folder %1 does not exist</translation>
    </message>
    <message>
        <source>no file for the test could be made in the temporary folder %1: %2</source>
        <translation>no file for the test could be made in the temporary folder %1: %2</translation>
    </message>
</context>
<context>
    <name>CodeTestRunner</name>
    <message>
        <source>the script was stopped: it did not end within %1 seconds</source>
        <translation>The script was stopped: it did not finish within %1 seconds.</translation>
    </message>
</context>
<context>
    <name>FindMultiColorResultDlg</name>
    <message>
        <source>FindMultiColorResultDlg</source>
        <translation>Results</translation>
    </message>
    <message>
        <source>... %1 more points</source>
        <translation>... and %1 more points</translation>
    </message>
</context>
<context>
    <name>MyCatchScreen</name>
    <message>
        <source>MyCatchScreen</source>
        <translation>Color Picker</translation>
    </message>
    <message>
        <source>magnify</source>
        <translation>Magnifier</translation>
    </message>
    <message>
        <source>thresholding</source>
        <translation>Threshold</translation>
    </message>
    <message>
        <source>show grid</source>
        <translation>Show grid</translation>
    </message>
    <message>
        <source>zoom in</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>+</source>
        <translation>+</translation>
    </message>
    <message>
        <source>zoom out</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>save as tif</source>
        <translation>Save as TIFF</translation>
    </message>
    <message>
        <source>save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>coordinate:</source>
        <translation>Position:</translation>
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
        <translation>Select area</translation>
    </message>
    <message>
        <source>width:</source>
        <translation>Width:</translation>
    </message>
    <message>
        <source>height:</source>
        <translation>Height:</translation>
    </message>
    <message>
        <source>Similarity</source>
        <translation>Similarity</translation>
    </message>
    <message>
        <source>direction:</source>
        <translation>Direction:</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>generate code</source>
        <translation>Generate code</translation>
    </message>
    <message>
        <source>test</source>
        <translation>Test</translation>
    </message>
    <message>
        <source>copy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Sort Num</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>coordinate color</source>
        <translation>Position and color</translation>
    </message>
    <message>
        <source>colour cast</source>
        <translation>Tolerance</translation>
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
        <translation>Top to bottom</translation>
    </message>
    <message>
        <source>bottom to top</source>
        <translation>Bottom to top</translation>
    </message>
    <message>
        <source>left to right</source>
        <translation>Left to right</translation>
    </message>
    <message>
        <source>right to left</source>
        <translation>Right to left</translation>
    </message>
    <message>
        <source>Horizontal is preferred</source>
        <translation>Rows first</translation>
    </message>
    <message>
        <source>vertical is preferred</source>
        <translation>Columns first</translation>
    </message>
    <message>
        <source>please open a picture first</source>
        <translation>Please open a picture first.</translation>
    </message>
    <message>
        <source>please select the color first</source>
        <translation>Please pick a color first.</translation>
    </message>
    <message>
        <source>generate code failed! </source>
        <translation>The code could not be generated: </translation>
    </message>
    <message>
        <source>The command format is wrong,please check</source>
        <translation>The test code failed:</translation>
    </message>
</context>
<context>
    <name>MyWaitState</name>
    <message>
        <source>MyWaitState</source>
        <translation>Please Wait</translation>
    </message>
</context>
<context>
    <name>PictureEdit</name>
    <message>
        <source>PictureEdit</source>
        <translation>Screen Capture</translation>
    </message>
    <message>
        <source>scale</source>
        <translation>Color picker</translation>
    </message>
    <message>
        <source>catch</source>
        <translation>Take screenshot</translation>
    </message>
    <message>
        <source>save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>save</source>
        <comment>title of the dialog that opens a picture</comment>
        <translation>Open Picture</translation>
    </message>
    <message>
        <source>load</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>rotate left</source>
        <translation>Rotate left</translation>
    </message>
    <message>
        <source>rotate right</source>
        <translation>Rotate right</translation>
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
        <translation>Home button</translation>
    </message>
    <message>
        <source>home down</source>
        <translation>At the bottom</translation>
    </message>
    <message>
        <source>home right</source>
        <translation>On the right</translation>
    </message>
    <message>
        <source>home left</source>
        <translation>On the left</translation>
    </message>
    <message>
        <source>close current picture</source>
        <translation>Close this picture</translation>
    </message>
    <message>
        <source>close other picture</source>
        <translation>Close other pictures</translation>
    </message>
    <message>
        <source>close all picture</source>
        <translation>Close all pictures</translation>
    </message>
    <message>
        <source>open local directry</source>
        <translation>Open containing folder</translation>
    </message>
    <message>
        <source>please connect device first</source>
        <translation>Please connect a device first.</translation>
    </message>
    <message>
        <source>catch screen failed</source>
        <translation>The screenshot failed.</translation>
    </message>
    <message>
        <source>open file failed!</source>
        <translation>The file could not be opened.</translation>
    </message>
    <message>
        <source>The picture is too large: %1 x %2 pixels (at most %3 x %3, %4 million pixels).</source>
        <translation>The picture is too large: %1 x %2 pixels (at most %3 x %3, %4 million pixels).</translation>
    </message>
    <message>
        <source>the file is no %1 picture</source>
        <translation>the file is no %1 picture</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>pictures of this kind cannot be written</source>
        <translation>pictures of this kind cannot be written</translation>
    </message>
    <message>
        <source>the picture could not be encoded</source>
        <translation>the picture could not be encoded</translation>
    </message>
</context>
<context>
    <name>ScreenLuaState</name>
    <message>
        <source>the script was stopped: it ran more than %1 instructions (an endless loop?)</source>
        <translation>The script was stopped: it ran more than %1 instructions (an endless loop?)</translation>
    </message>
    <message>
        <source>the script was stopped: it ran longer than %1 seconds</source>
        <translation>The script was stopped: it ran longer than %1 seconds.</translation>
    </message>
</context>
</TS>
