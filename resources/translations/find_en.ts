<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>SearchReplaceDialog</name>
    <message>
        <source>find</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>replace</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>search content</source>
        <translation>Find what:</translation>
    </message>
    <message>
        <source>replace content</source>
        <translation>Replace with:</translation>
    </message>
    <message>
        <source>next</source>
        <translation>Find next</translation>
    </message>
    <message>
        <source>replace all</source>
        <translation>Replace all</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>whole word</source>
        <translation>Whole word</translation>
    </message>
    <message>
        <source>up</source>
        <translation>Search up</translation>
    </message>
    <message>
        <source>sensitivity</source>
        <translation>Match case</translation>
    </message>
    <message>
        <source>circulation</source>
        <translation>Wrap around</translation>
    </message>
</context>
<context>
    <name>SearchAllDialog</name>
    <message>
        <source>SearchAllDialog</source>
        <translation>Find in Project</translation>
    </message>
    <message>
        <source>search content</source>
        <translation>Find what:</translation>
    </message>
    <message>
        <source>search range</source>
        <translation>Look in:</translation>
    </message>
    <message>
        <source>sensitivity</source>
        <translation>Match case</translation>
    </message>
    <message>
        <source>whole word</source>
        <translation>Whole word</translation>
    </message>
    <message>
        <source>find</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>VornSymbolSearchDialog</name>
    <message>
        <source>VornSymbolSearchDialog</source>
        <translation>Find Symbol</translation>
    </message>
    <message>
        <source>... and %1 more</source>
        <translation>... and %1 more</translation>
    </message>
    <message>
        <source>line %1</source>
        <translation>line %1</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>input what you find</source>
        <translation>Enter the text to find.</translation>
    </message>
    <message>
        <source>can&apos;t find text:</source>
        <translation>Cannot find the text: </translation>
    </message>
    <message>
        <source>totally replace </source>
        <translation>Replaced </translation>
    </message>
    <message>
        <source> words</source>
        <translation> occurrences.</translation>
    </message>
    <message>
        <source>the file(%1) is too large to be searched</source>
        <translation>The file %1 is too large to be searched.</translation>
    </message>
    <message>
        <source>the file(%1) is not text of a known character set, it is not searched</source>
        <translation>The file %1 is not text in a known character set; it was not searched.</translation>
    </message>
    <message>
        <source>the file(%1) lies outside the project, it is not searched</source>
        <translation>The file %1 lies outside the project; it was not searched.</translation>
    </message>
    <message>
        <source>the file(%1) has %2 more matches, they are not listed</source>
        <translation>The file %1 has %2 more matches; they are not listed.</translation>
    </message>
    <message>
        <source>the file(%1) is not there any more, it is not opened</source>
        <translation>The file %1 is not there any more; it was not opened.</translation>
    </message>
    <message>
        <source>the file(%1) is in no loaded project, it is not opened</source>
        <translation>The file %1 belongs to no loaded project; it was not opened.</translation>
    </message>
    <message>
        <source>the name of the file(%1) is not valid UTF-8, it is not searched</source>
        <translation>The file name %1 is not valid UTF-8; it was not searched.</translation>
    </message>
    <message>
        <source>the search stopped after %1 result lines</source>
        <translation>The search stopped after %1 result lines.</translation>
    </message>
    <message>
        <source>the symbols of the project cannot be searched: %1</source>
        <translation>The symbols of the project cannot be searched: %1</translation>
    </message>
</context>
</TS>
