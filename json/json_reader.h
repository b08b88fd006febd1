#pragma once
// Turns a UTF-8 text into a Json::Value tree, keeping comments and the source
// order of object members, and records syntax errors with line and column.
//
// Besides JSON with comments it accepts fragments: several top-level values
// one after another (with or without commas between them) and top-level
// members ("name" : value) without braces, so a piece cut from a layout file
// can be checked and formatted by itself.

#include <string>
#include <vector>

#include "json/json_value.h"

namespace Json {

class Reader {
public:
    typedef char Char;
    typedef const Char* Location;

    // Nesting deeper than this many values raises RuntimeError out of parse.
    static const int kStackLimit = 1000;

    Reader();

    // Parses document.  On success root holds the result; on a
    // syntax error it returns false, leaves root as it was and the error
    // report tells why.  Nesting beyond the limit raises RuntimeError.
    bool parse(const std::string& document, Value& root, bool collectComments = true);

    // The error report of the last parse (empty when it succeeded).
    std::string getFormattedErrorMessages() const;
    std::string getFormatedErrorMessages() const { return getFormattedErrorMessages(); }

private:
    enum TokenType {
        tokenEndOfStream = 0,
        tokenObjectBegin,
        tokenObjectEnd,
        tokenArrayBegin,
        tokenArrayEnd,
        tokenString,
        tokenNumber,
        tokenTrue,
        tokenFalse,
        tokenNull,
        tokenArraySeparator,
        tokenMemberSeparator,
        tokenComment,
        tokenError
    };

    struct Token {
        TokenType type_ = tokenError;
        Location start_ = nullptr;
        Location end_ = nullptr;
        bool hasEscape_ = false; // a string token holding a backslash
    };

    struct ErrorInfo {
        Token token_;
        std::string message_;
        Location extra_;
    };

    bool readDocument(Value& root);
    std::string formatErrors() const;
    bool readValue();
    bool readObject();
    bool readArray();
    bool readTopLevelMember(Value& item, std::size_t number);
    bool moreTopLevelItems();
    void readToken(Token& token);
    void skipCommentTokens(Token& token);
    void skipSpaces();
    bool match(const char* pattern, int length);
    bool readComment();
    bool newLineSinceLastValue(Location at);
    bool readCStyleComment();
    bool readCppStyleComment();
    bool readString(Token& token);
    void readNumber();
    bool decodeNumber(const Token& token, Value& decoded);
    bool decodeDouble(const Token& token, Value& decoded);
    bool decodeString(const Token& token, std::string& decoded);
    bool decodeUnicodeCodePoint(const Token& token, Location& current, Location end, unsigned& unicode);
    bool decodeUnicodeEscapeSequence(const Token& token, Location& current, Location end, unsigned& unicode);
    bool addError(const std::string& message, const Token& token, Location extra = nullptr);
    bool recoverFromError(TokenType skipUntilToken);
    bool addErrorAndRecover(const std::string& message, const Token& token, TokenType skipUntilToken);
    void addComment(Location begin, Location end, CommentPlacement placement);
    // A value being read, and where it sits: child `index` of `parent`.
    // Adding children to a container may move the ones it holds, so the
    // last value read is found again through its parent, which does not
    // move while that value is the last one.  The value of a bare top-level
    // member is the exception: its parent is a top-level item, which moves
    // when the next item is added, so it is found through the item's number
    // (`item`, -1 otherwise).
    struct Frame {
        Value* value;
        Value* parent;
        std::size_t index;
        std::ptrdiff_t item;
    };

    void pushElement(Value& container);
    void pushMember(Value& container, const char* name, std::size_t length);
    void popNode() { nodes_.pop_back(); }
    Value& currentValue() { return *nodes_.back().value; }
    Value* lastValue();
    void setString(Value& target, const Token& token);
    Char getNextChar() { return current_ == end_ ? 0 : *current_++; }
    void getLocationLineAndColumn(Location location, int& line, int& column) const;
    std::string getLocationLineAndColumn(Location location) const;

    // Positions point into the caller's text, which lives during parse; the
    // report is made before parse returns.
    std::string report_;
    Location begin_ = nullptr;
    Location end_ = nullptr;
    Location current_ = nullptr;
    Location lastValueEnd_ = nullptr;
    // How far the text after the last value has been searched for a line
    // break, so that many comments on one line are not searched again.
    Location newLineFrom_ = nullptr;
    Location newLineTo_ = nullptr;
    bool newLineSeen_ = false;
    Frame lastValue_ = {nullptr, nullptr, 0, -1};
    Value* items_ = nullptr; // the top-level items of the parse
    std::vector<Frame> nodes_;
    std::vector<ErrorInfo> errors_;
    std::string commentsBefore_;
    std::string scratch_; // decoded string or name, reused
    bool collectComments_ = true;
    int stackDepth_ = 0; // per reader: parses on other threads do not share it
    // Sizes of the last object and array completed at each depth: siblings
    // tend to have the same shape, so a new container reserves that room.
    std::vector<std::size_t> objectSizes_;
    std::vector<std::size_t> arraySizes_;
};

} // namespace Json
