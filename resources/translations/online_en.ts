<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>CheckUpdateVersion</name>
    <message>
        <source>find a new version</source>
        <translation>a new version is available</translation>
    </message>
    <message>
        <source>check and update</source>
        <translation>check and update</translation>
    </message>
    <message>
        <source>is checking now</source>
        <translation>checking now...</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>cancel</translation>
    </message>
    <message>
        <source>update right now</source>
        <translation>update right now</translation>
    </message>
    <message>
        <source>checking version failed</source>
        <translation>checking the version failed</translation>
    </message>
    <message>
        <source>checking version success</source>
        <translation>checking the version succeeded</translation>
    </message>
    <message>
        <source>the current version is lastest</source>
        <translation>the current version is the latest</translation>
    </message>
    <message>
        <source>no update</source>
        <translation>no update</translation>
    </message>
    <message>
        <source>close</source>
        <translation>close</translation>
    </message>
</context>
<context>
    <name>FeedBackInformation</name>
    <message>
        <source>contact style</source>
        <translation>contact</translation>
    </message>
    <message>
        <source>commit</source>
        <translation>commit</translation>
    </message>
    <message>
        <source>user feedback</source>
        <translation>user feedback</translation>
    </message>
    <message>
        <source>phonenumber/qq/mail</source>
        <translation>phone number/QQ/e-mail</translation>
    </message>
    <message>
        <source>please input your questions</source>
        <translation>please enter your question</translation>
    </message>
    <message>
        <source>please input your contact information</source>
        <translation>please enter your contact information</translation>
    </message>
    <message>
        <source>please input your right contact information</source>
        <translation>please enter a valid contact</translation>
    </message>
    <message>
        <source>send failed</source>
        <translation>sending failed</translation>
    </message>
    <message>
        <source>send success</source>
        <translation>sent successfully</translation>
    </message>
</context>
</TS>
