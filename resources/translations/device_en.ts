<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>error message:</source>
        <translation>error message:</translation>
    </message>
    <message>
        <source>connect failed</source>
        <translation>connect failed</translation>
    </message>
    <message>
        <source>socket is not writable</source>
        <translation>socket is not writable</translation>
    </message>
    <message>
        <source>send stop command...</source>
        <translation>send stop command...</translation>
    </message>
    <message>
        <source>start to run script...</source>
        <translation>start to run script...</translation>
    </message>
    <message>
        <source>cannot open the script package %1</source>
        <translation>cannot open the script package %1</translation>
    </message>
    <message>
        <source>send message over...</source>
        <translation>send message over...</translation>
    </message>
    <message>
        <source>disconnect from host</source>
        <translation>disconnect from host</translation>
    </message>
    <message>
        <source>running is stoped</source>
        <translation>running is stopped</translation>
    </message>
    <message>
        <source>connect successful</source>
        <translation>connect successful</translation>
    </message>
    <message>
        <source>There is no json file</source>
        <translation>There is no json file</translation>
    </message>
    <message>
        <source>app version is not fit for IDE,please update app</source>
        <translation>app version is not fit for IDE,please update app</translation>
    </message>
    <message>
        <source>the folder %1 was not made by the preview and is left alone</source>
        <translation>the folder %1 was not made by the preview and is left alone</translation>
    </message>
    <message>
        <source>is connecting...</source>
        <translation>is connecting...</translation>
    </message>
    <message>
        <source>is searching...</source>
        <translation>is searching...</translation>
    </message>
    <message>
        <source>Find %1 devices</source>
        <translation>Find %1 devices</translation>
    </message>
    <message>
        <source>click to download</source>
        <translation>click to download</translation>
    </message>
    <message>
        <source>please input right ip first</source>
        <translation>please input right ip first</translation>
    </message>
</context>
<context>
    <name>RunScriptAction</name>
    <message>
        <source>An error occurred while trying to run the script</source>
        <translation>An error occurred while trying to run the script</translation>
    </message>
    <message>
        <source>Be being packaged script, please later</source>
        <translation>Packaging the script, please wait</translation>
    </message>
    <message>
        <source>export script failed:</source>
        <translation>export script failed:</translation>
    </message>
</context>
<context>
    <name>ConnectDevice</name>
    <message>
        <source>ConnectDevice</source>
        <translation>ConnectDevice</translation>
    </message>
    <message>
        <source>connect device</source>
        <translation>connect device</translation>
    </message>
    <message>
        <source>1.please open develop on your phone,if not exist,please install it from</source>
        <translation>1.please open develop on your phone,if not exist,please install it from</translation>
    </message>
    <message>
        <source>2.make sure your phone is in the same local area network with your pc</source>
        <translation>2.make sure your phone is in the same local area network with your pc</translation>
    </message>
    <message>
        <source>3.please input you phone ip address and port</source>
        <translation>3.please input you phone ip address and port</translation>
    </message>
    <message>
        <source>input your ip:</source>
        <translation>input your ip:</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>ok</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>cancel</translation>
    </message>
    <message>
        <source>search again</source>
        <translation>search again</translation>
    </message>
    <message>
        <source>manual</source>
        <translation>manual</translation>
    </message>
</context>
</TS>
