/*
 * Replacements for string.rep, find, match, gmatch and gsub that give the same results as the
 * interpreter's own, but call ScreenLuaState::checkpoint every kStepsPerCheckpoint matcher steps
 * or compared bytes, and after each doubling pass of rep. A MatchState holds the subject and
 * pattern bounds, the capture slots and a recursion budget. match walks the pattern: it uses goto
 * for steps that need no backtracking and recursion where alternatives must be tried, and the
 * class, balance, expansion and capture helpers call back into it. Callers call prepare once per
 * subject and restart before each start position. After a successful match the captures are pushed
 * on the Lua stack.
 */
#include "capture/boundedstring.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstring>

#include <lua.hpp>

#include "capture/screenluastate.h"

namespace {

constexpr char kEscape = '%';
// Any of these bytes makes noSpecials false, which sends string.find through the matcher instead
// of the plain search.
constexpr const char kSpecials[] = "^$*+?.([%-";
constexpr int kMaxCaptures = 32;  // as the interpreter allows
// Nesting of the matcher's own recursion, as the interpreter bounds it.
constexpr int kMaxMatchDepth = 200;
// Capture length sentinels: an open capture has length -1 and a position capture "()" has -2; a
// closed capture stores its byte length, which is zero or more.
constexpr ptrdiff_t kCaptureUnfinished = -1;
constexpr ptrdiff_t kCapturePosition = -2;
// The largest string these functions make, as the interpreter's.
constexpr size_t kMaxSize = sizeof(size_t) < sizeof(int) ? ~size_t(0) : size_t(INT_MAX);
// Matcher steps (or bytes compared) between two looks at the stop condition.
constexpr unsigned kStepsPerCheckpoint = 1u << 16;

// Bytes above 127 become 128..255 rather than negative values, so they compare correctly and are
// valid arguments to the ctype functions.
inline unsigned char uchar(char c)
{
    return static_cast<unsigned char>(c);
}

// A position argument relative to a string of length len (negative counts
// from the end).
lua_Integer relativePosition(lua_Integer pos, size_t len)
{
    if (pos >= 0)
        return pos;
    // 0u - size_t(pos) is the magnitude of a negative pos, and it cannot overflow even for the
    // smallest integer; with len 5, pos -2 gives 4 and pos -6 gives 0, which findAux raises to 1.
    if (0u - size_t(pos) > len)
        return 0;
    return lua_Integer(len) + pos + 1;
}

struct MatchState
{
    const char* srcInit;
    const char* srcEnd;
    const char* patternEnd;
    lua_State* L;
    // Remaining recursion budget: each entry to match takes one and each normal return gives it
    // back.
    int matchDepth;
    // Count of captures opened so far; only slots below it are meaningful, and prepare leaves the
    // array itself uninitialised.
    unsigned char level;
    // Not cleared by restart, so the work of all start positions in one call counts toward the
    // same checkpoint.
    unsigned steps;
    struct
    {
        const char* init;
        ptrdiff_t len;
    } capture[kMaxCaptures];

    void prepare(lua_State* state, const char* s, size_t ls, const char* p, size_t lp)
    {
        L = state;
        matchDepth = kMaxMatchDepth;
        srcInit = s;
        srcEnd = s + ls;
        patternEnd = p + lp;
        level = 0;
        steps = 0;
    }

    void restart()
    {
        level = 0;
        matchDepth = kMaxMatchDepth;
    }

