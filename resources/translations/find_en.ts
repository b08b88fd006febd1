<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>SearchReplaceDialog</name>
    <message>
        <source>find</source>
        <translation>find</translation>
    </message>
    <message>
        <source>replace</source>
        <translation>replace</translation>
    </message>
    <message>
        <source>search content</source>
        <translation>search content</translation>
    </message>
    <message>
        <source>replace content</source>
        <translation>replace content</translation>
    </message>
    <message>
        <source>next</source>
        <translation>next</translation>
    </message>
    <message>
        <source>replace all</source>
        <translation>replace all</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>cancel</translation>
    </message>
    <message>
        <source>whole word</source>
        <translation>whole word</translation>
    </message>
    <message>
        <source>up</source>
        <translation>up</translation>
    </message>
    <message>
        <source>sensitivity</source>
        <translation>sensitivity</translation>
    </message>
    <message>
        <source>circulation</source>
        <translation>circulation</translation>
    </message>
</context>
<context>
    <name>SearchAllDialog</name>
    <message>
        <source>SearchAllDialog</source>
        <translation>find in project</translation>
    </message>
    <message>
        <source>search content</source>
        <translation>search content</translation>
    </message>
    <message>
        <source>search range</source>
        <translation>search range</translation>
    </message>
    <message>
        <source>sensitivity</source>
        <translation>sensitivity</translation>
    </message>
    <message>
        <source>whole word</source>
        <translation>whole word</translation>
    </message>
    <message>
        <source>find</source>
        <translation>find</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>cancel</translation>
    </message>
</context>
<context>
    <name>VornSymbolSearchDialog</name>
    <message>
        <source>VornSymbolSearchDialog</source>
        <translation>find symbol</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>input what you find</source>
        <translation>input what you find</translation>
    </message>
    <message>
        <source>can&apos;t find text:</source>
        <translation>can&apos;t find text:</translation>
    </message>
    <message>
        <source>totally replace </source>
        <translation>totally replace </translation>
    </message>
    <message>
        <source> words</source>
        <translation> words</translation>
    </message>
    <message>
        <source>the file(%1) is too large to be searched</source>
        <translation>the file(%1) is too large to be searched</translation>
    </message>
    <message>
        <source>the file(%1) is not text of a known character set, it is not searched</source>
        <translation>the file(%1) is not text of a known character set, it is not searched</translation>
    </message>
    <message>
        <source>the file(%1) lies outside the project, it is not searched</source>
        <translation>the file(%1) lies outside the project, it is not searched</translation>
    </message>
</context>
</TS>
