/*
 * Parses JSON text into a Value tree, also accepting comments, several comma-separated top-level
 * items and bare top-level "name": value members. parse resets the reader's state and calls
 * readDocument, which fills one sequence item per top-level value through readValue; readValue
 * reads one token and hands it to readObject, readArray or the number and string decoders, which
 * recurse through readValue. Each child being filled gets a frame on nodes_ (pushElement or
 * pushMember) that popNode drops afterwards, and every token is read by readToken advancing the
 * shared cursor current_. When comments are collected, lastValue_ and lastValueEnd_ remember the
 * last value read, so a comment on its line attaches to it. Errors go to errors_, the first error
 * per failed construct is kept, and parse formats them into report_ before clearing the working
 * state.
 */
#include "json/json_reader.h"

#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace Json {

namespace {

// True when any CR or LF lies in [begin, end); an empty range gives false.
bool containsNewLine(Reader::Location begin, Reader::Location end)
{
    for (; begin < end; ++begin) {
        if (*begin == '\n' || *begin == '\r')
            return true;
    }
    return false;
}

// CR LF and a lone CR become LF.
std::string normalizeEOL(Reader::Location begin, Reader::Location end)
{
    std::string normalized;
    normalized.reserve(static_cast<std::size_t>(end - begin));
    for (Reader::Location current = begin; current != end; ++current) {
        const char c = *current;
        // A CR followed by LF is passed over as one line end; for example "a\r\nb\rc" becomes
        // "a\nb\nc".
        if (c == '\r') {
            if (current + 1 != end && current[1] == '\n')
                ++current;
            normalized += '\n';
        } else {
            normalized += c;
        }
    }
    return normalized;
}

// Picks 1 to 4 bytes by the range of cp; for example 0xE9 gives 0xC3 0xA9. A value above 0x10FFFF
// appends nothing.
void appendCodePointAsUTF8(std::string& out, unsigned cp)
{
    if (cp <= 0x7f) {
        out += static_cast<char>(cp);
    } else if (cp <= 0x7FF) {
        out += static_cast<char>(0xC0 | (0x1f & (cp >> 6)));
        out += static_cast<char>(0x80 | (0x3f & cp));
    } else if (cp <= 0xFFFF) {
        out += static_cast<char>(0xE0 | (0xf & (cp >> 12)));
        out += static_cast<char>(0x80 | (0x3f & (cp >> 6)));
        out += static_cast<char>(0x80 | (0x3f & cp));
    } else if (cp <= 0x10FFFF) {
        out += static_cast<char>(0xF0 | (0x7 & (cp >> 18)));
        out += static_cast<char>(0x80 | (0x3f & (cp >> 12)));
        out += static_cast<char>(0x80 | (0x3f & (cp >> 6)));
        out += static_cast<char>(0x80 | (0x3f & cp));
    }
}

// Numbers are read the same under every locale: the decimal mark is always
// a point, never the locale's comma.
locale_t cLocale()
{
    // Built once on the first call (a function-local static) and shared by every later strtod_l
    // call.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

Reader::Reader() = default;

// Every per-parse member is reset first, so one Reader can parse several documents in turn.
bool Reader::parse(const std::string& document, Value& root, bool collectComments)
{
    begin_ = document.data();
    end_ = begin_ + document.size();
    current_ = begin_;
    g_index = 0;
    stackDepth_ = 0;
    lastValueEnd_ = nullptr;
    newLineFrom_ = nullptr;
    newLineTo_ = nullptr;
    newLineSeen_ = false;
    lastValue_ = Frame{nullptr, nullptr, 0, -1};
    commentsBefore_.clear();
    errors_.clear();
    nodes_.clear();
    report_.clear();
    collectComments_ = collectComments;
    // An empty document fails with an empty report, since no error was recorded.
    if (document.empty())
        return false;
    const bool parsed = readDocument(root);
    // The report is formatted here because errors_ is cleared right after; only report_ survives
    // for getFormattedErrorMessages.
    if (!parsed)
        report_ = formatErrors();
    errors_.clear();
    nodes_.clear();
    return parsed;
}

bool Reader::readDocument(Value& root)
{
    // Every top-level item is read as an element of this local sequence; items_ lets lastValue
    // reach top-level members by index while reading.
    Value items(sequenceValue);
    items_ = &items;
    do {
        pushElement(items);
        Value& item = currentValue();
        const bool ok = readValue();
        popNode();
        if (!ok)
            return false;
        // A top-level string is only the name of a member when a ':' follows; items.size() - 1 is
        // that item's index.
        if (item.type() == stringValue && !readTopLevelMember(item, items.size() - 1))
            return false;
    } while (moreTopLevelItems());

    // For example "{\"a\":1}" yields the object itself as root, while "1, 2" yields a sequence of
    // two.
    if (items.size() == 1)
        root.swap(items[0u]); // the item with its own comments
    else
        root.swap(items);
    // Comments still pending after the last item have no value to precede, so they go after the
    // root.
    if (collectComments_ && !commentsBefore_.empty()) {
        root.setComment(commentsBefore_, placeAfter);
        commentsBefore_.clear();
    }
    return true;
}

// A top-level string is the name of a bare member: a colon and the value
// must follow, and the item becomes a pairValue.
bool Reader::readTopLevelMember(Value& item, std::size_t number)
{
    Token colon;
    readToken(colon);
    if (colon.type_ != tokenMemberSeparator)
        return addErrorAndRecover("Missing ':' after object member name", colon, tokenObjectEnd);
    // begin and end point into the item's own string, which the swap below replaces, so the name
    // is copied into name first.
    const char* begin;
    const char* end;
    item.getString(&begin, &end);
    std::string name(begin, end);
    {
        Value pair(pairValue);
        item.swapPayload(pair);
    }
    pushMember(item, name.data(), name.size());
    // Recording the top-level index lets lastValue find this member's parent through items_
    // instead of holding a pointer into the sequence across later appends.
    nodes_.back().item = std::ptrdiff_t(number);
    const bool ok = readValue();
    popNode();
    if (!ok)
        return recoverFromError(tokenObjectEnd);
    return true;
}

// Appends an empty child and pushes a frame for it; the frame's item field of -1 means its parent
// is the stored container pointer.
void Reader::pushElement(Value& container)
{
    container.appendElement();
    const std::size_t index = container.size() - 1;
    nodes_.push_back(Frame{container.childAt(index), &container, index, -1});
}

void Reader::pushMember(Value& container, const char* name, std::size_t length)
{
    const std::size_t index = container.resolveMember(name, length);
    nodes_.push_back(Frame{container.childAt(index), &container, index, -1});
}

// Re-resolves the recorded frame at call time: through items_ for a top-level member, else through
// the stored parent. Null until some value has been read.
Value* Reader::lastValue()
{
    Value* parent = lastValue_.item >= 0 ? items_->childAt(std::size_t(lastValue_.item)) : lastValue_.parent;
    return parent ? parent->childAt(lastValue_.index) : nullptr;
}

// Between top-level items: commas and comments are passed over (comments
// are collected as they are met: on the line of the previous item they stay
// with it, otherwise they wait for the next item or the end).  Returns true
// with the position at the next item's first token, false at the end.
bool Reader::moreTopLevelItems()
{
    for (;;) {
        Token token;
        readToken(token);
        switch (token.type_) {
        case tokenArraySeparator:
        case tokenComment:
            continue;
        case tokenEndOfStream:
            return false;
        // Not a separator: the cursor goes back to the token's start so readValue reads it again.
        default:
            current_ = token.start_;
            return true;
        }
    }
}

bool Reader::readValue()
{
    // Nesting deeper than kStackLimit throws instead of returning false, so deep input cannot
    // exhaust the call stack.
    if (stackDepth_ >= kStackLimit)
        throwRuntimeError("Exceeded stackLimit in readValue().");
    ++stackDepth_;
    Token token;
    skipCommentTokens(token);
    // Comments met before this value's first token are attached before it.
    if (collectComments_ && !commentsBefore_.empty()) {
        currentValue().setComment(commentsBefore_, placeBefore);
        commentsBefore_.clear();
    }

    bool successful = true;
    switch (token.type_) {
    case tokenObjectBegin:
        successful = readObject();
        break;
    case tokenArrayBegin:
        successful = readArray();
        break;
    case tokenNumber: {
        Value decoded;
        successful = decodeNumber(token, decoded);
        if (successful)
            currentValue().swapPayload(decoded);
        break;
    }
    case tokenString:
        // Only escaped strings go through decoding into the reused scratch_ buffer; plain ones
        // take their bytes directly.
        if (token.hasEscape_) {
            successful = decodeString(token, scratch_);
            if (successful) {
                Value decoded;
                decoded.initString(scratch_.data(), scratch_.size());
                currentValue().swapPayload(decoded);
            }
        } else {
            setString(currentValue(), token);
        }
        break;
    case tokenTrue:
    case tokenFalse: {
        Value decoded(token.type_ == tokenTrue);
        currentValue().swapPayload(decoded);
        break;
    }
    case tokenNull: {
        Value decoded;
        currentValue().swapPayload(decoded);
        break;
    }
    default:
        successful = addError("Syntax error: value, object or array expected.", token);
        break;
    }

    // Set after compound values too, so after "[1, 2]" the last value is the array itself, its
    // children's frames being popped by then.
    if (collectComments_) {
        lastValueEnd_ = current_;
        lastValue_ = nodes_.back();
    }
    --stackDepth_;
    return successful;
}

// A string token without escapes: its bytes between the quotes.
void Reader::setString(Value& target, const Token& token)
{
    // The start + 1 and length - 2 drop the quotes: the 4-byte token "ab" with its quotes gives 2
    // bytes.
    Value decoded;
    decoded.initString(token.start_ + 1, std::size_t(token.end_ - token.start_) - 2);
    target.swapPayload(decoded);
}

void Reader::skipCommentTokens(Token& token)
{
    do {
        readToken(token);
    } while (token.type_ == tokenComment);
}

void Reader::readToken(Token& token)
{
    // The token starts after blanks; its end is wherever the branch below left current_.
    skipSpaces();
    token.start_ = current_;
    token.hasEscape_ = false;
    const Char c = getNextChar();
    bool ok = true;
    switch (c) {
    case '{':
        token.type_ = tokenObjectBegin;
        break;
    case '}':
        token.type_ = tokenObjectEnd;
        break;
    case '[':
        token.type_ = tokenArrayBegin;
        break;
    case ']':
        token.type_ = tokenArrayEnd;
        break;
    case '"':
        token.type_ = tokenString;
        ok = readString(token);
        break;
    case '/':
        token.type_ = tokenComment;
        ok = readComment();
        break;
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
    case '-':
        token.type_ = tokenNumber;
        readNumber();
        break;
    case 't':
        token.type_ = tokenTrue;
        ok = match("rue", 3);
        break;
    case 'f':
        token.type_ = tokenFalse;
        ok = match("alse", 4);
        break;
    case 'n':
        token.type_ = tokenNull;
        ok = match("ull", 3);
        break;
    case ',':
        token.type_ = tokenArraySeparator;
        break;
    case ':':
        token.type_ = tokenMemberSeparator;
        break;
    // A zero character is taken as the end of the stream.
    case 0:
        token.type_ = tokenEndOfStream;
        break;
    // Any other character, such as a letter that starts no keyword, makes an error token.
    default:
        ok = false;
        break;
    }
    if (!ok)
        token.type_ = tokenError;
    token.end_ = current_;
}

void Reader::skipSpaces()
{
    while (current_ != end_) {
        const Char c = *current_;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            ++current_;
        else
            break;
    }
}

bool Reader::match(const char* pattern, int length)
{
    // The length check comes first so memcmp never reads past end_.
    if (end_ - current_ < length)
        return false;
    if (std::memcmp(current_, pattern, static_cast<std::size_t>(length)) != 0)
        return false;
    current_ += length;
    return true;
}

bool Reader::readComment()
{
    // The '/' was already taken by readToken, so the comment starts one byte back; a '/' followed
    // by anything but '*' or '/' is an error token.
    const Location commentBegin = current_ - 1;
    const Char c = getNextChar();
    bool successful = false;
    if (c == '*')
        successful = readCStyleComment();
    else if (c == '/')
        successful = readCppStyleComment();
    if (!successful)
        return false;

    // A comment counts as same-line when a value has been read and no line end lies between that
    // value's end and the comment; a block comment spanning lines goes before the next value
    // instead. For example in "1, // one" the comment attaches to 1.
    if (collectComments_) {
        CommentPlacement placement = placeBefore;
        if (lastValueEnd_ && !newLineSinceLastValue(commentBegin)) {
            if (c != '*' || !containsNewLine(commentBegin, current_))
                placement = placeSameLine;
        }
        addComment(commentBegin, current_, placement);
    }
    return true;
}

bool Reader::newLineSinceLastValue(Location at)
{
    // The range already scanned is reused while the last value is unchanged and at does not move
    // back, so several comments after one value scan each byte once; once a line end is seen the
    // answer stays true.
    if (newLineFrom_ != lastValueEnd_ || at < newLineTo_) {
        newLineFrom_ = lastValueEnd_;
        newLineTo_ = lastValueEnd_;
        newLineSeen_ = false;
    }
    if (!newLineSeen_) {
        newLineSeen_ = containsNewLine(newLineTo_, at);
        newLineTo_ = at;
    }
    return newLineSeen_;
}

void Reader::addComment(Location begin, Location end, CommentPlacement placement)
{
    const std::string normalized = normalizeEOL(begin, end);
    // Without a last value a same-line comment falls back to the pending comments.
    Value* last = placement == placeSameLine ? lastValue() : nullptr;
    if (last)
        last->appendComment(normalized, placeSameLine);
    else
        commentsBefore_ += normalized;
}

// After "/*": runs through the next "*/"; without it the token is an error.
bool Reader::readCStyleComment()
{
    for (Location p = current_; p + 1 < end_; ++p) {
        if (p[0] == '*' && p[1] == '/') {
            current_ = p + 2;
            return true;
        }
    }
    // Unterminated: the rest of the text is consumed and the token becomes an error.
    current_ = end_;
    return false;
}

// After "//": runs to the end of the line, the line end (LF, CR or CR LF)
// included.
bool Reader::readCppStyleComment()
{
    // Reaching the end of the text without a line end still ends the comment successfully.
    while (current_ != end_) {
        const Char c = getNextChar();
        if (c == '\n')
            break;
        if (c == '\r') {
            if (current_ != end_ && *current_ == '\n')
                getNextChar();
            break;
        }
    }
    return true;
}

// After the opening quote: runs to the next quote not taken by a backslash.
bool Reader::readString(Token& token)
{
    while (current_ != end_) {
        const Char c = *current_++;
        if (c == '"')
            return true;
        // The backslash takes the next byte whatever it is, so an escaped quote does not end the
        // string; escapes are only flagged here and decoded later.
        if (c == '\\') {
            token.hasEscape_ = true;
            if (current_ == end_)
                return false;
            ++current_;
        }
    }
    return false;
}

void Reader::readNumber()
{
    // The leading digit or '-' was already taken by readToken. The token is cut by shape only:
    // digits, an optional fraction, an optional signed exponent; decodeNumber judges its value.
    const Location p0 = current_;
    Location p = p0;
    while (p != end_ && *p >= '0' && *p <= '9')
        ++p;
    if (p != end_ && *p == '.') {
        ++p;
        while (p != end_ && *p >= '0' && *p <= '9')
            ++p;
    }
    if (p != end_ && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != end_ && (*p == '+' || *p == '-'))
            ++p;
        while (p != end_ && *p >= '0' && *p <= '9')
            ++p;
    }
    current_ = p;
}

namespace {

// Reserves the room the last sibling container at this depth took (at most
// kMaxShape children) and records this container's size when it is done.
class ShapeGuess {
public:
    static const std::size_t kMaxShape = 1024;

