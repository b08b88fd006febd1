/*
 * Renders a Json::Value tree as indented text, and single numbers, booleans and quoted strings as
 * text. The StyledWriter grows its output in Buffers, writing an object's members one per line and
 * each array either on one line or one element per line. To pick between the two, isMultilineArray
 * renders the array's leaves into childText_ first. While addChildValues_ is set, pushLeaf and
 * pushValue append to childText_ and record each end in childEnds_, and writeArrayValue then
 * copies those texts out. Comments are written before a value, after it on its line, or on lines
 * after it; lineCommentOpen_ forces the next text onto a new line.
 */
#include "json/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Json {

namespace {

typedef StyledWriter::Buffer Buffer;

template <typename Integer>
void appendInteger(Buffer& out, Integer value)
{
    // 24 bytes hold any 64-bit integer: at most 20 digits, plus a sign for negatives.
    char* tail = out.reserveTail(24);
    const auto result = std::to_chars(tail, tail + 24, value);
    // Only the characters to_chars produced are counted, so the rest of the reserved room stays
    // free.
    out.commit(std::size_t(result.ptr - tail));
}

// "%.17g" of a finite value, always with a decimal point: the text must not
// depend on the locale.
void appendReal(Buffer& out, double value)
{
    // NaN has no JSON number and becomes null; the infinities become an exponent too large for a
    // double.
    if (std::isnan(value)) {
        out.append("null", 4);
        return;
    }
    if (std::isinf(value)) {
        if (value < 0)
            out.append("-1e+9999", 8);
        else
            out.append("1e+9999", 7);
        return;
    }
    // 32 bytes cover 17 significant digits plus sign, point and exponent; for example
    // -1.2345678901234567e-308 is 24 characters.
    char* tail = out.reserveTail(32);
    const auto result = std::to_chars(tail, tail + 32, value, std::chars_format::general, 17);
    std::replace(tail, result.ptr, ',', '.');
    out.commit(std::size_t(result.ptr - tail));
}

const char kHex[] = "0123456789ABCDEF";

// Bytes written as an escape: the double quote, the backslash and the
// control bytes below 0x20 (the zero byte of a counted text included).
struct EscapeTable {
    // Built once when the program starts, so each byte costs one table look-up while quoting.
    bool escape[256];
    EscapeTable()
    {
        for (int c = 0; c < 256; ++c)
            escape[c] = c < 0x20 || c == '"' || c == '\\';
    }
};
// Bytes from 0x80 up are not escaped, so UTF-8 sequences pass through unchanged.
const EscapeTable kEscape;

void appendQuoted(Buffer& out, const char* text, std::size_t length)
{
    // At most six bytes per byte (\u00XX) and the two quotes.
    char* const start = out.reserveTail(length * 6 + 2);
    char* p = start;
    *p++ = '"';
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!kEscape.escape[c]) {
            *p++ = char(c);
            continue;
        }
        *p++ = '\\';
        switch (c) {
        case '"':
            *p++ = '"';
            break;
        case '\\':
            *p++ = '\\';
            break;
        case '\b':
            *p++ = 'b';
            break;
        case '\f':
            *p++ = 'f';
            break;
        case '\n':
            *p++ = 'n';
            break;
        case '\r':
            *p++ = 'r';
            break;
        case '\t':
            *p++ = 't';
            break;
        default:
            *p++ = 'u';
            *p++ = '0';
            *p++ = '0';
            *p++ = kHex[c >> 4];
            *p++ = kHex[c & 0xf];
            break;
        }
    }
    *p++ = '"';
    out.commit(std::size_t(p - start));
}

std::string toText(const Buffer& buffer)
{
    // An empty Buffer may hold no storage yet, and std::string must not be built from a null
    // pointer.
    return std::string(buffer.data() ? buffer.data() : "", buffer.size());
}

// True when the comment leaves a "//" comment open at its end, so that
// nothing more may follow on its line.
bool endsInLineComment(const std::string& comment)
{
    const std::size_t n = comment.size();
    bool open = false;
    for (std::size_t i = 0; i + 1 < n;) {
        if (comment[i] == '/' && comment[i + 1] == '*') {
            const std::size_t close = comment.find("*/", i + 2);
            // An unclosed block comment reads as not leaving a line comment open.
            if (close == std::string::npos)
                return false;
            i = close + 2;
            open = false;
        } else if (comment[i] == '/' && comment[i + 1] == '/') {
            const std::size_t lineEnd = comment.find('\n', i + 2);
            if (lineEnd == std::string::npos)
                return true;
            i = lineEnd + 1;
            open = false;
        } else {
            ++i;
        }
    }
    return open;
}

} // namespace

