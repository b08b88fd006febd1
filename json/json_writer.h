#pragma once
// Writes a Json::Value tree as indented, human-readable text, and the number
// and string formatting the writer uses.

#include <cstring>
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
    ~StyledWriter() override;
    StyledWriter(const StyledWriter&) = delete;
    StyledWriter& operator=(const StyledWriter&) = delete;

    std::string write(const Value& root, bool byName) override;

    // A growing byte buffer; large buffers grow in place where the C library
    // can, which a std::string cannot.
    class Buffer {
    public:
        Buffer() = default;
        ~Buffer();
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;

        void append(const char* text, std::size_t length)
        {
            if (length == 0)
                return;
            if (size_ + length > capacity_)
                grow(length);
            char* to = data_ + size_;
            if (length <= 16) {
                for (std::size_t i = 0; i < length; ++i)
                    to[i] = text[i];
            } else {
                std::memcpy(to, text, length);
            }
            size_ += length;
        }
        void push(char c)
        {
            if (size_ == capacity_)
                grow(1);
            data_[size_++] = c;
        }
        void clear() { size_ = 0; }
        bool empty() const { return size_ == 0; }
        std::size_t size() const { return size_; }
        char back() const { return data_[size_ - 1]; }
        const char* data() const { return data_; }
        // Room for length more bytes, written through end() and commit().
        char* reserveTail(std::size_t length)
        {
            if (size_ + length > capacity_)
                grow(length);
            return data_ + size_;
        }
        void commit(std::size_t length) { size_ += length; }

    private:
        void grow(std::size_t length);

        char* data_ = nullptr;
        std::size_t size_ = 0;
        std::size_t capacity_ = 0;
    };

private:
    void writeValue(const Value& value);
    void writeObjectMember(const Member& member, bool last);
    void writeArrayValue(const Value* elements, std::size_t size);
    void writeMember(const Member& member);
    bool isMultilineArray(const Value* elements, std::size_t size);
    void pushLeaf(const Value& value);
    void pushValue(const char* text, std::size_t length);
    void writeIndent();
    void writeWithIndent(const char* text, std::size_t length);
    void indent();
    void unindent();
    void writeCommentBeforeValue(const Value& root);
    void writeCommentAfterValueOnSameLine(const Value& root);
    static bool hasCommentForValue(const Value& value);

    // Rendered elements of an array laid out on one line: one buffer and the
    // end offset of each element in it.
    Buffer childText_;
    std::vector<std::size_t> childEnds_;
    Buffer document_;
    std::size_t indentWidth_ = 0; // spaces at the start of a line
    unsigned rightMargin_;
    unsigned indentSize_;
    bool addChildValues_;
    bool byName_;
    // A "//" comment ends the current line: whatever comes next must start a
    // new one, or it would become part of the comment.
    bool lineCommentOpen_;
    // Member lists reused per nesting depth.
    std::vector<std::vector<const Member*>> memberScratch_;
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
