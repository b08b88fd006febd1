/*
 * Implements Json::Value, a 24-byte tagged value that holds null, numbers, booleans, strings,
 * arrays or sequences, and objects or pairs, along with the library's exception types. Short
 * strings are stored inside the value and longer ones in a malloc block that starts with a byte
 * count. A container keeps its children in one realloc'ed block: a Children header followed by the
 * children, and objects with enough members add a hash index of member positions. Each new member
 * is stamped from a thread-local counter, so getMemberNames can return members in insertion order
 * or sorted by name. Copies duplicate every block, while moves and swaps hand over the raw payload
 * bytes. Adding a child can move the whole block, so code that keeps a place in a container keeps
 * a position rather than a reference.
 */
#include "json/json_value.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "json/json_writer.h"

namespace Json {

// Counter stamped on each new member as its sort index by resolveMember, which then increments it.
// Each thread has its own counter, so values built on different threads are numbered separately.
thread_local int g_index = 0;

Exception::Exception(std::string message)
    : msg_(std::move(message))
{
}

const char* Exception::what() const noexcept
{
    return msg_.c_str();
}

RuntimeError::RuntimeError(const std::string& message)
    : Exception(message)
{
}

LogicError::LogicError(const std::string& message)
    : Exception(message)
{
}

void throwRuntimeError(const std::string& message)
{
    throw RuntimeError(message);
}

void throwLogicError(const std::string& message)
{
    throw LogicError(message);
}

namespace {

// Names carry their length in 30 bits.
const std::size_t kMaxNameLength = (1u << 30) - 1;

// Returns a malloc copy of length bytes with a zero byte after them. Lengths above kMaxNameLength
// raise LogicError, and a failed allocation raises RuntimeError. The caller releases the copy with
// free.
char* duplicateStringValue(const char* value, std::size_t length)
{
    if (length > kMaxNameLength)
        throwLogicError("in Json::Value::duplicateStringValue(): length too big");
    char* newString = static_cast<char*>(std::malloc(length + 1));
    if (!newString)
        throwRuntimeError("in Json::Value::duplicateStringValue(): Failed to allocate string value buffer");
    if (length)
        std::memcpy(newString, value, length);
    newString[length] = 0;
    return newString;
}

// A long string value is one block: the byte count, the bytes and a zero
// byte.
char* duplicateAndPrefixStringValue(const char* value, std::size_t length)
{
    if (length >= 2147483643u)
        throwLogicError("in Json::Value::duplicateAndPrefixStringValue(): length too big for prefixing");
    // For example, with a 4-byte unsigned, "abc" takes 4 + 3 + 1 = 8 bytes.
    const std::size_t actualLength = sizeof(unsigned) + length + 1;
    char* newString = static_cast<char*>(std::malloc(actualLength));
    if (!newString)
        throwRuntimeError("in Json::Value::duplicateAndPrefixStringValue(): Failed to allocate string value buffer");
    const unsigned count = static_cast<unsigned>(length);
    std::memcpy(newString, &count, sizeof(unsigned));
    if (length)
        std::memcpy(newString + sizeof(unsigned), value, length);
    newString[sizeof(unsigned) + length] = 0;
    return newString;
}

inline unsigned prefixedLength(const char* block)
{
    // The count is read back with memcpy, the same way duplicateAndPrefixStringValue wrote it.
    unsigned length;
    std::memcpy(&length, block, sizeof(unsigned));
    return length;
}

// Arrays and sequences store plain Values as children; objects and pairs store Members. childAt,
// reserveChildren and the copy and destroy paths choose the element type by this split.
inline bool isIndexed(ValueType type)
{
    return type == arrayValue || type == sequenceValue;
}

inline bool isNamed(ValueType type)
{
    return type == objectValue || type == pairValue;
}

inline std::uint64_t hashName(const char* name, std::size_t length)
{
    // Starts from a fixed seed, then for each byte XORs the byte in and multiplies by a fixed
    // constant. Equal names therefore always land in the same probe start.
    std::uint64_t hash = 1469598103934665603ull;
    for (std::size_t i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned char>(name[i]);
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace

// ---------------------------------------------------------------------------
// Child blocks

namespace {

// size and capacity are kept in 32-bit header fields, so capacity is capped below that range.
const std::size_t kMaxChildren = 0xfffffff0u;
// Objects from this many members on find names through a hash index; below
// it a scan is quicker.
const std::uint32_t kIndexFrom = 16;

// Children are stored directly after the Children header in the same allocation.
template <typename T>
T* items(Value::Children* block)
{
    return reinterpret_cast<T*>(block + 1);
}

template <typename T>
const T* items(const Value::Children* block)
{
    return reinterpret_cast<const T*>(block + 1);
}

template <typename T>
Value::Children* resizeBlock(Value::Children* block, std::size_t capacity)
{
    // Grows or shrinks the block with realloc, which may move it and its children bytewise, so any
    // pointer to a child is stale afterwards. If realloc fails, bad_alloc is raised and the old
    // block is still intact.
    if (capacity > kMaxChildren)
        throwRuntimeError("in Json::Value: too many children");
    void* memory = std::realloc(block, sizeof(Value::Children) + capacity * sizeof(T));
    if (!memory)
        throw std::bad_alloc();
    Value::Children* grown = static_cast<Value::Children*>(memory);
    // A fresh block gets an empty header. A reallocated block keeps its size and hash index.
    if (!block) {
        grown->size = 0;
        grown->hashSlots = nullptr;
        grown->hashSize = 0;
        grown->unused = 0;
    }
    grown->capacity = static_cast<std::uint32_t>(capacity);
    return grown;
}

// Room for one more child.
template <typename T>
Value::Children* growForOne(Value::Children* block)
{
    const std::size_t size = block ? block->size : 0;
    const std::size_t capacity = block ? block->capacity : 0;
    if (size < capacity)
        return block;
    // Capacity grows 0 → 4 → 8 → 16 and so on, so appending n children costs only about log2(n)
    // reallocations.
    return resizeBlock<T>(block, capacity < 4 ? 4 : capacity * 2);
}

template <typename T>
void destroyBlock(Value::Children* block) noexcept
{
    if (!block)
        return;
    // Only the first size slots are constructed, so only those are destroyed. Slots past size up
    // to capacity are raw memory.
    T* children = items<T>(block);
    for (std::uint32_t i = 0; i < block->size; ++i)
        children[i].~T();
    std::free(block->hashSlots);
    std::free(block);
}

template <typename T>
Value::Children* copyBlock(const Value::Children* block)
{
    // An empty source becomes a null block, so a copy does not keep unused capacity.
    if (!block || block->size == 0)
        return nullptr;
    Value::Children* copy = resizeBlock<T>(nullptr, block->size);
    const T* from = items<T>(block);
    T* to = items<T>(copy);
    try {
        for (std::uint32_t i = 0; i < block->size; ++i) {
            new (&to[i]) T(from[i]);
            // size counts only the children built so far, so if a copy throws, destroyBlock
            // destroys just those.
            copy->size = i + 1;
        }
        // Members keep their positions in the copy, so the source's hash slots are valid for it
        // unchanged.
        if (block->hashSlots) {
            copy->hashSlots = static_cast<std::uint32_t*>(std::malloc(block->hashSize * sizeof(std::uint32_t)));
            if (!copy->hashSlots)
                throw std::bad_alloc();
            std::memcpy(copy->hashSlots, block->hashSlots, block->hashSize * sizeof(std::uint32_t));
            copy->hashSize = block->hashSize;
        }
    } catch (...) {
        destroyBlock<T>(copy);
        throw;
    }
    return copy;
}

void insertSlot(Value::Children* block, std::uint32_t position)
{
    const Member& member = items<Member>(block)[position];
    // Uses linear probing from the name's hash. The mask only works because hashSize is a power of
    // two (64, then doubled), and the loop ends only because addMember keeps the table at most
    // half full.
    const std::size_t mask = block->hashSize - 1;
    std::size_t slot = hashName(member.key.data(), member.key.length()) & mask;
    while (block->hashSlots[slot])
        slot = (slot + 1) & mask;
    // Slots store position + 1, so zero, which calloc provides, marks an empty slot.
    block->hashSlots[slot] = position + 1;
}

// Without memory for the index, names are found by a scan.
void rebuildSlots(Value::Children* block, std::uint32_t count) noexcept
{
    std::free(block->hashSlots);
    // Any previous table is freed first. All positions are then hashed again into a zeroed table
    // of count slots.
    block->hashSlots = static_cast<std::uint32_t*>(std::calloc(count, sizeof(std::uint32_t)));
    block->hashSize = block->hashSlots ? count : 0;
    if (!block->hashSlots)
        return;
    for (std::uint32_t i = 0; i < block->size; ++i)
        insertSlot(block, i);
}

const Member* findMember(const Value::Children* block, const char* name, std::size_t length)
{
    if (!block)
        return nullptr;
    const Member* members = items<Member>(block);
    if (!block->hashSlots) {
        // assign zero-fills the unused inline bytes. As a result, two inline keys of equal length
        // have equal zero-padded words only when their bytes match.
        if (length <= 8) {
            // Short names compare as one word.
            std::uint64_t word = 0;
            std::memcpy(&word, name, length);
            for (std::uint32_t i = 0; i < block->size; ++i) {
                const Value::CZString& key = members[i].key;
                if (key.length() == length && key.isInline() && key.inlineWord() == word)
                    return &members[i];
            }
            return nullptr;
        }
        for (std::uint32_t i = 0; i < block->size; ++i) {
            if (members[i].key.equals(name, length))
                return &members[i];
        }
        return nullptr;
    }
    const std::size_t mask = block->hashSize - 1;
    // Probing stops at the first empty slot. The name cannot be present beyond it, because entries
    // are only added and never removed.
    for (std::size_t slot = hashName(name, length) & mask; block->hashSlots[slot]; slot = (slot + 1) & mask) {
        const Member& member = members[block->hashSlots[slot] - 1];
        if (member.key.equals(name, length))
            return &member;
    }
    return nullptr;
}

// Appends a null member; the block may move.
void addMember(Value::Children*& block, const char* name, std::size_t length, int sortIndex)
{
    // The key is built before the block grows, so if copying the name throws, the block is left
    // unchanged.
    Value::CZString key(name, length, sortIndex);
    block = growForOne<Member>(block);
    new (&items<Member>(block)[block->size]) Member{std::move(key), Value()};
    ++block->size;
    // This keeps the index at most half full. The 16th member builds a 64-slot table. At the 33rd
    // member, 33 * 2 > 64, so the table is rebuilt with 128 slots. If an earlier rebuild found no
    // memory, hashSlots is null and the rebuild is retried here.
    if (block->hashSlots && block->size * 2 <= block->hashSize)
        insertSlot(block, block->size - 1);
    else if (block->size >= kIndexFrom)
        rebuildSlots(block, block->hashSlots ? block->hashSize * 2 : 64);
}

} // namespace

// ---------------------------------------------------------------------------
// CZString

void Value::CZString::assign(const char* name, std::size_t length)
{
    // Within this file it is called only from constructors, where onHeap_ is 0, so no earlier heap
    // copy is left to free.
    if (length > kMaxNameLength)
        throwLogicError("in Json::Value::duplicateStringValue(): length too big");
    length_ = static_cast<unsigned>(length);
    if (length <= kInline) {
        onHeap_ = 0;
        // Zero-filling the unused inline bytes lets findMember compare short names as whole words.
        std::memset(inline_, 0, kInline);
        if (length)
            std::memcpy(inline_, name, length);
    } else {
        onHeap_ = 1;
        heap_ = duplicateStringValue(name, length);
    }
}

Value::CZString::CZString(const char* name, std::size_t length, int sortIndex)
    : sortIndex_(sortIndex)
    , length_(0)
    , onHeap_(0)
{
    assign(name, length);
}

Value::CZString::CZString(const CZString& other)
    : sortIndex_(other.sortIndex_)
    , length_(0)
    , onHeap_(0)
{
    assign(other.data(), other.length_);
}

Value::CZString::CZString(CZString&& other) noexcept
    : sortIndex_(other.sortIndex_)
    , length_(other.length_)
    , onHeap_(other.onHeap_)
{
    // The inline bytes hold either the name or the heap pointer. The source is then marked empty
    // and not on the heap, so its destructor frees nothing.
    std::memcpy(inline_, other.inline_, kInline); // the bytes or the pointer
    other.length_ = 0;
    other.onHeap_ = 0;
}

Value::CZString::~CZString()
{
    if (onHeap_)
        std::free(heap_);
}

Value::CZString& Value::CZString::operator=(CZString other) noexcept
{
    // The argument is a copy, or a moved-from value. Swapping with it hands the old name to the
    // argument, which frees it when it is destroyed.
    std::swap(sortIndex_, other.sortIndex_);
    const unsigned length = length_;
    const unsigned onHeap = onHeap_;
    length_ = other.length_;
    onHeap_ = other.onHeap_;
    other.length_ = length;
    other.onHeap_ = onHeap;
    char bytes[kInline];
    std::memcpy(bytes, inline_, kInline);
    std::memcpy(inline_, other.inline_, kInline);
    std::memcpy(other.inline_, bytes, kInline);
    return *this;
}

bool Value::CZString::operator<(const CZString& other) const
{
    const unsigned thisLength = length_;
    const unsigned otherLength = other.length_;
    const unsigned minLength = std::min(thisLength, otherLength);
    // Compares the shared prefix bytewise, then shorter sorts first. For example, "ab" < "abc"
    // because 2 < 3, and "abc" < "b" because 'a' < 'b'. The zero-length check keeps memcmp from
    // being called with an empty range.
    const int comp = minLength ? std::memcmp(data(), other.data(), minLength) : 0;
    if (comp != 0)
        return comp < 0;
    return thisLength < otherLength;
}

bool Value::CZString::operator==(const CZString& other) const
{
    return equals(other.data(), other.length_);
}

bool Value::CZString::equals(const char* name, std::size_t length) const
{
    // Lengths are compared first, so names containing zero bytes are compared by their full
    // length.
    return length_ == length && (length == 0 || std::memcmp(data(), name, length) == 0);
}

// ---------------------------------------------------------------------------
// Value: construction and lifetime

// The payload, the bytes of a short string and the kind fill the first 16
// bytes; the comments pointer follows.
static_assert(sizeof(Value) == 24, "a value is 24 bytes");

// A shared read-only null that const lookups return when a child is missing.
const Value& Value::nullSingleton()
{
    static const Value null;
    return null;
}

// Clears the whole payload first, so number and boolean kinds start at zero. A string made this
// way has no text block, so getString reports false for it.
Value::Value(ValueType type)
    : type_(nullValue)
    , smallLength_(0)
    , comments_(nullptr)
{
    value_.uint_ = 0;
    switch (type) {
    case nullValue:
    case intValue:
    case uintValue:
    case booleanValue:
        break;
    case realValue:
        value_.real_ = 0.0;
        break;
    case stringValue:
        value_.string_ = nullptr; // a string without text
        smallLength_ = kHeapString;
        break;
    case arrayValue:
    case objectValue:
    case sequenceValue:
    case pairValue:
        makeContainer(type);
        return;
    }
    type_ = type;
}

void Value::makeContainer(ValueType type)
{
    value_.children_ = nullptr;
    type_ = type;
}

Value::Value(int value)
    : type_(intValue)
    , smallLength_(0)
    , comments_(nullptr)
{
    value_.uint_ = 0;
    value_.int_ = value;
}

Value::Value(unsigned value)
    : type_(uintValue)
    , smallLength_(0)
    , comments_(nullptr)
{
    value_.uint_ = value;
}

Value::Value(long long value)
    : type_(intValue)
    , smallLength_(0)
    , comments_(nullptr)
{
    value_.int_ = value;
}

Value::Value(unsigned long long value)
    : type_(uintValue)
    , smallLength_(0)
    , comments_(nullptr)
{
    value_.uint_ = value;
}

Value::Value(long value)
    : type_(intValue)
    , smallLength_(0)
    , comments_(nullptr)
{
    value_.int_ = value;
}

Value::Value(unsigned long value)
    : type_(uintValue)
    , smallLength_(0)
    , comments_(nullptr)
{
    value_.uint_ = value;
}

Value::Value(double value)
    : type_(realValue)
    , smallLength_(0)
    , comments_(nullptr)
{
    value_.real_ = value;
}

Value::Value(bool value)
    : type_(booleanValue)
    , smallLength_(0)
    , comments_(nullptr)
{
    // bool_ fills only part of the payload, and copies and swaps move the payload as raw bytes, so
    // the rest is zeroed first.
    value_.uint_ = 0;
    value_.bool_ = value;
}

Value::Value(const char* value)
    : type_(nullValue)
    , smallLength_(0)
    , comments_(nullptr)
{
    value_.uint_ = 0;
    // Length comes from strlen, so value must not be null and the text ends at its first zero
    // byte.
    initString(value, std::strlen(value));
}

Value::Value(const std::string& value)
    : type_(nullValue)
    , smallLength_(0)
    , comments_(nullptr)
{
    value_.uint_ = 0;
    initString(value.data(), value.size());
}

// Short strings live inside the value; longer ones in their own block.
void Value::initString(const char* data, std::size_t length)
{
    // smallLength_ holds the byte count of an inline string. kHeapString marks a string whose text
    // is in a prefixed block at value_.string_.
    if (length <= kSmallString) {
        if (length)
            std::memcpy(smallBytes(), data, length);
        smallLength_ = static_cast<unsigned char>(length);
    } else {
        value_.string_ = duplicateAndPrefixStringValue(data, length);
        smallLength_ = kHeapString;
    }
    type_ = stringValue;
}

Value::Value(const Value& other)
    : type_(nullValue)
    , smallLength_(0)
    , comments_(nullptr)
{
    value_.uint_ = 0;
    switch (other.type_) {
    case nullValue:
    case intValue:
    case uintValue:
    case realValue:
    case booleanValue:
        value_ = other.value_;
        type_ = other.type_;
        break;
    case stringValue: {
        const char* begin;
        const char* end;
        // A string with no text block is copied as one with no text block, not as an empty string.
        if (other.getString(&begin, &end)) {
            initString(begin, std::size_t(end - begin));
        } else {
            value_.string_ = nullptr;
            smallLength_ = kHeapString;
            type_ = stringValue;
        }
        break;
    }
    case arrayValue:
    case sequenceValue:
        // The copy of a container holds only its children, and its capacity equals its size.
        value_.children_ = copyBlock<Value>(other.value_.children_);
        type_ = other.type_;
        break;
    case objectValue:
    case pairValue:
        value_.children_ = copyBlock<Member>(other.value_.children_);
        type_ = other.type_;
        break;
    }
    if (other.comments_) {
        try {
            // The destructor does not run if a constructor throws, so the payload copied above is
            // released here before the exception continues.
            comments_ = new std::string[numberOfCommentPlacement];
            for (int i = 0; i < numberOfCommentPlacement; ++i)
                comments_[i] = other.comments_[i];
        } catch (...) {
            delete[] comments_;
            comments_ = nullptr;
            releasePayload();
            throw;
        }
    }
}

Value::Value(Value&& other) noexcept
    : comments_(other.comments_)
{
    // Copies the raw bytes of the payload and the kind, and takes over the comments. Blocks change
    // owner without being copied, and the source is left as null.
    std::memcpy(static_cast<void*>(this), &other, kPayloadBytes); // payload and kind
    other.type_ = nullValue;
    other.smallLength_ = 0;
    other.comments_ = nullptr;
}

void Value::releasePayload() noexcept
{
    // Frees whatever the kind owns and resets the value to null. Used by the destructor and by the
    // failure path of the copy constructor.
    switch (type_) {
    case stringValue:
        if (smallLength_ == kHeapString)
            std::free(value_.string_);
        break;
    case arrayValue:
    case sequenceValue:
        destroyBlock<Value>(value_.children_);
        break;
    case objectValue:
    case pairValue:
        destroyBlock<Member>(value_.children_);
        break;
    default:
        break;
    }
    type_ = nullValue;
    smallLength_ = 0;
    value_.uint_ = 0;
}

Value::~Value()
{
    releasePayload();
    delete[] comments_;
}

Value& Value::operator=(Value other)
{
    // Copy-and-swap: the old contents end up in other and are freed when it goes out of scope.
    swap(other);
    return *this;
}

void Value::swapPayload(Value& other) noexcept
{
    unsigned char bytes[kPayloadBytes];
    // Swaps the raw payload bytes, so heap strings and child blocks change owner without any
    // allocation.
    std::memcpy(bytes, static_cast<void*>(this), kPayloadBytes);
    std::memcpy(static_cast<void*>(this), static_cast<void*>(&other), kPayloadBytes);
    std::memcpy(static_cast<void*>(&other), bytes, kPayloadBytes);
}

void Value::swap(Value& other) noexcept
{
    swapPayload(other);
    std::swap(comments_, other.comments_);
}

// ---------------------------------------------------------------------------
// Children

ArrayIndex Value::size() const
{
    // Every container kind compares greater than or equal to arrayValue. A container with no block
    // yet, and any non-container, reports 0.
    if (type_ >= arrayValue && value_.children_)
        return ArrayIndex(value_.children_->size);
    return 0;
}

Value& Value::operator[](ArrayIndex index)
{
    // A null value becomes an array on first indexing, for example v[2] on a null v.
    if (type_ == nullValue)
        makeContainer(arrayValue); // the comments stay
    if (!isIndexed(type_))
        throwLogicError("in Json::Value::operator[](ArrayIndex): requires arrayValue");
    Children*& block = value_.children_;
    const std::size_t size = block ? block->size : 0;
    // Indexing past the end fills the gap with nulls. For example, [5] on an empty array sets
    // capacity and size to 6, with elements 0 to 5 null. References to earlier elements may be
    // stale after this.
    if (index >= size) {
        const std::size_t needed = std::size_t(index) + 1;
        const std::size_t capacity = block ? block->capacity : 0;
        if (needed > capacity)
            block = resizeBlock<Value>(block, std::max<std::size_t>(needed, capacity * 2));
        for (std::size_t i = size; i < needed; ++i)
            new (&items<Value>(block)[i]) Value();
        block->size = static_cast<std::uint32_t>(needed);
    }
    return items<Value>(block)[index];
}

Value& Value::operator[](int index)
{
    // A negative int is rejected here, since converting it to ArrayIndex would wrap around to a
    // huge index.
    if (index < 0)
        throwLogicError("in Json::Value::operator[](int index): index cannot be negative");
    return (*this)[ArrayIndex(index)];
}

const Value& Value::operator[](ArrayIndex index) const
{
    // Read access never grows the array. Missing elements, and a null receiver, give the shared
    // null.
    if (type_ == nullValue)
        return nullSingleton();
    if (!isIndexed(type_))
        throwLogicError("in Json::Value::operator[](ArrayIndex)const: requires arrayValue");
    if (index >= size())
        return nullSingleton();
    return items<Value>(value_.children_)[index];
}

const Value& Value::operator[](int index) const
{
    if (index < 0)
        throwLogicError("in Json::Value::operator[](int index) const: index cannot be negative");
    return (*this)[ArrayIndex(index)];
}

Value& Value::appendElement()
{
    // The type is not checked: the caller must hold an array or sequence. The block may move, so
    // previously returned references may be stale.
    Children*& block = value_.children_;
    block = growForOne<Value>(block);
    Value* added = new (&items<Value>(block)[block->size]) Value();
    ++block->size;
    return *added;
}

void Value::reserveChildren(std::size_t count)
{
    // Non-containers are ignored. Reserving never shrinks a block, so a count at or below the
    // current capacity does nothing.
    if (type_ < arrayValue)
        return;
    Children*& block = value_.children_;
    if (count <= (block ? block->capacity : 0))
        return;
    if (isIndexed(type_))
        block = resizeBlock<Value>(block, count);
    else
        block = resizeBlock<Member>(block, count);
}

Value* Value::childAt(std::size_t position)
{
    // Bounds are not checked: position must be below size().
    if (isIndexed(type_))
        return &items<Value>(value_.children_)[position];
    return &items<Member>(value_.children_)[position].value;
}

std::size_t Value::resolveMember(const char* name, std::size_t length)
{
    if (type_ == nullValue)
        makeContainer(objectValue); // the comments stay
    if (!isNamed(type_))
        throwLogicError("in Json::Value::resolveReference(key, end): requires objectValue");
    // Returns an existing member's position; otherwise it appends a null member stamped with the
    // next g_index. A position is returned because appending may move the block.
    if (const Member* found = findMember(value_.children_, name, length))
        return std::size_t(found - items<Member>(value_.children_));
    addMember(value_.children_, name, length, g_index);
    ++g_index;
    return value_.children_->size - 1;
}

Value& Value::resolveReference(const char* name, std::size_t length)
{
    // The reference is taken only after resolveMember has finished, since adding the member may
    // have moved the block.
    const std::size_t position = resolveMember(name, length);
    return items<Member>(value_.children_)[position].value;
}

Value& Value::operator[](const std::string& name)
{
    return resolveReference(name.data(), name.size());
}

Value& Value::operator[](const char* name)
{
    return resolveReference(name, std::strlen(name));
}

const Value* Value::find(const char* name, std::size_t length) const
{
    // Unlike the non-const lookups, this never adds a member. A null value simply has no members.
    if (type_ == nullValue)
        return nullptr;
    if (!isNamed(type_))
        throwLogicError("in Json::Value::find(key, end, found): requires objectValue or nullValue");
    const Member* found = findMember(value_.children_, name, length);
    return found ? &found->value : nullptr;
}

const Value& Value::operator[](const std::string& name) const
{
    const Value* found = find(name.data(), name.size());
    return found ? *found : nullSingleton();
}

const Value& Value::operator[](const char* name) const
{
    const Value* found = find(name, std::strlen(name));
    return found ? *found : nullSingleton();
}

const Value* Value::elements() const
{
    if (!isIndexed(type_) || !value_.children_ || value_.children_->size == 0)
        return nullptr;
    return items<Value>(value_.children_);
}

const Member* Value::membersInStoredOrder() const
{
    // Returns the members directly only when their sort indexes already rise in storage order, so
    // a caller can avoid building a pointer list. Otherwise it returns null, and the caller must
    // use membersInOrder.
    if (!isNamed(type_) || !value_.children_ || value_.children_->size == 0)
        return nullptr;
    const Member* members = items<Member>(value_.children_);
    for (std::uint32_t i = 1; i < value_.children_->size; ++i) {
        if (members[i].key.getSortindex() < members[i - 1].key.getSortindex())
            return nullptr;
    }
    return members;
}

void Value::membersInOrder(bool byName, std::vector<const Member*>& out) const
{
    out.clear();
    if (!isNamed(type_) || !value_.children_)
        return;
    const Member* members = items<Member>(value_.children_);
    const std::uint32_t count = value_.children_->size;
    out.reserve(count);
    // One pass checks whether storage order already matches sort-index order. If it does, the sort
    // is skipped.
    bool sorted = true;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i && members[i].key.getSortindex() < members[i - 1].key.getSortindex())
            sorted = false;
        out.push_back(&members[i]);
    }
    if (byName) {
        // Sorts by name using CZString::operator<, which compares bytes and then length.
        std::sort(out.begin(), out.end(), [](const Member* a, const Member* b) { return a->key < b->key; });
    } else if (!sorted) {
        // Members are stamped from the counter as they are inserted, so they
        // are normally in order already; after the counter was reset between
        // inserts the sort index still decides.
        std::stable_sort(out.begin(), out.end(), [](const Member* a, const Member* b) {
            return a->key.getSortindex() < b->key.getSortindex();
        });
    }
}

Value::Members Value::getMemberNames(bool byName) const
{
    // A null value has no names. Any other non-object raises LogicError.
    if (type_ == nullValue)
        return Members();
    if (!isNamed(type_))
        throwLogicError("in Json::Value::getMemberNames(), value must be objectValue");
    std::vector<const Member*> entries;
    membersInOrder(byName, entries);
    Members members;
    members.reserve(entries.size());
    for (const Member* entry : entries)
        members.emplace_back(entry->key.data(), entry->key.length());
    return members;
}

// ---------------------------------------------------------------------------
// Leaves

bool Value::getString(const char** begin, const char** end) const
{
    if (type_ != stringValue)
        return false;
    // Inline text lies inside the value itself. Heap text starts just after the byte count in its
    // block.
    if (smallLength_ != kHeapString) {
        *begin = smallBytes();
        *end = *begin + smallLength_;
        return true;
    }
    // A string with no text block gives no range, so asString returns an empty string for it.
    if (!value_.string_)
        return false;
    *begin = value_.string_ + sizeof(unsigned);
    *end = *begin + prefixedLength(value_.string_);
    return true;
}

std::string Value::asString() const
{
    const char* begin;
    const char* end;
    if (getString(&begin, &end))
        return std::string(begin, end);
    return std::string();
}

LargestInt Value::asLargestInt() const
{
    switch (type_) {
    case intValue:
        return value_.int_;
    case uintValue:
        return LargestInt(value_.uint_);
    case realValue:
        // The conversion truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
        return LargestInt(value_.real_);
    case booleanValue:
        return value_.bool_ ? 1 : 0;
    default:
        return 0;
    }
}

LargestUInt Value::asLargestUInt() const
{
    switch (type_) {
    case intValue:
        return LargestUInt(value_.int_);
    case uintValue:
        return value_.uint_;
    case realValue:
        return LargestUInt(value_.real_);
    case booleanValue:
        return value_.bool_ ? 1 : 0;
    default:
        return 0;
    }
}

double Value::asDouble() const
{
    switch (type_) {
    case intValue:
        return double(value_.int_);
    case uintValue:
        return double(value_.uint_);
    case realValue:
        return value_.real_;
    case booleanValue:
        return value_.bool_ ? 1.0 : 0.0;
    default:
        return 0.0;
    }
}

bool Value::asBool() const
{
    switch (type_) {
    case booleanValue:
        return value_.bool_;
    case intValue:
        return value_.int_ != 0;
    case uintValue:
        return value_.uint_ != 0;
    case realValue:
        return value_.real_ != 0.0;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Comments

void Value::setComment(const std::string& comment, CommentPlacement placement)
{
    if (placement < 0 || placement >= numberOfCommentPlacement)
        throwLogicError("in Json::Value::setComment(): placement out of range");
    // An empty comment is allowed, and so is any text starting with '/'. A single trailing newline
    // is dropped, so "// x\n" is stored as "// x".
    if (!comment.empty() && comment[0] != '/')
        throwLogicError("in Json::Value::setComment(): Comments must start with /");
    std::size_t length = comment.size();
    if (length > 0 && comment[length - 1] == '\n')
        --length;
    try {
        // The array of per-placement comments is allocated on the first comment and then shared by
        // all placements.
        if (!comments_)
            comments_ = new std::string[numberOfCommentPlacement];
        comments_[placement].assign(comment, 0, length);
    } catch (const std::bad_alloc&) {
        // An allocation failure is reported as RuntimeError, like the other allocation failures in
        // this file.
        throwRuntimeError("in Json::Value::duplicateStringValue(): Failed to allocate string value buffer");
    }
}

// A second comment on the same line as a value joins the first instead of
// replacing it, so that formatting never drops a comment the user wrote.
void Value::appendComment(const std::string& comment, CommentPlacement placement)
{
    // With nothing stored yet, setComment applies its placement check. Otherwise the placement was
    // already checked by an earlier call.
    if (!hasComment(placement)) {
        setComment(comment, placement);
        return;
    }
    if (!comment.empty() && comment[0] != '/')
        throwLogicError("in Json::Value::setComment(): Comments must start with /");
    // In place: a line of many comments must not be copied once per comment.
    std::string& slot = comments_[placement];
    const std::size_t length = !comment.empty() && comment.back() == '\n' ? comment.size() - 1 : comment.size();
    try {
        slot += ' ';
        slot.append(comment, 0, length);
    } catch (const std::bad_alloc&) {
        throwRuntimeError("in Json::Value::duplicateStringValue(): Failed to allocate string value buffer");
    }
}

std::string Value::getComment(CommentPlacement placement) const
{
    // Placements without a comment give an empty string.
    if (hasComment(placement))
        return comments_[placement];
    return std::string();
}

std::string Value::toStyledString(bool byName) const
{
    // byName is passed to the writer, which chooses between insertion order and name order for
    // members.
    StyledWriter writer;
    return writer.write(*this, byName);
}

} // namespace Json