    void tick()
    {
        if (++steps >= kStepsPerCheckpoint) {
            steps = 0;
            ScreenLuaState::checkpoint(L);
        }
    }
};

const char* match(MatchState* ms, const char* s, const char* p);

// l arrives as the digit character, so '1' maps to slot 0; "%2" needs at least two captures with
// slot 1 closed, and "%0" gives -1, which is reported as index 0.
int checkCapture(MatchState* ms, int l)
{
    l -= '1';
    if (l < 0 || l >= ms->level || ms->capture[l].len == kCaptureUnfinished)
        return luaL_error(ms->L, "invalid capture index %%%d", l + 1);
    return l;
}

// Finds the innermost capture still open by scanning back from the last one; a ')' with nothing
// open raises an error.
int captureToClose(MatchState* ms)
{
    int level = ms->level;
    for (level--; level >= 0; level--) {
        if (ms->capture[level].len == kCaptureUnfinished)
            return level;
    }
    return luaL_error(ms->L, "invalid pattern capture");
}

// Patterns are Lua strings: a zero byte always follows patternEnd, which is
// what the look one character ahead below relies on, as the interpreter does.
const char* classEnd(MatchState* ms, const char* p)
{
    // Returns the position just past one single-character class: a '%' pair, a bracket set, or one
    // plain byte.
    switch (*p++) {
    case kEscape:
        if (p == ms->patternEnd)
            luaL_error(ms->L, "malformed pattern (ends with '%%')");
        return p + 1;
    case '[':
        if (*p == '^')
            p++;
        // The first byte after '[' or '[^' is consumed before any test for ']', so in "[]]" the
        // first ']' is a member of the set; "%]" is skipped as a pair.
        do {
            if (p == ms->patternEnd)
                luaL_error(ms->L, "malformed pattern (missing ']')");
            if (*(p++) == kEscape && p < ms->patternEnd)
                p++;
        } while (*p != ']');
        return p + 1;
    default:
        return p;
    }
}

bool matchClass(int c, int cl)
{
    bool result;
    // A class letter selects a ctype test and an uppercase letter inverts it, so %D matches
    // non-digits; any other byte after '%' matches only itself, so "%." matches a dot.
    switch (std::tolower(cl)) {
    case 'a': result = std::isalpha(c); break;
    case 'c': result = std::iscntrl(c); break;
    case 'd': result = std::isdigit(c); break;
    case 'g': result = std::isgraph(c); break;
    case 'l': result = std::islower(c); break;
    case 'p': result = std::ispunct(c); break;
    case 's': result = std::isspace(c); break;
    case 'u': result = std::isupper(c); break;
    case 'w': result = std::isalnum(c); break;
    case 'x': result = std::isxdigit(c); break;
    case 'z': result = c == 0; break;
    default: return cl == c;
    }
    if (std::isupper(cl))
        result = !result;
    return result;
}

// p points at '[' and ec at the closing ']'; a hit returns sig, so a leading '^' turns every hit
// into a miss and an exhausted set into a match.
bool matchBracketClass(int c, const char* p, const char* ec)
{
    bool sig = true;
    if (*(p + 1) == '^') {
        sig = false;
        p++;
    }
    while (++p < ec) {
        if (*p == kEscape) {
            p++;
            if (matchClass(c, uchar(*p)))
                return sig;
        } else if (*(p + 1) == '-' && p + 2 < ec) {
            p += 2;
            if (uchar(*(p - 2)) <= c && c <= uchar(*p))
                return sig;
        } else if (uchar(*p) == c) {
            return sig;
        }
    }
    return !sig;
}

bool singleMatch(MatchState* ms, const char* s, const char* p, const char* ep)
{
    // Returning false at the end of the subject is what stops every quantifier loop there; ep is
    // just past the class, so ep - 1 is the ']' of a bracket set.
    if (s >= ms->srcEnd)
        return false;
    const int c = uchar(*s);
    switch (*p) {
    case '.': return true;
    case kEscape: return matchClass(c, uchar(*(p + 1)));
    case '[': return matchBracketClass(c, p, ep - 1);
    default: return uchar(*p) == c;
    }
}

// p points at the two delimiter bytes of %bxy; nesting is counted from the opening byte. With %b()
// on "(a(b))c" the depth goes 1, 2, 1, 0 and the result points at 'c'.
const char* matchBalance(MatchState* ms, const char* s, const char* p)
{
    if (p >= ms->patternEnd - 1)
        luaL_error(ms->L, "malformed pattern (missing arguments to '%%b')");
    // The subject is a Lua string too: *s at srcEnd reads its zero byte.
    if (*s != *p)
        return nullptr;
    const int b = *p;
    const int e = *(p + 1);
    int open = 1;
    while (++s < ms->srcEnd) {
        ms->tick();
        if (*s == e) {
            if (--open == 0)
                return s + 1;
        } else if (*s == b) {
            open++;
        }
    }
    return nullptr;
}

// Greedy: first counts the longest run of the class from s, then tries the rest of the pattern
// from the longest run down to the empty one.
const char* maxExpand(MatchState* ms, const char* s, const char* p, const char* ep)
{
    ptrdiff_t i = 0;
    while (singleMatch(ms, s + i, p, ep)) {
        ms->tick();
        i++;
    }
    while (i >= 0) {
        const char* result = match(ms, s + i, ep + 1);
        if (result)
            return result;
        i--;
    }
    return nullptr;
}

// Lazy: tries the rest of the pattern first, and extends the run by one byte only when that fails
// and the next byte still fits the class.
const char* minExpand(MatchState* ms, const char* s, const char* p, const char* ep)
{
    for (;;) {
        const char* result = match(ms, s, ep + 1);
        if (result)
            return result;
        if (!singleMatch(ms, s, p, ep))
            return nullptr;
        s++;
    }
}

// Opens a new slot and matches the rest; on failure the level drops back so that the next
// alternative reuses the slot.
const char* startCapture(MatchState* ms, const char* s, const char* p, ptrdiff_t what)
{
    const int level = ms->level;
    if (level >= kMaxCaptures)
        luaL_error(ms->L, "too many captures");
    ms->capture[level].init = s;
    ms->capture[level].len = what;
    ms->level = static_cast<unsigned char>(level + 1);
    const char* result = match(ms, s, p);
    if (!result)
        ms->level--;
    return result;
}

// Closes the innermost open capture at s; if the rest fails it is marked open again, so
// backtracking sees the same state as before.
const char* endCapture(MatchState* ms, const char* s, const char* p)
{
    const int l = captureToClose(ms);
    ms->capture[l].len = s - ms->capture[l].init;
    const char* result = match(ms, s, p);
    if (!result)
        ms->capture[l].len = kCaptureUnfinished;
    return result;
}

const char* matchCapture(MatchState* ms, const char* s, int l)
{
    l = checkCapture(ms, l);
    // A position capture's length -2 becomes a huge size here, so the length check fails and a
    // back-reference to "()" never matches.
    const size_t len = size_t(ms->capture[l].len);
    if (size_t(ms->srcEnd - s) >= len && std::memcmp(ms->capture[l].init, s, len) == 0)
        return s + len;
    return nullptr;
}

// Returns the end of the match of pattern p at s, or nullptr; for a plain sequence the loop steps
// forward with goto so that recursion depth is spent only on alternatives.
const char* match(MatchState* ms, const char* s, const char* p)
{
    if (ms->matchDepth-- == 0)
        luaL_error(ms->L, "pattern too complex");
init:
    ms->tick();
    if (p != ms->patternEnd) {
        switch (*p) {
        case '(':
            if (*(p + 1) == ')')
                s = startCapture(ms, s, p + 2, kCapturePosition);
            else
                s = startCapture(ms, s, p + 1, kCaptureUnfinished);
            break;
        case ')':
            s = endCapture(ms, s, p + 1);
            break;
        case '$':
            // '$' anchors only as the pattern's last byte; anywhere else it is matched literally.
            if (p + 1 != ms->patternEnd)
                goto plain;
            s = s == ms->srcEnd ? s : nullptr;
            break;
        case kEscape:
            switch (*(p + 1)) {
            case 'b':
                s = matchBalance(ms, s, p + 2);
                if (s) {
                    // Skips '%', 'b' and the two delimiters.
                    p += 4;
                    goto init;
                }
                break;
            case 'f': {
                p += 2;
                if (*p != '[')
                    luaL_error(ms->L, "missing '[' after '%%f' in pattern");
                const char* ep = classEnd(ms, p);
                // At the subject start the previous byte counts as zero. The frontier matches
                // empty where the previous byte is outside the set and the current one inside, so
                // %f[%w] matches before the 'a' at the start of "ab".
                const char previous = s == ms->srcInit ? '\0' : *(s - 1);
                if (!matchBracketClass(uchar(previous), p, ep - 1) && matchBracketClass(uchar(*s), p, ep - 1)) {
                    p = ep;
                    goto init;
                }
                s = nullptr;
                break;
            }
            case '0': case '1': case '2': case '3': case '4':
            case '5': case '6': case '7': case '8': case '9':
                s = matchCapture(ms, s, uchar(*(p + 1)));
                if (s) {
                    p += 2;
                    goto init;
                }
                break;
            default:
                goto plain;
            }
            break;
        default:
        plain: {
            const char* ep = classEnd(ms, p);
            if (!singleMatch(ms, s, p, ep)) {
                // A class that may occur zero times ('*', '?', '-') and fails here matches empty:
                // the class and its quantifier are skipped.
                if (*ep == '*' || *ep == '?' || *ep == '-') {
                    p = ep + 1;
                    goto init;
                }
                s = nullptr;
            } else {
                switch (*ep) {
                case '?': {
                    // '?' first tries the rest with this byte consumed, then without it.
                    const char* result = match(ms, s + 1, ep + 1);
                    if (result) {
                        s = result;
                    } else {
                        p = ep + 1;
                        goto init;
                    }
                    break;
                }
                case '+':
                    // The first occurrence of '+' is already matched, so expansion starts one byte
                    // further on.
                    s = maxExpand(ms, s + 1, p, ep);
                    break;
                case '*':
                    s = maxExpand(ms, s, p, ep);
                    break;
                case '-':
                    s = minExpand(ms, s, p, ep);
                    break;
                default:
                    // A single class with no quantifier advances both subject and pattern without
                    // recursing.
                    s++;
                    p = ep;
                    goto init;
                }
            }
            break;
        }
        }
    }
    ms->matchDepth++;
    return s;
}

void pushOneCapture(MatchState* ms, int i, const char* s, const char* e)
{
    if (i >= ms->level) {
        if (i == 0)
            lua_pushlstring(ms->L, s, size_t(e - s));
        else
            luaL_error(ms->L, "invalid capture index %%%d", i + 1);
        return;
    }
    const ptrdiff_t l = ms->capture[i].len;
    if (l == kCaptureUnfinished)
        luaL_error(ms->L, "unfinished capture");
    if (l == kCapturePosition)
        lua_pushinteger(ms->L, (ms->capture[i].init - ms->srcInit) + 1);
    else
        lua_pushlstring(ms->L, ms->capture[i].init, size_t(l));
}

int pushCaptures(MatchState* ms, const char* s, const char* e)
{
    // A pattern without captures yields the whole match as one value; find passes s as nullptr,
    // because it returns positions instead, and then gets no extra values.
    const int levels = (ms->level == 0 && s) ? 1 : ms->level;
    luaL_checkstack(ms->L, levels, "too many captures");
    for (int i = 0; i < levels; i++)
        pushOneCapture(ms, i, s, e);
    return levels;
}

// True when the pattern has none of the special characters (zero bytes
// included: the pattern is read piece by piece between them).
bool noSpecials(const char* p, size_t l)
{
    // strpbrk and strlen stop at zero bytes, so the loop checks each zero-separated piece in turn:
    // for "a\0b" with l 3 it checks "a", moves upto to 2, checks "b", and stops when upto reaches
    // 4.
    size_t upto = 0;
    do {
        if (std::strpbrk(p + upto, kSpecials))
            return false;
        upto += std::strlen(p + upto) + 1;
    } while (upto <= l);
    return true;
}

// The first occurrence of s2 in s1, the work counted against the stop
// condition (a repetitive text can make the comparisons quadratic).
const char* findPlain(lua_State* L, const char* s1, size_t l1, const char* s2, size_t l2)
{
    if (l2 == 0)
        return s1;
    if (l2 > l1)
        return nullptr;
    size_t work = 0;
    // l1 becomes the count of possible start positions: with l1 10 and l2 3 the starts are 0..7,
    // and each needs its remaining 2 bytes compared.
    l2--;
    l1 = l1 - l2;
    const char* init;
    while (l1 > 0 && (init = static_cast<const char*>(std::memchr(s1, *s2, l1))) != nullptr) {
        init++;
        // Work counts the bytes memchr skipped plus the bytes memcmp may compare, so a text that
        // repeats the first byte still reaches checkpoints.
        work += l2 + size_t(init - s1);
        if (work >= kStepsPerCheckpoint) {
            work = 0;
            ScreenLuaState::checkpoint(L);
        }
        if (std::memcmp(init, s2 + 1, l2) == 0)
            return init - 1;
        // The search resumes just after the matched first byte, shrinking the window by the
        // distance advanced.
        l1 -= size_t(init - s1);
        s1 = init;
    }
    return nullptr;
}

int findAux(lua_State* L, bool find)
{
    size_t ls = 0, lp = 0;
    const char* s = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checklstring(L, 2, &lp);
    lua_Integer init = relativePosition(luaL_optinteger(L, 3, 1), ls);
    // A start below 1 is clamped to 1. A start past ls + 1 gives nil, while ls + 1 itself is
    // allowed so that an empty match at the end can be found: with ls 5, init 6 is searched and 7
    // is not.
    if (init < 1) {
        init = 1;
    } else if (init > lua_Integer(ls) + 1) {
        lua_pushnil(L);
        return 1;
    }
    // A true fourth argument, or a pattern free of special bytes, selects the plain search.
    if (find && (lua_toboolean(L, 4) || noSpecials(p, lp))) {
        const char* s2 = findPlain(L, s + init - 1, ls - size_t(init) + 1, p, lp);
        if (s2) {
            lua_pushinteger(L, (s2 - s) + 1);
            lua_pushinteger(L, lua_Integer(size_t(s2 - s) + lp));
            return 2;
        }
    } else {
        MatchState ms;
        const char* s1 = s + init - 1;
        // A leading '^' is stripped from the pattern and limits the loop below to a single start
        // position.
        const bool anchor = *p == '^';
        if (anchor) {
            p++;
            lp--;
        }
        ms.prepare(L, s, ls, p, lp);
        do {
            ms.restart();
            const char* e = match(&ms, s1, p);
            if (e) {
                if (find) {
                    lua_pushinteger(L, (s1 - s) + 1);
                    // e - s is the 1-based position of the last matched byte, so an empty match
                    // gives an end one less than its start.
                    lua_pushinteger(L, e - s);
                    return pushCaptures(&ms, nullptr, nullptr) + 2;
                }
                return pushCaptures(&ms, s1, e);
            }
        } while (s1++ < ms.srcEnd && !anchor);
    }
    lua_pushnil(L);
    return 1;
}

int strFind(lua_State* L)
{
    return findAux(L, true);
}

int strMatch(lua_State* L)
{
    return findAux(L, false);
}

// Lives in the iterator's userdata upvalue; lastMatch rejects an empty match at the place where
// the previous match ended.
struct GMatchState
{
    const char* src;
    const char* p;
    const char* lastMatch;
    MatchState ms;
};

int gmatchNext(lua_State* L)
{
    // Upvalues: the subject, the pattern (kept from collection) and the state.
    auto* gm = static_cast<GMatchState*>(lua_touserdata(L, lua_upvalueindex(3)));
    // The size check rejects any other userdata put in the upvalue slot.
    if (!gm || lua_rawlen(L, lua_upvalueindex(3)) != sizeof(GMatchState))
        return luaL_error(L, "invalid iterator state");
    // Errors and checkpoints go to the state that is calling the iterator now.
    gm->ms.L = L;
    for (const char* src = gm->src; src <= gm->ms.srcEnd; src++) {
        gm->ms.restart();
        const char* e = match(&gm->ms, src, gm->p);
        // With "a*" on "baa" this yields "" at 0, skips the empty match at 0 again, yields "aa"
        // from 1, then rejects the empty match at 3 and ends.
        if (e && e != gm->lastMatch) {
            gm->src = gm->lastMatch = e;
            return pushCaptures(&gm->ms, src, e);
        }
    }
    return 0;
}

int strGmatch(lua_State* L)
{
    size_t ls = 0, lp = 0;
    const char* s = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checklstring(L, 2, &lp);
    // Trimming to two values makes the subject and pattern upvalues 1 and 2, with the new userdata
    // as 3.
    lua_settop(L, 2);
    auto* gm = static_cast<GMatchState*>(lua_newuserdata(L, sizeof(GMatchState)));
    gm->ms.prepare(L, s, ls, p, lp);
    gm->src = s;
    gm->p = p;
    gm->lastMatch = nullptr;
    lua_pushcclosure(L, &gmatchNext, 3);
    return 1;
}

// Copies replacement argument 3 into the result: "%0" adds the whole match, "%1".."%9" add
// captures, "%%" adds one '%', and any other byte after '%' is an error.
void addString(MatchState* ms, luaL_Buffer* b, const char* s, const char* e)
{
    lua_State* L = ms->L;
    size_t l = 0;
    const char* replacement = lua_tolstring(L, 3, &l);
    for (size_t i = 0; i < l; i++) {
        if (replacement[i] != kEscape) {
            luaL_addchar(b, replacement[i]);
            continue;
        }
        i++;  // the escape; a string ends in a zero byte, so i == l reads that
        if (!std::isdigit(uchar(replacement[i]))) {
            if (replacement[i] != kEscape)
                luaL_error(L, "invalid use of '%c' in replacement string", kEscape);
            luaL_addchar(b, replacement[i]);
        } else if (replacement[i] == '0') {
            luaL_addlstring(b, s, size_t(e - s));
        } else {
            pushOneCapture(ms, replacement[i] - '1', s, e);
            // luaL_tolstring turns a position capture's integer into text; the value it was made
            // from is then removed.
            luaL_tolstring(L, -1, nullptr);
            lua_remove(L, -2);
            luaL_addvalue(b);
        }
    }
}

// A function gets all captures as arguments, and a table is indexed by the first capture or the
// whole match; a false or nil result keeps the matched text, and any non-string other than a
// number raises an error.
void addValue(MatchState* ms, luaL_Buffer* b, const char* s, const char* e, int replacementType)
{
    lua_State* L = ms->L;
    switch (replacementType) {
    case LUA_TFUNCTION: {
        lua_pushvalue(L, 3);
        const int n = pushCaptures(ms, s, e);
        lua_call(L, n, 1);
        break;
    }
    case LUA_TTABLE:
        pushOneCapture(ms, 0, s, e);
        lua_gettable(L, 3);
        break;
    default:
        addString(ms, b, s, e);
        return;
    }
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        lua_pushlstring(L, s, size_t(e - s));
    } else if (!lua_isstring(L, -1)) {
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    }
    luaL_addvalue(b);
}

