/*
 * Turns a Json::Value tree into a flat text and compares two trees for the JSON tests. dump walks
 * the tree recursively, tagging each scalar with its kind, bracketing arrays, sequences, objects
 * and pairs differently and, on request, appending each value's comments tagged by placement. same
 * first compares the trees' structure, names and values through sameAt, letting an int, uint or
 * real of equal value match, then compares every comment with blanks, tabs and newlines removed,
 * in document order, so a comment may move to another value and still match. When a difference is
 * found, the optional where receives its path and kind.
 */
#include "tests/json/jsontree.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace JsonTree {

namespace {

// Printable ASCII is copied as is except backslash and quote, which would read as the dump's own
// delimiters; every other byte becomes \xHH, so a UTF-8 'é' appears as its two bytes escaped.
void appendBytes(std::string& out, const std::string& bytes)
{
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"') {
            out += char(c);
        } else {
            char buffer[8];
            std::snprintf(buffer, sizeof(buffer), "\\x%02X", c);
            out += buffer;
        }
    }
}

void appendComments(std::string& out, const Json::Value& value)
{
    // Indexed by placement number: before, same-line and after, the same three placements
    // collectComments reads.
    static const char* const tags[] = {"#b(", "#s(", "#a("};
    for (int placement = 0; placement < Json::numberOfCommentPlacement; ++placement) {
        const auto p = Json::CommentPlacement(placement);
        if (value.hasComment(p)) {
            out += tags[placement];
            appendBytes(out, value.getComment(p));
            out += ')';
        }
    }
}

void dumpInto(std::string& out, const Json::Value& value, bool withComments)
{
    // Room for "r:" and a %.17g double, at most about 24 characters.
    char buffer[40];
    switch (value.type()) {
    case Json::nullValue:
        out += "null";
        break;
    case Json::intValue:
        // Signed and unsigned integers keep separate tags, so an int 5 and a uint 5 dump
        // differently even where same treats them as equal.
        out += "i:" + std::to_string(value.asLargestInt());
        break;
    case Json::uintValue:
        out += "u:" + std::to_string(value.asLargestUInt());
        break;
    case Json::realValue:
        // Seventeen significant digits tell any two distinct doubles apart, e.g. 0.1 prints as
        // 0.10000000000000001.
        std::snprintf(buffer, sizeof(buffer), "r:%.17g", value.asDouble());
        out += buffer;
        break;
    case Json::stringValue:
        out += "s:\"";
        appendBytes(out, value.asString());
        out += '"';
        break;
    case Json::booleanValue:
        out += value.asBool() ? "true" : "false";
        break;
    case Json::arrayValue:
    case Json::sequenceValue: {
        // Sequences and pairs are written with their own brackets, < > and ( ), so they cannot be
        // mistaken for arrays and objects in a dump.
        out += value.type() == Json::arrayValue ? '[' : '<';
        for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
            if (i)
                out += ',';
            dumpInto(out, value[i], withComments);
        }
        out += value.type() == Json::arrayValue ? ']' : '>';
        break;
    }
    case Json::objectValue:
    case Json::pairValue: {
        out += value.type() == Json::objectValue ? '{' : '(';
        bool first = true;
        // Members are written in the order getMemberNames(false) gives, the same call sameAt
        // compares with.
        for (const std::string& name : value.getMemberNames(false)) {
            if (!first)
                out += ',';
            first = false;
            appendBytes(out, name);
            out += '=';
            dumpInto(out, value[name], withComments);
        }
        out += value.type() == Json::objectValue ? '}' : ')';
        break;
    }
    }
    // A value's comments follow its own text, so a container's comments come after all its
    // children's.
    if (withComments)
        appendComments(out, value);
}

bool isNumber(Json::ValueType type)
{
    return type == Json::intValue || type == Json::uintValue || type == Json::realValue;
}

