#include "json/json_value.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "json/json_writer.h"

namespace Json {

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

// A string value is one block: the byte count, the bytes and a zero byte.
char* duplicateAndPrefixStringValue(const char* value, std::size_t length)
{
    if (length >= 2147483643u)
        throwLogicError("in Json::Value::duplicateAndPrefixStringValue(): length too big for prefixing");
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
    unsigned length;
    std::memcpy(&length, block, sizeof(unsigned));
    return length;
}

inline bool isContainer(ValueType type)
{
    return type >= arrayValue;
}

inline bool isIndexed(ValueType type)
{
    return type == arrayValue || type == sequenceValue;
}

inline bool isNamed(ValueType type)
{
    return type == objectValue || type == pairValue;
}

} // namespace

// ---------------------------------------------------------------------------
// CZString

Value::CZString::CZString(ArrayIndex index)
    : sortIndex_(-1)
    , cstr_(nullptr)
    , index_(index)
{
}

Value::CZString::CZString(const char* name, std::size_t length, bool dup, int sortIndex)
    : sortIndex_(sortIndex)
    , cstr_(dup ? duplicateStringValue(name, length) : name)
{
    if (length > kMaxNameLength)
        throwLogicError("in Json::Value::duplicateStringValue(): length too big");
    storage_.policy_ = dup ? duplicate : noDuplication;
    storage_.length_ = static_cast<unsigned>(length);
}

Value::CZString::CZString(const CZString& other)
    : sortIndex_(other.sortIndex_)
    , cstr_(other.cstr_ ? duplicateStringValue(other.cstr_, other.storage_.length_) : nullptr)
{
    if (other.cstr_) {
        storage_.policy_ = duplicate;
        storage_.length_ = other.storage_.length_;
    } else {
        index_ = other.index_;
    }
}

Value::CZString::CZString(CZString&& other) noexcept
    : sortIndex_(other.sortIndex_)
    , cstr_(other.cstr_)
{
    index_ = other.index_;
    if (other.cstr_)
        storage_ = other.storage_;
    other.cstr_ = nullptr;
    other.index_ = 0;
}

Value::CZString::~CZString()
{
    if (cstr_ && storage_.policy_ == duplicate)
        std::free(const_cast<char*>(cstr_));
}

void Value::CZString::swap(CZString& other) noexcept
{
    std::swap(sortIndex_, other.sortIndex_);
    std::swap(cstr_, other.cstr_);
    std::swap(index_, other.index_);
    // storage_ shares the word with index_, swapped above.
}

Value::CZString& Value::CZString::operator=(CZString other) noexcept
{
    swap(other);
    return *this;
}

bool Value::CZString::operator<(const CZString& other) const
{
    if (!cstr_ || !other.cstr_) {
        if (cstr_ != other.cstr_)
            return cstr_ == nullptr; // index keys before names
        return index_ < other.index_;
    }
    const unsigned thisLength = storage_.length_;
    const unsigned otherLength = other.storage_.length_;
    const unsigned minLength = std::min(thisLength, otherLength);
    const int comp = minLength ? std::memcmp(cstr_, other.cstr_, minLength) : 0;
    if (comp != 0)
        return comp < 0;
    return thisLength < otherLength;
}

bool Value::CZString::operator==(const CZString& other) const
{
    if (!cstr_ || !other.cstr_)
        return cstr_ == other.cstr_ && index_ == other.index_;
    const unsigned thisLength = storage_.length_;
    return thisLength == other.storage_.length_
        && (thisLength == 0 || std::memcmp(cstr_, other.cstr_, thisLength) == 0);
}

// ---------------------------------------------------------------------------
// Value: construction and lifetime

const Value& Value::nullSingleton()
{
    static const Value null;
    return null;
}

Value::Value(ValueType type)
    : type_(type)
    , comments_(nullptr)
{
    switch (type) {
    case nullValue:
        value_.int_ = 0;
        break;
    case intValue:
        value_.int_ = 0;
        break;
    case uintValue:
        value_.uint_ = 0;
        break;
    case realValue:
        value_.real_ = 0.0;
        break;
    case stringValue:
        value_.string_ = nullptr;
        break;
    case booleanValue:
        value_.bool_ = false;
        break;
    case arrayValue:
    case objectValue:
    case sequenceValue:
    case pairValue:
        value_.map_ = new ObjectValues();
        break;
    }
}

Value::Value(int value)
    : type_(intValue)
    , comments_(nullptr)
{
    value_.int_ = value;
}