int strGsub(lua_State* L)
{
    size_t srcl = 0, lp = 0;
    const char* src = luaL_checklstring(L, 1, &srcl);
    const char* p = luaL_checklstring(L, 2, &lp);
    const char* lastMatch = nullptr;
    const int replacementType = lua_type(L, 3);
    // The default limit, srcl + 1, is one more than the subject length, enough for a replacement
    // at every start position including the end.
    const lua_Integer maxReplacements = luaL_optinteger(L, 4, lua_Integer(srcl) + 1);
    const bool anchor = *p == '^';
    lua_Integer n = 0;
    luaL_argcheck(L,
                  replacementType == LUA_TNUMBER || replacementType == LUA_TSTRING
                      || replacementType == LUA_TFUNCTION || replacementType == LUA_TTABLE,
                  3, "string/function/table expected");
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    if (anchor) {
        p++;
        lp--;
    }
    MatchState ms;
    ms.prepare(L, src, srcl, p, lp);
    while (n < maxReplacements) {
        ms.restart();
        const char* e = match(&ms, src, p);
        // The same rule as gmatch: an empty match right where the last match ended is not replaced
        // again.
        if (e && e != lastMatch) {
            n++;
            addValue(&ms, &b, src, e, replacementType);
            src = lastMatch = e;
        } else if (src < ms.srcEnd) {
            // No match here, so one byte is copied and the next position is tried.
            luaL_addchar(&b, *src++);
        } else {
            break;
        }
        if (anchor)
            break;
    }
    // Whatever follows the last position tried is appended unchanged.
    luaL_addlstring(&b, src, size_t(ms.srcEnd - src));
    luaL_pushresult(&b);
    lua_pushinteger(L, n);
    return 2;
}

