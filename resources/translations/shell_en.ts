<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>ok</source>
        <translation>ok</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>no</source>
        <translation>no</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>cancel</translation>
    </message>
    <message>
        <source>tip</source>
        <translation>tip</translation>
    </message>
    <message>
        <source>cannot find the config of style</source>
        <translation>cannot find the config of style</translation>
    </message>
</context>
<context>
    <name>TabWidthSettingDlg</name>
    <message>
        <source>TabWidthSettingDlg</source>
        <translation>TabWidthSettingDlg</translation>
    </message>
    <message>
        <source>Tab Width:</source>
        <translation>Tab Width:</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>cancel</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>ok</translation>
    </message>
</context>
<context>
    <name>VornRemoveProjectDlg</name>
    <message>
        <source>VornRemoveProjectDlg</source>
        <translation>VornRemoveProjectDlg</translation>
    </message>
    <message>
        <source>Are you sure to delete the project, and close any open files</source>
        <translation>Are you sure to delete the project, and close any open files</translation>
    </message>
    <message>
        <source>Whether to delete the local file</source>
        <translation>Whether to delete the local file</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>no</source>
        <translation>no</translation>
    </message>
</context>
</TS>
