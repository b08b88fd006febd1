<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>CheckUpdateVersion</name>
    <message>
        <source>find a new version</source>
        <translation>A new version is available</translation>
    </message>
    <message>
        <source>check and update</source>
        <translation>Check for Updates</translation>
    </message>
    <message>
        <source>is checking now</source>
        <translation>Checking for updates...</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>update right now</source>
        <translation>Update Now</translation>
    </message>
    <message>
        <source>checking version failed: %1</source>
        <translation>The update check failed: %1</translation>
    </message>
    <message>
        <source>checking version success</source>
        <translation>The update check succeeded.</translation>
    </message>
    <message>
        <source>the current version is lastest</source>
        <translation>You have the latest version.</translation>
    </message>
    <message>
        <source>no update</source>
        <translation>No update available</translation>
    </message>
    <message>
        <source>close</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>FeedBackInformation</name>
    <message>
        <source>contact style</source>
        <translation>Contact</translation>
    </message>
    <message>
        <source>commit</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>user feedback</source>
        <translation>Send Feedback</translation>
    </message>
    <message>
        <source>phonenumber/qq/mail</source>
        <translation>Phone number or e-mail</translation>
    </message>
    <message>
        <source>your question or suggestion</source>
        <translation>Describe your question or suggestion</translation>
    </message>
    <message>
        <source>please input your questions</source>
        <translation>Please describe your question.</translation>
    </message>
    <message>
        <source>please input your contact information</source>
        <translation>Please enter your contact.</translation>
    </message>
    <message>
        <source>please input your right contact information</source>
        <translation>Please enter a valid contact.</translation>
    </message>
    <message>
        <source>send failed</source>
        <translation>Sending failed.</translation>
    </message>
    <message>
        <source>send success</source>
        <translation>Thank you, feedback sent.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>the answer could not be read</source>
        <translation>the answer could not be read</translation>
    </message>
    <message>
        <source>the server&apos;s name could not be found</source>
        <translation>the server&apos;s name could not be found</translation>
    </message>
    <message>
        <source>no secure connection could be made</source>
        <translation>no secure connection could be made</translation>
    </message>
    <message>
        <source>the connection failed</source>
        <translation>the connection failed</translation>
    </message>
    <message>
        <source>the service&apos;s address cannot be used</source>
        <translation>the service&apos;s address cannot be used</translation>
    </message>
    <message>
        <source>the service answered with the status %1</source>
        <translation>the service answered with the status %1</translation>
    </message>
    <message>
        <source>the connection ended before the whole answer came</source>
        <translation>the connection ended before the whole answer came</translation>
    </message>
</context>
</TS>