// n copies of s with sep between them.  An empty result is made at once,
// whatever n; any other is filled by doubling what is already there.
int strRep(lua_State* L)
{
    size_t l = 0, lsep = 0;
    const char* s = luaL_checklstring(L, 1, &l);
    const lua_Integer n = luaL_checkinteger(L, 2);
    const char* sep = luaL_optlstring(L, 3, "", &lsep);
    // Zero or negative counts, and empty string plus empty separator, return "" before any size
    // arithmetic.
    if (n <= 0 || l + lsep == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    // The first test catches l + lsep wrapping around; the second keeps n units within kMaxSize,
    // which bounds total, since total never exceeds n * (l + lsep).
    if (l + lsep < l || l + lsep > kMaxSize / size_t(n))
        return luaL_error(L, "resulting string too large");
    const size_t total = size_t(n) * l + size_t(n - 1) * lsep;
    luaL_Buffer b;
    char* p = luaL_buffinitsize(L, &b, total);
    std::memcpy(p, s, l);
    if (n > 1) {
        // After the first copy: n - 1 units of separator and string.
        char* units = p + l;
        const size_t unit = lsep + l;
        const size_t all = size_t(n - 1) * unit;
        std::memcpy(units, sep, lsep);
        std::memcpy(units + lsep, s, l);
        size_t filled = unit;
        // Each pass copies the filled prefix after itself, so the filled length doubles. For "ab"
        // with sep "," and n 4, the unit ",ab" fills 3 of 9 bytes, then 6, then 9, giving
        // "ab,ab,ab,ab" with total 11.
        while (filled < all) {
            const size_t chunk = std::min(filled, all - filled);
            std::memcpy(units + filled, units, chunk);
            filled += chunk;
            ScreenLuaState::checkpoint(L);
        }
    }
    luaL_pushresultsize(&b, total);
    return 1;
}

} // namespace

// Overwrites only the five entries in the global string table and leaves its other functions in
// place; if that global is not a table, this raises an error.
void openBoundedStringFunctions(lua_State* L)
{
    static const luaL_Reg functions[] = {{"rep", &strRep},     {"find", &strFind}, {"match", &strMatch},
                                         {"gmatch", &strGmatch}, {"gsub", &strGsub}, {nullptr, nullptr}};
    if (lua_getglobal(L, LUA_STRLIBNAME) != LUA_TTABLE)
        luaL_error(L, "the string library is not open");
    luaL_setfuncs(L, functions, 0);
    lua_pop(L, 1);
}