std::string valueToString(LargestInt value)
{
    Buffer out;
    appendInteger(out, value);
    return toText(out);
}

std::string valueToString(LargestUInt value)
{
    Buffer out;
    appendInteger(out, value);
    return toText(out);
}

std::string valueToString(double value)
{
    Buffer out;
    appendReal(out, value);
    return toText(out);
}

std::string valueToString(bool value)
{
    return value ? "true" : "false";
}

std::string valueToQuotedString(const char* value)
{
    Buffer out;
    appendQuoted(out, value, std::strlen(value));
    return toText(out);
}

std::string valueToQuotedStringN(const char* value, std::size_t length)
{
    Buffer out;
    appendQuoted(out, value, length);
    return toText(out);
}

StyledWriter::Buffer::~Buffer()
{
    std::free(data_);
}

void StyledWriter::Buffer::grow(std::size_t length)
{
    // Capacity starts at 256 and doubles until the new bytes fit: with capacity 256, size 250 and
    // length 20 it becomes 512.
    std::size_t capacity = capacity_ ? capacity_ : 256;
    while (capacity < size_ + length)
        capacity *= 2;
    char* data = static_cast<char*>(std::realloc(data_, capacity));
    // When realloc fails, data_ still owns the old block and the destructor frees it.
    if (!data)
        throw std::bad_alloc();
    data_ = data;
    capacity_ = capacity;
}

Writer::~Writer() = default;

StyledWriter::~StyledWriter() = default;

// A right margin of 74 and an indent of 3 spaces per level.
StyledWriter::StyledWriter()
    : rightMargin_(74)
    , indentSize_(3)
    , addChildValues_(false)
    , byName_(false)
    , lineCommentOpen_(false)
    , depth_(0)
{
}

std::string StyledWriter::write(const Value& root, bool byName)
{
    // Every field is reset, so one writer can render several documents in turn; indentWidth_ is
    // first set here.
    document_.clear();
    indentWidth_ = 0;
    addChildValues_ = false;
    lineCommentOpen_ = false;
    byName_ = byName;
    depth_ = 0;
    writeCommentBeforeValue(root);
    writeValue(root);
    writeCommentAfterValueOnSameLine(root);
    // The document always ends with a newline.
    document_.push('\n');
    return toText(document_);
}

void StyledWriter::writeValue(const Value& value)
{
    switch (value.type()) {
    case nullValue:
    case intValue:
    case uintValue:
    case realValue:
    case stringValue:
    case booleanValue:
        pushLeaf(value);
        break;
    case arrayValue:
        writeArrayValue(value.elements(), value.size());
        break;
    case objectValue: {
        const ArrayIndex count = value.size();
        if (count == 0) {
            pushValue("{}", 2);
            break;
        }
        writeWithIndent("{", 1);
        indent();
        ++depth_;
        // Members stored in insertion order are written straight from storage. Otherwise they are
        // gathered and sorted into a scratch vector.
        const Member* stored = byName_ ? nullptr : value.membersInStoredOrder();
        if (stored) {
            for (ArrayIndex i = 0; i < count; ++i)
                writeObjectMember(stored[i], i + 1 == count);
        } else {
            // One scratch vector per depth keeps its capacity across objects at the same depth. It
            // is swapped into a local vector first, because a nested object may resize
            // memberScratch_ and move its elements, which would leave a reference into it
            // dangling.
            if (memberScratch_.size() <= depth_)
                memberScratch_.resize(depth_ + 1);
            std::vector<const Member*> members;
            members.swap(memberScratch_[depth_]);
            value.membersInOrder(byName_, members);
            for (std::size_t i = 0; i < members.size(); ++i)
                writeObjectMember(*members[i], i + 1 == members.size());
            members.swap(memberScratch_[depth_]);
        }
        --depth_;
        unindent();
        writeWithIndent("}", 1);
        break;
    }
    case sequenceValue: {
        // The top-level values are written one after another without brackets; depth_ still rises
        // so nested objects use their own scratch vector.
        const Value* items = value.elements();
        const std::size_t count = value.size();
        if (count == 0) {
            pushValue("", 0); // nothing, but one child text inside an array
            break;
        }
        ++depth_;
        writeCommentBeforeValue(items[0]);
        writeValue(items[0]);
        for (std::size_t i = 1; i < count; ++i) {
            // A bare member writes its own comma.
            if (items[i - 1].type() != pairValue)
                document_.push(',');
            // The comma goes before the same-line comment, so a // comment cannot swallow it.
            writeCommentAfterValueOnSameLine(items[i - 1]);
            writeCommentBeforeValue(items[i]);
            writeValue(items[i]);
        }
        writeCommentAfterValueOnSameLine(items[count - 1]);
        --depth_;
        break;
    }
    case pairValue: {
        std::vector<const Member*> members;
        value.membersInOrder(byName_, members);
        if (members.empty()) {
            pushValue("", 0);
            break;
        }
        ++depth_;
        // Each member writes its own trailing comma, including the last.
        for (const Member* member : members)
            writeMember(*member);
        --depth_;
        break;
    }
    }
}