Value::Value(unsigned value)
    : type_(uintValue)
    , comments_(nullptr)
{
    value_.uint_ = value;
}

Value::Value(long long value)
    : type_(intValue)
    , comments_(nullptr)
{
    value_.int_ = value;
}

Value::Value(unsigned long long value)
    : type_(uintValue)
    , comments_(nullptr)
{
    value_.uint_ = value;
}

Value::Value(long value)
    : type_(intValue)
    , comments_(nullptr)
{
    value_.int_ = value;
}

Value::Value(unsigned long value)
    : type_(uintValue)
    , comments_(nullptr)
{
    value_.uint_ = value;
}

Value::Value(double value)
    : type_(realValue)
    , comments_(nullptr)
{
    value_.real_ = value;
}

Value::Value(bool value)
    : type_(booleanValue)
    , comments_(nullptr)
{
    value_.int_ = 0;
    value_.bool_ = value;
}

Value::Value(const char* value)
    : type_(nullValue)
    , comments_(nullptr)
{
    initString(value, std::strlen(value));
}

Value::Value(const std::string& value)
    : type_(nullValue)
    , comments_(nullptr)
{
    initString(value.data(), value.size());
}

void Value::initString(const char* data, std::size_t length)
{
    value_.string_ = duplicateAndPrefixStringValue(data, length);
    type_ = stringValue;
}

