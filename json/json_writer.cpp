#include "json/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace Json {

namespace {

void appendInteger(std::string& out, LargestInt value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    out.append(buffer, result.ptr);
}

void appendInteger(std::string& out, LargestUInt value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    out.append(buffer, result.ptr);
}

// "%.17g" of a finite value, always with a decimal point: the text must not
// depend on the locale.
void appendReal(std::string& out, double value)
{
    if (std::isnan(value)) {
        out += "null";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-1e+9999" : "1e+9999";
        return;
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 17);
    std::replace(buffer, result.ptr, ',', '.');
    out.append(buffer, result.ptr);
}

const char kHex[] = "0123456789ABCDEF";

void appendQuoted(std::string& out, const char* text, std::size_t length)
{
    out.reserve(out.size() + length + 2);
    out += '"';
    std::size_t start = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text + start, i - start);
        start = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
            out.append(escape, sizeof(escape));
            break;
        }
        }
    }
    out.append(text + start, length - start);
    out += '"';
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
    std::string out;
    appendInteger(out, value);
    return out;
}

std::string valueToString(LargestUInt value)
{
    std::string out;
    appendInteger(out, value);
    return out;
}

std::string valueToString(double value)
{
    std::string out;
    appendReal(out, value);
    return out;
}

std::string valueToString(bool value)
{
    return value ? "true" : "false";
}

std::string valueToQuotedString(const char* value)
{
    std::string out;
    appendQuoted(out, value, std::strlen(value));
    return out;
}

std::string valueToQuotedStringN(const char* value, std::size_t length)
{
    std::string out;
    appendQuoted(out, value, length);
    return out;
}

Writer::~Writer() = default;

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
    document_.clear();
    indentString_.clear();
    addChildValues_ = false;
    lineCommentOpen_ = false;
    byName_ = byName;
    depth_ = 0;
    writeCommentBeforeValue(root);
    writeValue(root);
    writeCommentAfterValueOnSameLine(root);
    document_ += '\n';
    std::string result;
    result.swap(document_);
    return result;
}

void StyledWriter::elementsOf(const Value& value, std::vector<const Value*>& out) const
{
    out.assign(value.size(), &Value::nullSingleton());
    if (const Value::ObjectValues* map = value.memberMap()) {
        for (const auto& entry : *map)
            out[entry.first.index()] = &entry.second;
    }
}

void StyledWriter::writeValue(const Value& value)
{
    if (memberScratch_.size() <= depth_) {
        memberScratch_.resize(depth_ + 1);
        elementScratch_.resize(depth_ + 1);
    }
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
        writeArrayValue(value);
        break;
    case objectValue: {
        std::vector<const Entry*> members;
        members.swap(memberScratch_[depth_]);
        value.membersInOrder(byName_, members);
        if (members.empty()) {
            pushValue("{}", 2);
        } else {
            writeWithIndent("{", 1);
            indent();
            ++depth_;
            for (std::size_t i = 0; i < members.size(); ++i) {
                const Value& child = members[i]->second;
                writeCommentBeforeValue(child);
                writeIndent();
                appendQuoted(document_, members[i]->first.data(), members[i]->first.length());
                document_ += " : ";
                writeValue(child);
                if (i + 1 < members.size())
                    document_ += ',';
                writeCommentAfterValueOnSameLine(child);
            }
            --depth_;
            unindent();
            writeWithIndent("}", 1);
        }
        members.swap(memberScratch_[depth_]);
        break;
    }
    case sequenceValue: {
        std::vector<const Value*> items;
        items.swap(elementScratch_[depth_]);
        elementsOf(value, items);
        if (!items.empty()) {
            ++depth_;
            writeCommentBeforeValue(*items[0]);
            writeValue(*items[0]);
            for (std::size_t i = 1; i < items.size(); ++i) {
                // A bare member writes its own comma.
                if (items[i - 1]->type() != pairValue)
                    document_ += ',';
                writeCommentAfterValueOnSameLine(*items[i - 1]);
                writeCommentBeforeValue(*items[i]);
                writeValue(*items[i]);
            }
            writeCommentAfterValueOnSameLine(*items.back());
            --depth_;
        }
        items.swap(elementScratch_[depth_]);
        break;
    }
    case pairValue:
        if (const Value::ObjectValues* map = value.memberMap()) {
            ++depth_;
            for (const auto& member : *map)
                writeMember(member);
            --depth_;
        }
        break;
    }
}

// A bare member: name, value and its comma, on the current indent.
void StyledWriter::writeMember(const Entry& member)
{
    writeCommentBeforeValue(member.second);
    writeIndent();
    appendQuoted(document_, member.first.data(), member.first.length());
    document_ += " : ";
    writeValue(member.second);
    document_ += ',';
    writeCommentAfterValueOnSameLine(member.second);
}

