#pragma once
// Writes a Json::Value tree as indented, human-readable text, and the number
// and string formatting the writer uses.

#include <string>
#include <vector>

#include "json/json_value.h"

namespace Json {

class Writer {
public:
    virtual ~Writer();
    // The text of root; byName lists object members in name order, otherwise
    // in the order they were inserted (the source order of a parsed text).
    virtual std::string write(const Value& root, bool byName) = 0;
};

// Three spaces per level.  Arrays of leaves stay on one line while they fit
// in 74 columns and carry no comments; fragments (several top-level values,
// bare members) come out again without brackets or braces.
class StyledWriter : public Writer {
public:
    StyledWriter();
    std::string write(const Value& root, bool byName) override;

private:
    typedef Value::ObjectValues::value_type Entry;

    void writeValue(const Value& value);
    void writeArrayValue(const Value& value);
    void writeMember(const Entry& member);
    bool isMultilineArray(const Value& value, const std::vector<const Value*>& elements);
    void pushLeaf(const Value& value);
    void pushValue(const char* text, std::size_t length);
    void writeIndent();
    void writeWithIndent(const char* text, std::size_t length);
    void indent();
    void unindent();
    void writeCommentBeforeValue(const Value& root);
    void writeCommentAfterValueOnSameLine(const Value& root);
    static bool hasCommentForValue(const Value& value);
    void elementsOf(const Value& value, std::vector<const Value*>& out) const;

    // Rendered elements of an array laid out on one line: one buffer and the
    // end offset of each element in it.
    std::string childText_;
    std::vector<std::size_t> childEnds_;
    std::string document_;
    std::string indentString_;
    unsigned rightMargin_;
    unsigned indentSize_;
    bool addChildValues_;
    bool byName_;
    // A "//" comment ends the current line: whatever comes next must start a
    // new one, or it would become part of the comment.
    bool lineCommentOpen_;
    // Scratch lists reused per nesting depth.
    std::vector<std::vector<const Entry*>> memberScratch_;
    std::vector<std::vector<const Value*>> elementScratch_;
    std::size_t depth_;
};

std::string valueToString(LargestInt value);
std::string valueToString(LargestUInt value);
std::string valueToString(double value);
std::string valueToString(bool value);
std::string valueToQuotedString(const char* value);
// The counted form: a zero byte is written as \u0000.
std::string valueToQuotedStringN(const char* value, std::size_t length);

} // namespace Json
