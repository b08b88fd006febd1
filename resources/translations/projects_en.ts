<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <location filename="../../projects/manageproject.cpp" line="44"/>
        <source> is unvalid</source>
        <translation> is unvalid</translation>
    </message>
    <message>
        <location filename="../../projects/manageproject.cpp" line="146"/>
        <source>some directory is not exists,the project need directory(ui,res,src)</source>
        <translation>some directory is not exists,the project need directory(ui,res,src)</translation>
    </message>
    <message>
        <location filename="../../projects/manageproject.cpp" line="153"/>
        <source>the project is exist in work path</source>
        <translation>the project is exist in work path</translation>
    </message>
    <message>
        <location filename="../../projects/manageproject.cpp" line="163"/>
        <source>import the project into the work path failed</source>
        <translation>import the project into the work path failed</translation>
    </message>
    <message>
        <location filename="../../projects/manageproject_package.cpp" line="73"/>
        <source>the entry script (%1) is not inside the src folder</source>
        <translation>the entry script (%1) is not inside the src folder</translation>
    </message>
    <message>
        <location filename="../../projects/manageproject_package.cpp" line="90"/>
        <source>hack code</source>
        <translation>do end</translation>
    </message>
    <message>
        <location filename="../../projects/manageproject_package.cpp" line="163"/>
        <location filename="../../projects/manageproject_package.cpp" line="166"/>
        <source>copy the debugger library (%1) failed</source>
        <translation>copy the debugger library (%1) failed</translation>
    </message>
    <message>
        <location filename="../../projects/manageproject_package.cpp" line="181"/>
        <location filename="../../projects/manageproject_package.cpp" line="229"/>
        <location filename="../../projects/manageproject_package.cpp" line="251"/>
        <location filename="../../projects/ziptools.cpp" line="24"/>
        <source>compress failed</source>
        <translation>compress failed</translation>
    </message>
    <message>
        <location filename="../../projects/manageproject_package.cpp" line="194"/>
        <source>cannot create the temporary folder in %1</source>
        <translation>cannot create the temporary folder in %1</translation>
    </message>
    <message>
        <location filename="../../projects/manageproject_package.cpp" line="199"/>
        <source>copy the project folder (%1) failed</source>
        <translation>copy the project folder (%1) failed</translation>
    </message>
    <message>
        <location filename="../../projects/ziptools.cpp" line="244"/>
        <location filename="../../projects/ziptools.cpp" line="283"/>
        <source>the archive entry (%1) lies outside the target folder</source>
        <translation>the archive entry (%1) lies outside the target folder</translation>
    </message>
</context>
</TS>
