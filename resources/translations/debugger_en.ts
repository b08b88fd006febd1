<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source> (contains itself)</source>
        <translation> (contains itself)</translation>
    </message>
</context>
<context>
    <name>vornDebugToolBar</name>
    <message>
        <source>Continue</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>Stop Debugging</source>
        <translation>Stop Debugging</translation>
    </message>
    <message>
        <source>Step Over</source>
        <translation>Step Over</translation>
    </message>
    <message>
        <source>Step Into</source>
        <translation>Step Into</translation>
    </message>
    <message>
        <source>Step out</source>
        <translation>Step Out</translation>
    </message>
    <message>
        <source>Delete All Breakpoints</source>
        <translation>Delete All Breakpoints</translation>
    </message>
</context>
</TS>