void StyledWriter::writeObjectMember(const Member& member, bool last)
{
    const Value& child = member.value;
    writeCommentBeforeValue(child);
    writeIndent();
    appendQuoted(document_, member.key.data(), member.key.length());
    document_.append(" : ", 3);
    writeValue(child);
    // The comma follows the value and comes before the same-line comment.
    if (!last)
        document_.push(',');
    writeCommentAfterValueOnSameLine(child);
}

// A bare member: name, value and its comma, on the current indent.
void StyledWriter::writeMember(const Member& member)
{
    writeCommentBeforeValue(member.value);
    writeIndent();
    appendQuoted(document_, member.key.data(), member.key.length());
    document_.append(" : ", 3);
    writeValue(member.value);
    document_.push(',');
    writeCommentAfterValueOnSameLine(member.value);
}

void StyledWriter::writeArrayValue(const Value* elements, std::size_t size)
{
    if (size == 0) {
        pushValue("[]", 2);
    } else if (isMultilineArray(elements, size)) {
        writeWithIndent("[", 1);
        indent();
        ++depth_;
        // Child texts were rendered when every element is a leaf; writing
        // them below calls nothing that renders again.
        const bool hasChildValue = !childEnds_.empty();
        for (std::size_t index = 0; index < size; ++index) {
            const Value& child = elements[index];
            writeCommentBeforeValue(child);
            if (hasChildValue) {
                const std::size_t begin = index ? childEnds_[index - 1] : 0;
                writeWithIndent(childText_.data() + begin, childEnds_[index] - begin);
            } else {
                writeIndent();
                writeValue(child);
            }
            if (index + 1 < size)
                document_.push(',');
            writeCommentAfterValueOnSameLine(child);
        }
        --depth_;
        unindent();
        writeWithIndent("]", 1);
    } else {
        if (lineCommentOpen_)
            writeIndent();
        document_.append("[ ", 2);
        for (std::size_t index = 0; index < size; ++index) {
            if (index > 0)
                document_.append(", ", 2);
            const std::size_t begin = index ? childEnds_[index - 1] : 0;
            document_.append(childText_.data() + begin, childEnds_[index] - begin);
        }
        document_.append(" ]", 2);
    }
}

bool StyledWriter::isMultilineArray(const Value* elements, std::size_t size)
{
    // With a margin of 74, arrays of 25 or more elements are multi-line outright, as is any array
    // holding a non-empty array, object, sequence or pair.
    bool isMultiLine = size * 3 >= rightMargin_;
    childText_.clear();
    childEnds_.clear();
    for (std::size_t index = 0; index < size && !isMultiLine; ++index) {
        const Value& child = elements[index];
        isMultiLine = child.type() >= arrayValue && child.size() > 0;
    }
    if (!isMultiLine) {
        childEnds_.reserve(size);
        addChildValues_ = true;
        // Worked example: elements 1, 22 and 333 render to "122333" (6 bytes); 2*3+2+6 = 14, under
        // 74, so the line is "[ 1, 22, 333 ]", which is 14 characters.
        std::size_t lineLength = 2 * size + 2; // "[ " + ", " between + " ]"
        for (std::size_t index = 0; index < size; ++index) {
            // Rendering goes on after a comment is found, so childEnds_ still gets one end per
            // element.
            if (hasCommentForValue(elements[index]))
                isMultiLine = true;
            writeValue(elements[index]);
        }
        addChildValues_ = false;
        lineLength += childText_.size();
        isMultiLine = isMultiLine || lineLength >= rightMargin_;
    }
    return isMultiLine;
}

