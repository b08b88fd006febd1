#pragma once
// The order-keeping JSON document model behind the JSON check and formatter.
//
// Values work on byte strings (the callers hand in and take back UTF-8).
// Every object member records when it was inserted (its sort index, drawn
// from g_index), so member names can be listed by name or by insertion and a
// document written back in the order of its source.  Two extra container
// kinds hold fragments that are not one complete document: several
// top-level values (sequenceValue) and one bare top-level member
// (pairValue).
//
// Containers keep their children in vectors, like std::vector: inserting a
// child into a container may move that container's other children, so a
// reference to a child stays valid only until the next insert into the same
// container.  Children of other containers never move.
//
// This part of the program needs no Qt: the fuzz target builds it alone.

#include <cstddef>
#include <cstdint>
#include <exception>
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
struct Member;

class Value {
public:
    typedef std::vector<std::string> Members;

    // The children of a container: one block holding this header and then
    // the elements (Value) or members (Member).  Values and members hold no
    // pointer into themselves, so a block grows by realloc.
    struct Children {
        std::uint32_t size;
        std::uint32_t capacity;
        std::uint32_t* hashSlots; // hash index of member positions + 1, or null
        std::uint32_t hashSize;
        std::uint32_t unused;
    };

    // A member name with the sort index it was given when it was inserted.
    // The sort index takes no part in ordering or equality.  Short names are
    // kept inside the key.
    class CZString {
    public:
        CZString(const char* name, std::size_t length, int sortIndex);
        CZString(const CZString& other);
        CZString(CZString&& other) noexcept;
        ~CZString();
        CZString& operator=(CZString other) noexcept;

        // Names byte by byte (unsigned) over the shorter length, then the
        // shorter first.
        bool operator<(const CZString& other) const;
        bool operator==(const CZString& other) const;
        bool equals(const char* name, std::size_t length) const;
        // A short name's bytes, zero-padded to 8: equal short names have
        // equal words (compare lengths too).
        bool isInline() const { return !onHeap_; }
        std::uint64_t inlineWord() const
        {
            std::uint64_t word;
            __builtin_memcpy(&word, inline_, sizeof(word));
            return word;
        }

        const char* data() const { return onHeap_ ? heap_ : inline_; }
        unsigned length() const { return length_; }
        int getSortindex() const { return sortIndex_; }

    private:
        static const unsigned kInline = 8;
        void assign(const char* name, std::size_t length);

        int sortIndex_;
        unsigned length_ : 30;
        unsigned onHeap_ : 1;
        union {
            char inline_[kInline];
            char* heap_;
        };
    };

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

    // Elements of an array or sequence (the highest index plus one), members
    // of an object or pair, 0 for the other kinds.
    ArrayIndex size() const;

    // On a null value the writable forms first make an empty array or
    // object.  An index past the end adds null elements up to it.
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
    bool hasComment(CommentPlacement placement) const
    {
        return comments_ && placement >= 0 && placement < numberOfCommentPlacement
            && !comments_[placement].empty();
    }
    std::string getComment(CommentPlacement placement) const;

    std::string toStyledString(bool byName) const;

    // The members of an object or pair in insertion order (by sort index)
    // or in name order; empty for the other kinds.
    void membersInOrder(bool byName, std::vector<const Member*>& out) const;
    // The members of an object or pair when they are stored in insertion
    // order (the normal case), else null: then membersInOrder sorts them.
    const Member* membersInStoredOrder() const;
    // Room for count children of an array, sequence, object or pair.
    void reserveChildren(std::size_t count);
    // The size() elements of an array or sequence; null when there are none
    // or for the other kinds.
    const Value* elements() const;

private:
    friend class Reader;
    friend class StyledWriter;


    static const unsigned char kHeapString = 0xff;
    // A short string lives in the first 14 bytes of the value (value_ and
    // extra_); the first 16 bytes hold the whole payload and kind.
    static const unsigned kSmallString = 14;
    static const std::size_t kPayloadBytes = 16;

    void initString(const char* data, std::size_t length);
    void releasePayload() noexcept;
    void makeContainer(ValueType type);
    Value& resolveReference(const char* name, std::size_t length);
    // The position of the member with that name, inserted when missing.
    std::size_t resolveMember(const char* name, std::size_t length);
    const Value* find(const char* name, std::size_t length) const;
    // The reader's fast path: append without look-up.
    Value& appendElement();
    void appendComment(const std::string& comment, CommentPlacement placement);
    Value* childAt(std::size_t position);
    char* smallBytes() { return reinterpret_cast<char*>(this); }
    const char* smallBytes() const { return reinterpret_cast<const char*>(this); }

    static const Value& nullSingleton();

    union ValueHolder {
        LargestInt int_;
        LargestUInt uint_;
        double real_;
        bool bool_;
        char* string_; // [unsigned length][bytes][0], or null
        Children* children_; // null while a container is empty
    } value_;
    char extra_[6];
    ValueType type_;
    unsigned char smallLength_; // length of an inline string, or kHeapString
    std::string* comments_; // three slots, or null
};

// One member of an object or pair.
struct Member {
    Value::CZString key;
    Value value;
};

} // namespace Json
