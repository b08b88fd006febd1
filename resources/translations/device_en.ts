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
</TS>
