<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>CheckUpdateVersion</name>
    <message>
        <source>check and update</source>
        <translation>check and update</translation>
    </message>
    <message>
        <source>is checking now</source>
        <translation>is checking now</translation>
    </message>
    <message>
        <source>the version is the newest</source>
        <translation>the version is the newest</translation>
    </message>
    <message>
        <source>check update failed</source>
        <translation>check update failed</translation>
    </message>
</context>
<context>
    <name>FeedBackInformation</name>
    <message>
        <source>user feedback</source>
        <translation>user feedback</translation>
    </message>
    <message>
        <source>feedback is not available in this build</source>
        <translation>feedback is not available in this build</translation>
    </message>
</context>
<context>
    <name>ManageDebugInfo</name>
    <message>
        <source>error message:</source>
        <translation>error message:</translation>
    </message>
</context>
<context>
    <name>PictureEdit</name>
    <message>
        <source>catch screen</source>
        <translation>catch screen</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>the modify hasn&apos;t save, do you want to close now</source>
        <translation>the modify hasn&apos;t save, do you want to close now</translation>
    </message>
    <message>
        <source>create file</source>
        <translation>create file</translation>
    </message>
    <message>
        <source>create project</source>
        <translation>create project</translation>
    </message>
    <message>
        <source>save project</source>
        <translation>save project</translation>
    </message>
    <message>
        <source>load project</source>
        <translation>load project</translation>
    </message>
    <message>
        <source>close current page</source>
        <translation>close current page</translation>
    </message>
    <message>
        <source>set work path</source>
        <translation>set work path</translation>
    </message>
    <message>
        <source>exit</source>
        <translation>exit</translation>
    </message>
    <message>
        <source>save file</source>
        <translation>save file</translation>
    </message>
    <message>
        <source>cut</source>
        <translation>cut</translation>
    </message>
    <message>
        <source>copy</source>
        <translation>copy</translation>
    </message>
    <message>
        <source>paste</source>
        <translation>paste</translation>
    </message>
    <message>
        <source>select all</source>
        <translation>select all</translation>
    </message>
    <message>
        <source>undo</source>
        <translation>undo</translation>
    </message>
    <message>
        <source>redo</source>
        <translation>redo</translation>
    </message>
    <message>
        <source>comment</source>
        <translation>comment</translation>
    </message>
    <message>
        <source>fold</source>
        <translation>fold</translation>
    </message>
    <message>
        <source>preview ui</source>
        <translation>preview ui</translation>
    </message>
    <message>
        <source>run</source>
        <translation>run</translation>
    </message>
    <message>
        <source>stop running</source>
        <translation>stop running</translation>
    </message>
    <message>
        <source>connect to device</source>
        <translation>connect to device</translation>
    </message>
    <message>
        <source>disconnect to device</source>
        <translation>disconnect to device</translation>
    </message>
    <message>
        <source>catch screen</source>
        <translation>catch screen</translation>
    </message>
    <message>
        <source>code check</source>
        <translation>code check</translation>
    </message>
    <message>
        <source>code sort</source>
        <translation>code sort</translation>
    </message>
    <message>
        <source>export script</source>
        <translation>export script</translation>
    </message>
    <message>
        <source>develop plat</source>
        <translation>develop plat</translation>
    </message>
    <message>
        <source>assist document</source>
        <translation>assist document</translation>
    </message>
    <message>
        <source>about</source>
        <translation>about</translation>
    </message>
    <message>
        <source>down load app</source>
        <translation>down load app</translation>
    </message>
    <message>
        <source>user feedback</source>
        <translation>user feedback</translation>
    </message>
    <message>
        <source>check and update</source>
        <translation>check and update</translation>
    </message>
    <message>
        <source>Language setttings</source>
        <translation>Language settings</translation>
    </message>
    <message>
        <source>find</source>
        <translation>find</translation>
    </message>
    <message>
        <source>search all</source>
        <translation>search all</translation>
    </message>
    <message>
        <source>replace</source>
        <translation>replace</translation>
    </message>
    <message>
        <source>find symbol</source>
        <translation>find symbol</translation>
    </message>
    <message>
        <source>add or removebookmark</source>
        <translation>add or remove bookmark</translation>
    </message>
    <message>
        <source>find previous bookmark</source>
        <translation>find previous bookmark</translation>
    </message>
    <message>
        <source>find next bookmark</source>
        <translation>find next bookmark</translation>
    </message>
    <message>
        <source>find next bookmark in file</source>
        <translation>find next bookmark in file</translation>
    </message>
    <message>
        <source>wrapword</source>
        <translation>wrapword</translation>
    </message>
    <message>
        <source>set tab width</source>
        <translation>set tab width</translation>
    </message>
    <message>
        <source>file</source>
        <translation>file</translation>
    </message>
    <message>
        <source>edit</source>
        <translation>edit</translation>
    </message>
    <message>
        <source>bookmark</source>
        <translation>bookmark</translation>
    </message>
    <message>
        <source>project</source>
        <translation>project</translation>
    </message>
    <message>
        <source>release</source>
        <translation>release</translation>
    </message>
    <message>
        <source>help</source>
        <translation>help</translation>
    </message>
    <message>
        <source>application name</source>
        <translation>Tavrin</translation>
    </message>
    <message>
        <source>catch screen(F6)</source>
        <translation>catch screen(F6)</translation>
    </message>
    <message>
        <source>run(F5)</source>
        <translation>run(F5)</translation>
    </message>
    <message>
        <source>debug</source>
        <translation>debug</translation>
    </message>
    <message>
        <source>check</source>
        <translation>check</translation>
    </message>
    <message>
        <source>code check(F7)</source>
        <translation>code check(F7)</translation>
    </message>
    <message>
        <source>code check(F8)</source>
        <translation>code check(F8)</translation>
    </message>
    <message>
        <source>preview ui(F4)</source>
        <translation>preview ui(F4)</translation>
    </message>
    <message>
        <source>add device ip</source>
        <translation>add device ip</translation>
    </message>
    <message>
        <source>disconnect device!</source>
        <translation>disconnect device!</translation>
    </message>
    <message>
        <source>connect success</source>
        <translation>connect success</translation>
    </message>
    <message>
        <source>add device!</source>
        <translation>add device!</translation>
    </message>
    <message>
        <source>project list</source>
        <translation>project list</translation>
    </message>
    <message>
        <source>welcome to vorn assist</source>
        <translation>welcome to Tavrin</translation>
    </message>
    <message>
        <source>debug information</source>
        <translation>debug information</translation>
    </message>
    <message>
        <source>search result</source>
        <translation>search result</translation>
    </message>
    <message>
        <source>variable</source>
        <translation>variable</translation>
    </message>
    <message>
        <source>start ide studio</source>
        <translation>start ide studio</translation>
    </message>
    <message>
        <source>clear list</source>
        <translation>clear list</translation>
    </message>
    <message>
        <source>save</source>
        <translation>save</translation>
    </message>
    <message>
        <source>remove project</source>
        <translation>remove project</translation>
    </message>
    <message>
        <source>export project</source>
        <translation>export project</translation>
    </message>
    <message>
        <source>rename project</source>
        <translation>rename project</translation>
    </message>
    <message>
        <source>action_refresh_project_list</source>
        <translation>refresh project list</translation>
    </message>
    <message>
        <source>create dir</source>
        <translation>create dir</translation>
    </message>
    <message>
        <source>load file</source>
        <translation>load file</translation>
    </message>
    <message>
        <source>remove the file</source>
        <translation>remove the file</translation>
    </message>
    <message>
        <source>rename the file</source>
        <translation>rename the file</translation>
    </message>
    <message>
        <source>refresh project</source>
        <translation>refresh project</translation>
    </message>
    <message>
        <source>close document</source>
        <translation>close document</translation>
    </message>
    <message>
        <source>close other document</source>
        <translation>close other document</translation>
    </message>
    <message>
        <source>close all document</source>
        <translation>close all document</translation>
    </message>
    <message>
        <source>open local directory</source>
        <translation>open local directory</translation>
    </message>
    <message>
        <source>the settings works only when it starts again,do you want to do this</source>
        <translation>the settings works only when it starts again,do you want to do this</translation>
    </message>
    <message>
        <source>current version:</source>
        <translation>current version:</translation>
    </message>
    <message>
        <source>the last file is open now</source>
        <translation>the last file is open now</translation>
    </message>
    <message>
        <source>Do you want to save the modified file(</source>
        <translation>Do you want to save the modified file(</translation>
    </message>
    <message>
        <source>save file failed</source>
        <translation>save file failed</translation>
    </message>
    <message>
        <source>please select the valid project</source>
        <translation>please select the valid project</translation>
    </message>
    <message>
        <source>Operating too fast</source>
        <translation>Operating too fast</translation>
    </message>
    <message>
        <source>please connect the device first</source>
        <translation>please connect the device first</translation>
    </message>
    <message>
        <source>preview ui fail</source>
        <translation>preview ui fail</translation>
    </message>
    <message>
        <source>stop</source>
        <translation>stop</translation>
    </message>
    <message>
        <source>stop(Shift+F5)</source>
        <translation>stop(Shift+F5)</translation>
    </message>
    <message>
        <source>ide accept error data,make sure your app is lastest,and it needs to restart,start it now</source>
        <translation>ide accept error data,make sure your app is lastest,and it needs to restart,start it now</translation>
    </message>
    <message>
        <source>stop preview ui</source>
        <translation>stop preview ui</translation>
    </message>
    <message>
        <source>stop debug</source>
        <translation>stop debug</translation>
    </message>
</context>
</TS>
