#pragma once
// The order-keeping JSON document model behind the JSON check and formatter.
//
// Values work on byte strings (the callers hand in and take back UTF-8).
// Object members sit in a map ordered by name; each member key also records
// when it was inserted (its sort index), so a document can be written back
// in the order of its source.  Two extra container kinds hold fragments that
// are not one complete document: several top-level values (sequenceValue)
// and one bare top-level member (pairValue).
//
// This part of the program needs no Qt: the fuzz target builds it alone.

#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

namespace Json {

typedef unsigned int ArrayIndex;
typedef std::int64_t LargestInt;
typedef std::uint64_t LargestUInt;

enum ValueType : unsigned char {
    nullValue = 0,
    intValue,
    uintValue,
    realValue,
    stringValue,
    booleanValue,
    arrayValue,
    objectValue,
    sequenceValue,
    pairValue
};

enum CommentPlacement {
    placeBefore = 0,
    placeSameLine,
    placeAfter,
    numberOfCommentPlacement
};

class Exception : public std::exception {
public:
    explicit Exception(std::string message);
    const char* what() const noexcept override;

protected:
    std::string msg_;
};

// Exhausted resources and limits.
class RuntimeError : public Exception {
public:
    explicit RuntimeError(const std::string& message);
};

// An operation applied to a value of the wrong kind, or a refused argument.
class LogicError : public Exception {
public:
    explicit LogicError(const std::string& message);
};

[[noreturn]] void throwRuntimeError(const std::string& message);
[[noreturn]] void throwLogicError(const std::string& message);

// Source of the sort indexes of new object members.  Every parse resets it.
// It is per thread: documents are parsed on several threads at once (the
// editor on the GUI thread, package builds on workers), and each parse must
// number its own members without the others moving the counter.
extern thread_local int g_index;

class Reader;
class StyledWriter;

class Value {
public:
    typedef std::vector<std::string> Members;

    // Key of the member map: an array index, or a member name with the sort
    // index it was given when it was inserted.  The sort index takes no part
    // in ordering or equality.
    class CZString {
    public:
        explicit CZString(ArrayIndex index);
        // A name key.  With duplicate set the key owns a copy of the bytes;
        // otherwise it only refers to them (used for look-ups).
        CZString(const char* name, std::size_t length, bool duplicate, int sortIndex);
        CZString(const CZString& other);
        CZString(CZString&& other) noexcept;
        ~CZString();
        CZString& operator=(CZString other) noexcept;

        bool operator<(const CZString& other) const;
        bool operator==(const CZString& other) const;

        ArrayIndex index() const { return index_; }
        const char* data() const { return cstr_; }
        unsigned length() const { return cstr_ ? storage_.length_ : 0u; }
        bool isIndex() const { return cstr_ == nullptr; }
        int getSortindex() const { return sortIndex_; }

    private:
        void swap(CZString& other) noexcept;

        enum DuplicationPolicy { noDuplication = 0, duplicate = 1 };
        struct StringStorage {
            unsigned policy_ : 2;
            unsigned length_ : 30;
        };

        int sortIndex_;
        const char* cstr_;
        union {
            ArrayIndex index_;
            StringStorage storage_;
        };
    };

    typedef std::map<CZString, Value> ObjectValues;

    Value(ValueType type = nullValue);
    Value(int value);
    Value(unsigned value);
    Value(long long value);
    Value(unsigned long long value);
    Value(long value);
    Value(unsigned long value);
    Value(double value);
    Value(bool value);
    Value(const char* value);
    Value(const std::string& value);
    Value(const Value& other);
    Value(Value&& other) noexcept;
    ~Value();

    Value& operator=(Value other);
    void swap(Value& other) noexcept;
    // Exchanges kind and payload only; each value keeps its own comments.
    void swapPayload(Value& other) noexcept;

    ValueType type() const { return type_; }
    bool isNull() const { return type_ == nullValue; }
    bool isArray() const { return type_ == arrayValue; }
    bool isObject() const { return type_ == objectValue; }
    bool isString() const { return type_ == stringValue; }

    ArrayIndex size() const;

    Value& operator[](ArrayIndex index);
    Value& operator[](int index);
    const Value& operator[](ArrayIndex index) const;
    const Value& operator[](int index) const;

    // The keyed insert: a new member takes the current g_index as its sort
    // index and moves the counter by one.
    Value& operator[](const std::string& name);
    Value& operator[](const char* name);
    const Value& operator[](const std::string& name) const;
    const Value& operator[](const char* name) const;

    // Member names in name order (byName) or in insertion order.
    Members getMemberNames(bool byName) const;

    bool getString(const char** begin, const char** end) const;
    std::string asString() const;
    LargestInt asLargestInt() const;
    LargestUInt asLargestUInt() const;
    double asDouble() const;
    bool asBool() const;

    void setComment(const std::string& comment, CommentPlacement placement);
    bool hasComment(CommentPlacement placement) const;
    std::string getComment(CommentPlacement placement) const;

    std::string toStyledString(bool byName) const;

    // The members of a container, in insertion order (objects and pairs) or
    // by index (arrays and sequences).  Used by the writer.
    void membersInOrder(bool byName, std::vector<const ObjectValues::value_type*>& out) const;
    const ObjectValues* memberMap() const;

private:
    friend class Reader;
    friend class StyledWriter;

    void initString(const char* data, std::size_t length);
    void releasePayload() noexcept;
    Value& resolveReference(const char* name, std::size_t length);
    const Value* find(const char* name, std::size_t length) const;
    // Appends a null element after the last index (reader fast path).
    Value& appendElement();
    void appendComment(const std::string& comment, CommentPlacement placement);

    static const Value& nullSingleton();

    union ValueHolder {
        LargestInt int_;
        LargestUInt uint_;
        double real_;
        bool bool_;
        char* string_; // [unsigned length][bytes][0], or null
        ObjectValues* map_;
    } value_;
    ValueType type_;
    std::string* comments_; // three slots, or null
};

} // namespace Json