Value::Value(const Value& other)
    : type_(nullValue)
    , comments_(nullptr)
{
    value_.int_ = 0;
    switch (other.type_) {
    case nullValue:
    case intValue:
    case uintValue:
    case realValue:
    case booleanValue:
        value_ = other.value_;
        break;
    case stringValue:
        if (other.value_.string_)
            value_.string_ = duplicateAndPrefixStringValue(other.value_.string_ + sizeof(unsigned),
                                                           prefixedLength(other.value_.string_));
        else
            value_.string_ = nullptr;
        break;
    case arrayValue:
    case objectValue:
    case sequenceValue:
    case pairValue:
        value_.map_ = new ObjectValues(*other.value_.map_);
        break;
    }
    type_ = other.type_;
    if (other.comments_) {
        try {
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
    : value_(other.value_)
    , type_(other.type_)
    , comments_(other.comments_)
{
    other.type_ = nullValue;
    other.value_.int_ = 0;
    other.comments_ = nullptr;
}

void Value::releasePayload() noexcept
{
    switch (type_) {
    case stringValue:
        std::free(value_.string_);
        break;
    case arrayValue:
    case objectValue:
    case sequenceValue:
    case pairValue:
        delete value_.map_;
        break;
    default:
        break;
    }
    type_ = nullValue;
    value_.int_ = 0;
}

Value::~Value()
{
    releasePayload();
    delete[] comments_;
}

Value& Value::operator=(Value other)
{
    swap(other);
    return *this;
}

void Value::swapPayload(Value& other) noexcept
{
    std::swap(type_, other.type_);
    std::swap(value_, other.value_);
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
    if (isIndexed(type_)) {
        if (value_.map_->empty())
            return 0;
        return value_.map_->rbegin()->first.index() + 1;
    }
    if (isNamed(type_))
        return ArrayIndex(value_.map_->size());
    return 0;
}

Value& Value::operator[](ArrayIndex index)
{
    if (type_ == nullValue) {
        Value array(arrayValue);
        swapPayload(array); // the comments stay
    }
    if (!isIndexed(type_))
        throwLogicError("in Json::Value::operator[](ArrayIndex): requires arrayValue");
    CZString key(index);
    ObjectValues& map = *value_.map_;
    if (map.empty() || map.rbegin()->first < key)
        return map.emplace_hint(map.end(), std::move(key), Value())->second;
    auto it = map.lower_bound(key);
    if (it != map.end() && it->first == key)
        return it->second;
    return map.emplace_hint(it, std::move(key), Value())->second;
}

Value& Value::operator[](int index)
{
    if (index < 0)
        throwLogicError("in Json::Value::operator[](int index): index cannot be negative");
    return (*this)[ArrayIndex(index)];
}

const Value& Value::operator[](ArrayIndex index) const
{
    if (type_ == nullValue)
        return nullSingleton();
    if (!isIndexed(type_))
        throwLogicError("in Json::Value::operator[](ArrayIndex)const: requires arrayValue");
    auto it = value_.map_->find(CZString(index));
    if (it == value_.map_->end())
        return nullSingleton();
    return it->second;
}

const Value& Value::operator[](int index) const
{
    if (index < 0)
        throwLogicError("in Json::Value::operator[](int index) const: index cannot be negative");
    return (*this)[ArrayIndex(index)];
}

Value& Value::appendElement()
{
    ObjectValues& map = *value_.map_;
    const ArrayIndex index = map.empty() ? 0 : map.rbegin()->first.index() + 1;
    return map.emplace_hint(map.end(), CZString(index), Value())->second;
}

Value& Value::resolveReference(const char* name, std::size_t length)
{
    if (type_ == nullValue) {
        Value object(objectValue);
        swapPayload(object);
    }
    if (!isNamed(type_))
        throwLogicError("in Json::Value::resolveReference(key, end): requires objectValue");
    ObjectValues& map = *value_.map_;
    const CZString probe(name, length, false, -1);
    auto it = map.lower_bound(probe);
    if (it != map.end() && it->first == probe)
        return it->second;
    it = map.emplace_hint(it, CZString(name, length, true, g_index), Value());
    ++g_index;
    return it->second;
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
    if (type_ == nullValue)
        return nullptr;
    if (!isNamed(type_))
        throwLogicError("in Json::Value::find(key, end, found): requires objectValue or nullValue");
    auto it = value_.map_->find(CZString(name, length, false, -1));
    if (it == value_.map_->end())
        return nullptr;
    return &it->second;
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

const Value::ObjectValues* Value::memberMap() const
{
    return isContainer(type_) ? value_.map_ : nullptr;
}

void Value::membersInOrder(bool byName, std::vector<const ObjectValues::value_type*>& out) const
{
    out.clear();
    if (!isContainer(type_))
        return;
    out.reserve(value_.map_->size());
    for (const auto& entry : *value_.map_)
        out.push_back(&entry);
    if (byName || !isNamed(type_))
        return;
    // Insertion order: by sort index alone.  The map hands the entries over
    // by name; objects are small, so an insertion sort is the quick way and
    // keeps equal indexes (which the reader never makes) in name order.
    auto bySortIndex = [](const ObjectValues::value_type* a, const ObjectValues::value_type* b) {
        return a->first.getSortindex() < b->first.getSortindex();
    };
    if (out.size() <= 32) {
        for (std::size_t i = 1; i < out.size(); ++i) {
            const ObjectValues::value_type* entry = out[i];
            std::size_t j = i;
            while (j > 0 && bySortIndex(entry, out[j - 1])) {
                out[j] = out[j - 1];
                --j;
            }
            out[j] = entry;
        }
    } else {
        std::stable_sort(out.begin(), out.end(), bySortIndex);
    }
}

Value::Members Value::getMemberNames(bool byName) const
{
    if (type_ == nullValue)
        return Members();
    if (!isNamed(type_))
        throwLogicError("in Json::Value::getMemberNames(), value must be objectValue");
    std::vector<const ObjectValues::value_type*> entries;
    membersInOrder(byName, entries);
    Members members;
    members.reserve(entries.size());
    for (const auto* entry : entries)
        members.emplace_back(entry->first.data(), entry->first.length());
    return members;
}

// ---------------------------------------------------------------------------
// Leaves

bool Value::getString(const char** begin, const char** end) const
{
    if (type_ != stringValue || !value_.string_)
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
    if (!comment.empty() && comment[0] != '/')
        throwLogicError("in Json::Value::setComment(): Comments must start with /");
    std::size_t length = comment.size();
    if (length > 0 && comment[length - 1] == '\n')
        --length;
    try {
        if (!comments_)
            comments_ = new std::string[numberOfCommentPlacement];
        comments_[placement].assign(comment, 0, length);
    } catch (const std::bad_alloc&) {
        throwRuntimeError("in Json::Value::duplicateStringValue(): Failed to allocate string value buffer");
    }
}

// A second comment on the same line as a value joins the first instead of
// replacing it, so that formatting never drops a comment the user wrote.
void Value::appendComment(const std::string& comment, CommentPlacement placement)
{
    if (!hasComment(placement)) {
        setComment(comment, placement);
        return;
    }
    std::string joined = comments_[placement];
    joined += ' ';
    joined += comment;
    setComment(joined, placement);
}

bool Value::hasComment(CommentPlacement placement) const
{
    return comments_ && placement >= 0 && placement < numberOfCommentPlacement
        && !comments_[placement].empty();
}

std::string Value::getComment(CommentPlacement placement) const
{
    if (hasComment(placement))
        return comments_[placement];
    return std::string();
}

std::string Value::toStyledString(bool byName) const
{
    StyledWriter writer;
    return writer.write(*this, byName);
}

} // namespace Json