void StyledWriter::writeArrayValue(const Value& value)
{
    std::vector<const Value*> elements;
    elements.swap(elementScratch_[depth_]);
    elementsOf(value, elements);
    const std::size_t size = elements.size();
    if (size == 0) {
        pushValue("[]", 2);
    } else if (isMultilineArray(value, elements)) {
        writeWithIndent("[", 1);
        indent();
        ++depth_;
        // Child texts were rendered when every element is a leaf; writing
        // them below calls nothing that renders again.
        const bool hasChildValue = !childEnds_.empty();
        for (std::size_t index = 0; index < size; ++index) {
            const Value& child = *elements[index];
            writeCommentBeforeValue(child);
            if (hasChildValue) {
                const std::size_t begin = index ? childEnds_[index - 1] : 0;
                writeWithIndent(childText_.data() + begin, childEnds_[index] - begin);
            } else {
                writeIndent();
                writeValue(child);
            }
            if (index + 1 < size)
                document_ += ',';
            writeCommentAfterValueOnSameLine(child);
        }
        --depth_;
        unindent();
        writeWithIndent("]", 1);
    } else {
        if (lineCommentOpen_)
            writeIndent();
        document_ += "[ ";
        for (std::size_t index = 0; index < size; ++index) {
            if (index > 0)
                document_ += ", ";
            const std::size_t begin = index ? childEnds_[index - 1] : 0;
            document_.append(childText_, begin, childEnds_[index] - begin);
        }
        document_ += " ]";
    }
    elements.swap(elementScratch_[depth_]);
}

bool StyledWriter::isMultilineArray(const Value& value, const std::vector<const Value*>& elements)
{
    (void)value;
    const std::size_t size = elements.size();
    bool isMultiLine = size * 3 >= rightMargin_;
    childText_.clear();
    childEnds_.clear();
    for (std::size_t index = 0; index < size && !isMultiLine; ++index) {
        const Value& child = *elements[index];
        isMultiLine = child.type() >= arrayValue && child.size() > 0;
    }
    if (!isMultiLine) {
        childEnds_.reserve(size);
        addChildValues_ = true;
        std::size_t lineLength = 2 * size + 2; // "[ " + ", " between + " ]"
        for (std::size_t index = 0; index < size; ++index) {
            if (hasCommentForValue(*elements[index]))
                isMultiLine = true;
            writeValue(*elements[index]);
        }
        addChildValues_ = false;
        lineLength += childText_.size();
        isMultiLine = isMultiLine || lineLength >= rightMargin_;
    }
    return isMultiLine;
}

void StyledWriter::pushLeaf(const Value& value)
{
    if (!addChildValues_ && lineCommentOpen_)
        writeIndent();
    std::string& out = addChildValues_ ? childText_ : document_;
    switch (value.type()) {
    case nullValue:
        out += "null";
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
            out += "\"\""; // a string value made without text is the empty string
        break;
    }
    case booleanValue:
        out += value.value_.bool_ ? "true" : "false";
        break;
    default:
        break;
    }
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
    if (!document_.empty()) {
        const char last = document_.back();
        if (last == ' ' && !lineCommentOpen_)
            return; // already indented
        if (last != '\n')
            document_ += '\n';
    }
    lineCommentOpen_ = false;
    document_ += indentString_;
}

void StyledWriter::writeWithIndent(const char* text, std::size_t length)
{
    writeIndent();
    document_.append(text, length);
}

void StyledWriter::indent()
{
    indentString_.append(indentSize_, ' ');
}

void StyledWriter::unindent()
{
    indentString_.resize(indentString_.size() >= indentSize_ ? indentString_.size() - indentSize_ : 0);
}

void StyledWriter::writeCommentBeforeValue(const Value& root)
{
    if (!root.hasComment(placeBefore))
        return;
    document_ += '\n';
    lineCommentOpen_ = false;
    writeIndent();
    const std::string& comment = root.comments_[placeBefore];
    const std::size_t n = comment.size();
    for (std::size_t i = 0; i < n; ++i) {
        document_ += comment[i];
        // Following lines of the comment start at the current indent.
        if (comment[i] == '\n' && i + 1 < n && comment[i + 1] == '/')
            writeIndent();
    }
    document_ += '\n';
}

void StyledWriter::writeCommentAfterValueOnSameLine(const Value& root)
{
    if (root.hasComment(placeSameLine)) {
        const std::string& comment = root.comments_[placeSameLine];
        document_ += ' ';
        document_ += comment;
        if (endsInLineComment(comment))
            lineCommentOpen_ = true;
    }
    if (root.hasComment(placeAfter)) {
        document_ += '\n';
        document_ += root.comments_[placeAfter];
        document_ += '\n';
        lineCommentOpen_ = false;
    }
}

bool StyledWriter::hasCommentForValue(const Value& value)
{
    return value.hasComment(placeBefore) || value.hasComment(placeSameLine) || value.hasComment(placeAfter);
}

} // namespace Json