bool sameNumber(const Json::Value& a, const Json::Value& b)
{
    // With no real involved, two integers are equal when their signs match and their magnitudes as
    // unsigned values match; the sign test comes first so a negative int and a uint never reach
    // the unsigned comparison.
    if (a.type() != Json::realValue && b.type() != Json::realValue) {
        const bool aNegative = a.type() == Json::intValue && a.asLargestInt() < 0;
        const bool bNegative = b.type() == Json::intValue && b.asLargestInt() < 0;
        return aNegative == bNegative && a.asLargestUInt() == b.asLargestUInt();
    }
    const double x = a.asDouble();
    const double y = b.asDouble();
    // A NaN matches only another NaN.
    if (std::isnan(x) || std::isnan(y))
        return std::isnan(x) == std::isnan(y);
    if (x != y)
        return false;
    // An integer that became a real must have been exactly that real.
    if (a.type() != Json::realValue)
        return double(a.asLargestInt()) == y || double(a.asLargestUInt()) == y;
    if (b.type() != Json::realValue)
        return double(b.asLargestInt()) == x || double(b.asLargestUInt()) == x;
    return true;
}

std::string squeezed(const std::string& comment)
{
    std::string out;
    for (char c : comment) {
        // Only blanks, tabs and newlines are removed, so "// a\n" and "//a" compare equal while
        // any other change to a comment does not.
        if (c != ' ' && c != '\t' && c != '\n')
            out += c;
    }
    return out;
}

// Every comment of a tree in document order: a value's before-comment, its
// children's comments, then its same-line and after comments.
void collectComments(const Json::Value& value, std::string& out)
{
    out += squeezed(value.getComment(Json::placeBefore));
    // Relies on the container kinds coming after the scalar kinds in ValueType, so only arrays,
    // sequences, objects and pairs recurse.
    if (value.type() >= Json::arrayValue) {
        if (value.type() == Json::arrayValue || value.type() == Json::sequenceValue) {
            for (Json::ArrayIndex i = 0; i < value.size(); ++i)
                collectComments(value[i], out);
        } else {
            for (const std::string& name : value.getMemberNames(false))
                collectComments(value[name], out);
        }
    }
    out += squeezed(value.getComment(Json::placeSameLine));
    out += squeezed(value.getComment(Json::placeAfter));
}

// Path grows by "/index" or "/name" per level; on the first difference found the search stops and
// where, when given, holds that path and what differed.
bool sameAt(const Json::Value& a, const Json::Value& b, std::string path, std::string* where)
{
    // Writes the reason and returns false, so each check reads as "equal || differ(...)".
    auto differ = [&](const char* what) {
        if (where)
            *where = path + ": " + what;
        return false;
    };
    // Numbers are checked before kinds so an int and a real of the same value count as equal
    // rather than as a kind mismatch.
    if (isNumber(a.type()) && isNumber(b.type()))
        return sameNumber(a, b) || differ("number");
    if (a.type() != b.type())
        return differ("kind");
    switch (a.type()) {
    case Json::stringValue:
        return a.asString() == b.asString() || differ("string");
    case Json::booleanValue:
        return a.asBool() == b.asBool() || differ("bool");
    case Json::arrayValue:
    case Json::sequenceValue:
        if (a.size() != b.size())
            return differ("size");
        for (Json::ArrayIndex i = 0; i < a.size(); ++i) {
            if (!sameAt(a[i], b[i], path + "/" + std::to_string(i), where))
                return false;
        }
        return true;
    case Json::objectValue:
    case Json::pairValue: {
        const auto names = a.getMemberNames(false);
        // Comparing the whole name lists requires the same names in the same order before any
        // member is compared.
        if (names != b.getMemberNames(false))
            return differ("member names or order");
        for (const std::string& name : names) {
            if (!sameAt(a[name], b[name], path + "/" + name, where))
                return false;
        }
        return true;
    }
    default:
        // Nulls need no more than equal kinds.
        return true;
    }
}

} // namespace

std::string dump(const Json::Value& value, bool withComments)
{
    std::string out;
    dumpInto(out, value, withComments);
    return out;
}

bool same(const Json::Value& a, const Json::Value& b, std::string* where)
{
    // The structure is compared first; comments are collected and compared only when the trees
    // already match.
    if (!sameAt(a, b, std::string(), where))
        return false;
    std::string commentsA, commentsB;
    collectComments(a, commentsA);
    collectComments(b, commentsB);
    // The same comments in the same order; which value holds a comment may
    // move (a comment on a bare member's line goes to its value).
    if (commentsA != commentsB) {
        if (where)
            *where = "comments: " + commentsA + " / " + commentsB;
        return false;
    }
    return true;
}

} // namespace JsonTree
