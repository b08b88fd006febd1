<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>connect failed</source>
        <translation>The connection failed.</translation>
    </message>
    <message>
        <source>socket is not writable</source>
        <translation>Nothing can be sent over the connection.</translation>
    </message>
    <message>
        <source>send stop command...</source>
        <translation>Sending the stop command...</translation>
    </message>
    <message>
        <source>start to run script...</source>
        <translation>Starting the script...</translation>
    </message>
    <message>
        <source>cannot open the script package %1</source>
        <translation>Cannot open the script package %1.</translation>
    </message>
    <message>
        <source>send message over...</source>
        <translation>Package sent.</translation>
    </message>
    <message>
        <source>disconnect from host</source>
        <translation>Disconnected from the device.</translation>
    </message>
    <message>
        <source>running is stoped</source>
        <translation>The script has stopped.</translation>
    </message>
    <message>
        <source>connect successful</source>
        <translation>Connected.</translation>
    </message>
    <message>
        <source>There is no json file</source>
        <translation>There is no JSON file.</translation>
    </message>
    <message>
        <source>app version is not fit for IDE,please update app</source>
        <translation>The phone app needs an update.</translation>
    </message>
    <message>
        <source>the folder %1 was not made by the preview and is left alone</source>
        <translation>The folder %1 was not made by the UI preview, so it was left alone.</translation>
    </message>
    <message>
        <source>is connecting...</source>
        <translation>Connecting...</translation>
    </message>
    <message>
        <source>is searching...</source>
        <translation>Searching...</translation>
    </message>
    <message>
        <source>Find %1 devices</source>
        <translation>Devices found: %1</translation>
    </message>
    <message>
        <source>click to download</source>
        <translation>download it here</translation>
    </message>
    <message>
        <source>please input right ip first</source>
        <translation>Enter a valid IP address.</translation>
    </message>
    <message>
        <source>(%1 more bytes left out)</source>
        <translation>(%1 more bytes not shown)</translation>
    </message>
    <message>
        <source>%1 log lines left out: the phone sent them faster than they can be shown</source>
        <translation>%1 log lines not shown: the phone sent them faster than they could be displayed</translation>
    </message>
    <message>
        <source>the connection to the phone was closed</source>
        <translation>the connection to the phone was closed</translation>
    </message>
    <message>
        <source>the phone took no data for %1 seconds</source>
        <translation>the phone took no data for %1 seconds</translation>
    </message>
    <message>
        <source>the package file could not be read</source>
        <translation>the package file could not be read</translation>
    </message>
    <message>
        <source>the package was not delivered: %1</source>
        <translation>The package was not delivered: %1.</translation>
    </message>
    <message>
        <source>the stop command was not sent: %1</source>
        <translation>The stop command was not sent: %1.</translation>
    </message>
    <message>
        <source>the phone took the connection but did not send its name within %1 seconds</source>
        <translation>The phone accepted the connection but did not send its name within %1 seconds.</translation>
    </message>
    <message>
        <source>the phone closed the connection before it sent its name</source>
        <translation>The phone closed the connection before sending its name.</translation>
    </message>
    <message>
        <source>the screenshot could not be saved in %1: %2</source>
        <translation>The screenshot could not be saved in %1: %2</translation>
    </message>
    <message>
        <source>no screenshots folder is set</source>
        <translation>No screenshots folder is set.</translation>
    </message>
    <message>
        <source>the phone has not answered for %1 seconds: reconnecting...</source>
        <translation>The phone has not answered for %1 seconds; reconnecting...</translation>
    </message>
    <message>
        <source>the connection to the phone was made anew</source>
        <translation>the connection to the phone was made anew</translation>
    </message>
    <message>
        <source>no connection to %1, port %2: %3</source>
        <translation>No connection to %1, port %2: %3</translation>
    </message>
    <message>
        <source>the phone sent no picture within %1 s</source>
        <translation>the phone sent no picture within %1 s</translation>
    </message>
    <message>
        <source>the phone sent more picture bytes than it announced</source>
        <translation>the phone sent more picture bytes than it announced</translation>
    </message>
    <message>
        <source>the phone announced a screenshot of 0 bytes</source>
        <translation>the phone announced a screenshot of 0 bytes</translation>
    </message>
    <message>
        <source>the phone announced a screenshot of %1 bytes; at most %2 MiB are taken</source>
        <translation>the phone announced a screenshot of %1 bytes; a screenshot may have at most %2 MiB</translation>
    </message>
    <message>
        <source>the phone&apos;s screenshot is not a whole PNG picture</source>
        <translation>the phone sent a screenshot that is not a whole PNG picture</translation>
    </message>
    <message>
        <source>the debugger stopped the script</source>
        <translation>The debugger stopped the script.</translation>
    </message>
    <message>
        <source>the phone confirmed the earlier stop</source>
        <translation>The phone has confirmed the earlier stop.</translation>
    </message>
    <message>
        <source>a picture the phone sent after its wait had ended was not saved</source>
        <translation>A picture the phone sent after its wait had ended was not saved.</translation>
    </message>
    <message>
        <source>the phone&apos;s screenshot is too large: %1 x %2 pixels</source>
        <translation>the phone&apos;s screenshot is too large: %1 x %2 pixels</translation>
    </message>
    <message>
        <source>the phone&apos;s screenshot does not decode as one picture</source>
        <translation>the phone&apos;s screenshot does not decode as one whole picture</translation>
    </message>
</context>
<context>
    <name>RunScriptAction</name>
    <message>
        <source>An error occurred while trying to run the script</source>
        <translation>An error occurred while starting the script.</translation>
    </message>
    <message>
        <source>Be being packaged script, please later</source>
        <translation>Packaging the script, please wait...</translation>
    </message>
    <message>
        <source>the run was abandoned: the connection to the phone was closed</source>
        <translation>The run was abandoned: the connection to the phone was closed.</translation>
    </message>
    <message>
        <source>the preview was abandoned: the connection to the phone was closed</source>
        <translation>The preview was abandoned: the connection to the phone was closed.</translation>
    </message>
    <message>
        <source>the debug session was abandoned: the connection to the phone was closed</source>
        <translation>The debug session was abandoned: the connection to the phone was closed.</translation>
    </message>
</context>
<context>
    <name>ConnectDevice</name>
    <message>
        <source>ConnectDevice</source>
        <translation>Connect Device</translation>
    </message>
    <message>
        <source>connect device</source>
        <translation>Connect to a phone</translation>
    </message>
    <message>
        <source>1.please open develop on your phone,if not exist,please install it from</source>
        <translation>1. Open the script app on your phone. If it is not installed,</translation>
    </message>
    <message>
        <source>2.make sure your phone is in the same local area network with your pc</source>
        <translation>2. Make sure the phone and this computer are on the same local network.</translation>
    </message>
    <message>
        <source>3.please input you phone ip address and port</source>
        <translation>3. Enter the phone&apos;s IP address and port.</translation>
    </message>
    <message>
        <source>input your ip:</source>
        <translation>IP address:</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>search again</source>
        <translation>Search again</translation>
    </message>
    <message>
        <source>manual</source>
        <translation>Enter address</translation>
    </message>
</context>
</TS>
