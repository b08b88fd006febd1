#pragma once
// Test helpers over Json::Value trees, plain C++ so that the fuzz target can
// use them too.

#include <string>

#include "json/json_value.h"

namespace JsonTree {

// A compact text of a tree: null, true, false, i:<n>, u:<n>, r:<%.17g>,
// s:"<bytes>" (non-printable bytes as \xNN), [a,b], {name=value,...} in
// insertion order, <a,b> for a sequence, (name=value) for a bare member.
// With comments, each value is followed by #b(...), #s(...), #a(...) for the
// comments it holds.
std::string dump(const Json::Value& value, bool withComments = false);

// Same tree up to the number kinds (1 written back reads as an int whether
// it was an int or a real), with the same comments in the same order up to
// the white space inside them (the writer re-indents comment lines) and the
// value that holds them.  On a difference, where tells what differs.
bool same(const Json::Value& a, const Json::Value& b, std::string* where = nullptr);

} // namespace JsonTree
