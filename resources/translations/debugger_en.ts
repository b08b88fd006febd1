<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>the stored breakpoints could not be read (another program holds the bookmark database %1): the script runs without them</source>
        <translation>The stored breakpoints could not be read (another program holds the bookmark database %1): the script runs without them.</translation>
    </message>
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
<context>
    <name>DebugScriptAction</name>
    <message>
        <source>the debugger&apos;s Lua state cannot be created</source>
        <translation>the debugger&apos;s Lua state cannot be created</translation>
    </message>
    <message>
        <source>the debug script could not be run: %1</source>
        <translation>the debug script could not be run: %1</translation>
    </message>
    <message>
        <source>the debug script started no session</source>
        <translation>the debug script started no session</translation>
    </message>
    <message>
        <source>the computer has no address on the phone&apos;s network</source>
        <translation>the computer has no address on the phone&apos;s network</translation>
    </message>
    <message>
        <source>the debugger&apos;s port %1 could not be opened</source>
        <translation>the debugger&apos;s port %1 could not be opened</translation>
    </message>
    <message>
        <source>the phone&apos;s debugger did not connect in time</source>
        <translation>the phone&apos;s debugger did not connect in time</translation>
    </message>
    <message>
        <source>the phone&apos;s debugger did not answer</source>
        <translation>the phone&apos;s debugger did not answer</translation>
    </message>
    <message>
        <source>the phone&apos;s debugger could not be reached</source>
        <translation>the phone&apos;s debugger could not be reached</translation>
    </message>
    <message>
        <source>the phone&apos;s debugger sent something that is no debugger message</source>
        <translation>the phone&apos;s debugger sent something that is not a debugger message</translation>
    </message>
    <message>
        <source>the debug script reported the problem %1</source>
        <translation>the debug script reported the problem %1</translation>
    </message>
    <message>
        <source>the debug session ended: %1</source>
        <translation>The debug session ended: %1.</translation>
    </message>
    <message>
        <source>the debug session could not start: %1</source>
        <translation>The debug session could not start: %1.</translation>
    </message>
    <message>
        <source>the phone&apos;s debugger closed the connection</source>
        <translation>the phone&apos;s debugger closed the connection</translation>
    </message>
    <message>
        <source>the debug script failed: %1</source>
        <translation>the debug script failed: %1</translation>
    </message>
    <message>
        <source>the phone stopped the script before its debugger connected</source>
        <translation>the phone stopped the script before its debugger connected</translation>
    </message>
    <message>
        <source>the debug session was stopped while it waited for the phone&apos;s debugger</source>
        <translation>The debug session was stopped while it waited for the phone&apos;s debugger.</translation>
    </message>
</context>
</TS>