    ShapeGuess(std::vector<std::size_t>& sizes, int depth, Value& container)
        : sizes_(sizes)
        , depth_(std::size_t(depth))
        , container_(container)
    {
        // sizes holds one remembered size per nesting depth and grows on demand.
        if (sizes_.size() <= depth_)
            sizes_.resize(depth_ + 1, 0);
        const std::size_t shape = sizes_[depth_];
        // Reserves only after a sibling with more than 4 children: a previous size of 10 reserves
        // 10, a size of 5000 reserves 1024.
        if (shape > 4)
            container.reserveChildren(shape < kMaxShape ? shape : kMaxShape);
    }
    // Recorded on every return path, error returns included, since the guard is destroyed with the
    // scope.
    ~ShapeGuess() { sizes_[depth_] = container_.size(); }

private:
    std::vector<std::size_t>& sizes_;
    std::size_t depth_;
    Value& container_;
};

} // namespace

bool Reader::readObject()
{
    {
        Value init(objectValue);
        currentValue().swapPayload(init);
    }
    // Sizes are kept per depth and separately for objects and arrays.
    const ShapeGuess shape(objectSizes_, stackDepth_, currentValue());
    Token tokenName;
    bool first = true;
    for (;;) {
        skipCommentTokens(tokenName);
        // Only "{}" is accepted this way; in "{\"a\":1,}" the '}' comes with first false, ends the
        // loop and gives the "Missing '}'" error.
        if (tokenName.type_ == tokenObjectEnd && first)
            return true; // empty object
        first = false;
        if (tokenName.type_ != tokenString)
            break;
        const char* name = tokenName.start_ + 1;
        std::size_t nameLength = std::size_t(tokenName.end_ - tokenName.start_) - 2;
        // An escaped name is decoded into scratch_; pushMember uses it before readValue can reuse
        // scratch_ for the value.
        if (tokenName.hasEscape_) {
            if (!decodeString(tokenName, scratch_))
                return recoverFromError(tokenObjectEnd);
            name = scratch_.data();
            nameLength = scratch_.size();
        }

        Token colon;
        readToken(colon);
        if (colon.type_ != tokenMemberSeparator)
            return addErrorAndRecover("Missing ':' after object member name", colon, tokenObjectEnd);

        pushMember(currentValue(), name, nameLength);
        const bool ok = readValue();
        popNode();
        if (!ok)
            return recoverFromError(tokenObjectEnd);

        Token comma;
        readToken(comma);
        if (comma.type_ != tokenObjectEnd && comma.type_ != tokenArraySeparator
            && comma.type_ != tokenComment)
            return addErrorAndRecover("Missing ',' or '}' in object declaration", comma, tokenObjectEnd);
        // Comments between a member's value and its ',' or '}' are passed over.
        while (comma.type_ == tokenComment)
            readToken(comma);
        if (comma.type_ == tokenObjectEnd)
            return true;
    }
    return addErrorAndRecover("Missing '}' or object member name", tokenName, tokenObjectEnd);
}

bool Reader::readArray()
{
    {
        Value init(arrayValue);
        currentValue().swapPayload(init);
    }
    const ShapeGuess shape(arraySizes_, stackDepth_, currentValue());
    // An empty array is detected by peeking at the next non-blank byte, without reading a token.
    skipSpaces();
    if (current_ != end_ && *current_ == ']') {
        Token endArray;
        readToken(endArray);
        return true; // empty array
    }
    for (;;) {
        pushElement(currentValue());
        const bool ok = readValue();
        popNode();
        if (!ok)
            return recoverFromError(tokenArrayEnd);

        Token token;
        readToken(token);
        while (token.type_ == tokenComment)
            readToken(token);
        // In "[1,]" the ']' after the comma reaches readValue as a value and fails there, so a
        // trailing comma is rejected.
        if (token.type_ != tokenArraySeparator && token.type_ != tokenArrayEnd)
            return addErrorAndRecover("Missing ',' or ']' in array declaration", token, tokenArrayEnd);
        if (token.type_ == tokenArrayEnd)
            break;
    }
    return true;
}

bool Reader::decodeNumber(const Token& token, Value& decoded)
{
    Location current = token.start_;
    const bool isNegative = *current == '-';
    if (isNegative)
        ++current;
    // A '.', 'e', 'E', '+', or any '-' after the sign sends the token to decodeDouble; for example
    // "1e3" becomes the double 1000.
    for (Location inspect = current; inspect != token.end_; ++inspect) {
        const Char c = *inspect;
        if (c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')
            return decodeDouble(token, decoded);
    }
    // Gathered unsigned; a value that would pass 2^63 (negative) or 2^64 - 1
    // is read as a double instead.
    const LargestUInt maxValue = isNegative ? (LargestUInt(1) << 63) : ~LargestUInt(0);
    LargestUInt value = 0;
    while (current < token.end_) {
        const unsigned digit = static_cast<unsigned>(*current++ - '0');
        // The test stops before value * 10 + digit can overflow: for a positive number, value
        // 1844674407370955161 takes the digit 5 (giving 2^64 - 1) but goes to decodeDouble with
        // the digit 6.
        if (value > (maxValue - digit) / 10)
            return decodeDouble(token, decoded);
        value = value * 10 + digit;
    }
    if (isNegative) {
        // 2^63 cannot be negated as a signed value, so "-9223372036854775808" is built as the
        // smallest long long directly.
        const LargestInt negative = value == (LargestUInt(1) << 63)
            ? static_cast<LargestInt>(-9223372036854775807LL - 1)
            : -static_cast<LargestInt>(value);
        decoded = Value(static_cast<long long>(negative));
    } else if (value <= 2147483647u) {
        decoded = Value(static_cast<long long>(value));
    } else {
        decoded = Value(static_cast<unsigned long long>(value));
    }
    return true;
}

bool Reader::decodeDouble(const Token& token, Value& decoded)
{
    double value = 0;
    // from_chars reads with no locale; on either error it leaves value unchanged, hence the
    // fallback below for out-of-range input such as "1e999".
    const std::from_chars_result result = std::from_chars(token.start_, token.end_, value);
    if (result.ec == std::errc::invalid_argument)
        return addError("'" + std::string(token.start_, token.end_) + "' is not a number.", token);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: infinity or the nearest tiny
        // value, as the C library's conversion gives.
        const std::string text(token.start_, token.end_);
        value = strtod_l(text.c_str(), nullptr, cLocale());
    }
    decoded = Value(value);
    return true;
}

bool Reader::decodeString(const Token& token, std::string& decoded)
{
    // The token includes both quotes, which these bounds exclude.
    Location current = token.start_ + 1; // after the opening quote
    const Location end = token.end_ - 1; // before the closing quote
    if (!token.hasEscape_) {
        decoded.assign(current, end);
        return true;
    }
    decoded.clear();
    decoded.reserve(static_cast<std::size_t>(end - current));
    while (current != end) {
        const Char c = *current++;
        if (c == '"')
            break;
        if (c != '\\') {
            decoded += c;
            continue;
        }
        if (current == end)
            return addError("Empty escape sequence in string", token, current);
        const Char escape = *current++;
        switch (escape) {
        case '"':
            decoded += '"';
            break;
        case '/':
            decoded += '/';
            break;
        case '\\':
            decoded += '\\';
            break;
        case 'b':
            decoded += '\b';
            break;
        case 'f':
            decoded += '\f';
            break;
        case 'n':
            decoded += '\n';
            break;
        case 'r':
            decoded += '\r';
            break;
        case 't':
            decoded += '\t';
            break;
        case 'u': {
            unsigned unicode;
            if (!decodeUnicodeCodePoint(token, current, end, unicode))
                return false;
            appendCodePointAsUTF8(decoded, unicode);
            break;
        }
        default:
            return addError("Bad escape sequence in string", token, current);
        }
    }
    return true;
}

bool Reader::decodeUnicodeCodePoint(const Token& token, Location& current, Location end, unsigned& unicode)
{
    if (!decodeUnicodeEscapeSequence(token, current, end, unicode))
        return false;
    if (unicode >= 0xD800 && unicode <= 0xDBFF) {
        // Six bytes: the backslash, the 'u' and four hex digits.
        if (end - current < 6)
            return addError("additional six characters expected to parse unicode surrogate pair.", token, current);
        if (*(current++) == '\\' && *(current++) == 'u') {
            unsigned surrogatePair;
            if (!decodeUnicodeEscapeSequence(token, current, end, surrogatePair))
                return false;
            unicode = 0x10000 + ((unicode & 0x3FF) << 10) + (surrogatePair & 0x3FF);
        } else {
            return addError("expecting another \\u token to begin the second half of a unicode surrogate pair",
                            token, current);
        }
    }
    return true;
}

bool Reader::decodeUnicodeEscapeSequence(const Token& token, Location& current, Location end, unsigned& unicode)
{
    // Four hex digits of either case are required; "00e9" gives 233.
    if (end - current < 4)
        return addError("Bad unicode escape sequence in string: four digits expected.", token, current);
    unicode = 0;
    for (int index = 0; index < 4; ++index) {
        const Char c = *current++;
        unicode *= 16;
        if (c >= '0' && c <= '9')
            unicode += static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            unicode += static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            unicode += static_cast<unsigned>(c - 'A' + 10);
        else
            return addError("Bad unicode escape sequence in string: hexadecimal digit expected.", token, current);
    }
    return true;
}

// Returns false so callers can return its result directly; extra, when given, is a second location
// named in the report.
bool Reader::addError(const std::string& message, const Token& token, Location extra)
{
    errors_.push_back(ErrorInfo{token, message, extra});
    return false;
}

// Passes over tokens up to the given one or the end of the text; errors
// raised while passing over are dropped, so the first error is the one kept.
bool Reader::recoverFromError(TokenType skipUntilToken)
{
    // Errors added while passing over tokens are cut back to this count.
    const std::size_t errorCount = errors_.size();
    Token skip;
    for (;;) {
        readToken(skip);
        if (skip.type_ == skipUntilToken || skip.type_ == tokenEndOfStream)
            break;
    }
    errors_.erase(errors_.begin() + static_cast<std::ptrdiff_t>(errorCount), errors_.end());
    return false;
}

bool Reader::addErrorAndRecover(const std::string& message, const Token& token, TokenType skipUntilToken)
{
    addError(message, token);
    return recoverFromError(skipUntilToken);
}

void Reader::getLocationLineAndColumn(Location location, int& line, int& column) const
{
    Location current = begin_;
    Location lastLineStart = current;
    line = 0;
    while (current < location && current != end_) {
        const Char c = *current++;
        if (c == '\r') {
            if (current != end_ && *current == '\n')
                ++current;
            lastLineStart = current;
            ++line;
        } else if (c == '\n') {
            lastLineStart = current;
            ++line;
        }
    }
    column = int(location - lastLineStart) + 1;
    ++line;
}

std::string Reader::getLocationLineAndColumn(Location location) const
{
    int line, column;
    getLocationLineAndColumn(location, line, column);
    // Room for the 14 fixed characters and two ints of up to 11 characters each, sign included,
    // plus the terminator.
    char buffer[18 + 16 + 16 + 1];
    std::snprintf(buffer, sizeof(buffer), "Line %d, Column %d", line, column);
    return buffer;
}

// The messages of the last parse only; empty after a success or an empty document.
std::string Reader::getFormattedErrorMessages() const
{
    return report_;
}

// Each error gives a "* Line L, Column C" line at its token's start, the message indented below,
// and a "See ..." line when it has an extra location.
std::string Reader::formatErrors() const
{
    std::string formattedMessage;
    for (const ErrorInfo& error : errors_) {
        formattedMessage += "* " + getLocationLineAndColumn(error.token_.start_) + "\n";
        formattedMessage += "  " + error.message_ + "\n";
        if (error.extra_)
            formattedMessage += "See " + getLocationLineAndColumn(error.extra_) + " for detail.\n";
    }
    return formattedMessage;
}

} // namespace Json