void StyledWriter::pushLeaf(const Value& value)
{
    // After an open // comment the value must start on a new line or it would become part of the
    // comment.
    if (!addChildValues_ && lineCommentOpen_)
        writeIndent();
    // While an array is measured, leaves go to childText_ and the document is left untouched.
    Buffer& out = addChildValues_ ? childText_ : document_;
    switch (value.type()) {
    case nullValue:
        out.append("null", 4);
        break;
    case intValue:
        appendInteger(out, value.value_.int_);
        break;
    case uintValue:
        appendInteger(out, value.value_.uint_);
        break;
    case realValue:
        appendReal(out, value.value_.real_);
        break;
    case stringValue: {
        const char* begin;
        const char* end;
        if (value.getString(&begin, &end))
            appendQuoted(out, begin, static_cast<std::size_t>(end - begin));
        else
            out.append("\"\"", 2); // a string value made without text is the empty string
        break;
    }
    case booleanValue:
        if (value.value_.bool_)
            out.append("true", 4);
        else
            out.append("false", 5);
        break;
    default:
        break;
    }
    // The end offset lets writeArrayValue cut one element's text out of childText_.
    if (addChildValues_)
        childEnds_.push_back(childText_.size());
}

void StyledWriter::pushValue(const char* text, std::size_t length)
{
    if (addChildValues_) {
        childText_.append(text, length);
        childEnds_.push_back(childText_.size());
    } else {
        if (lineCommentOpen_)
            writeIndent();
        document_.append(text, length);
    }
}

void StyledWriter::writeIndent()
{
    // A trailing space (as after " : ") means the value continues the current line, unless a //
    // comment is open there.
    if (!document_.empty()) {
        const char last = document_.back();
        if (last == ' ' && !lineCommentOpen_)
            return; // already indented
        if (last != '\n')
            document_.push('\n');
    }
    // The newline just written ends any open line comment.
    lineCommentOpen_ = false;
    const std::size_t width = indentWidth_;
    if (width) {
        std::memset(document_.reserveTail(width), ' ', width);
        document_.commit(width);
    }
}

void StyledWriter::writeWithIndent(const char* text, std::size_t length)
{
    writeIndent();
    document_.append(text, length);
}

void StyledWriter::indent()
{
    indentWidth_ += indentSize_;
}

void StyledWriter::unindent()
{
    // Clamped at zero so extra unindents cannot wrap the unsigned width.
    indentWidth_ = indentWidth_ >= indentSize_ ? indentWidth_ - indentSize_ : 0;
}

void StyledWriter::writeCommentBeforeValue(const Value& root)
{
    if (!root.hasComment(placeBefore))
        return;
    // A comment before a value starts on a fresh line and ends with its own newline.
    document_.push('\n');
    lineCommentOpen_ = false;
    writeIndent();
    const std::string& comment = root.comments_[placeBefore];
    const std::size_t n = comment.size();
    for (std::size_t i = 0; i < n; ++i) {
        document_.push(comment[i]);
        // Following lines of the comment start at the current indent.
        if (comment[i] == '\n' && i + 1 < n && comment[i + 1] == '/')
            writeIndent();
    }
    document_.push('\n');
}

void StyledWriter::writeCommentAfterValueOnSameLine(const Value& root)
{
    if (root.hasComment(placeSameLine)) {
        const std::string& comment = root.comments_[placeSameLine];
        document_.push(' ');
        document_.append(comment.data(), comment.size());
        if (endsInLineComment(comment))
            lineCommentOpen_ = true;
    }
    if (root.hasComment(placeAfter)) {
        const std::string& comment = root.comments_[placeAfter];
        // An after-comment takes its own lines and ends with a newline, so no line comment stays
        // open.
        document_.push('\n');
        document_.append(comment.data(), comment.size());
        document_.push('\n');
        lineCommentOpen_ = false;
    }
}

bool StyledWriter::hasCommentForValue(const Value& value)
{
    // Any of the three placements is enough to force a multi-line array.
    return value.hasComment(placeBefore) || value.hasComment(placeSameLine) || value.hasComment(placeAfter);
}

} // namespace Json
