-- configCatchColor.lua: scripts of the program that users may adapt.
--
-- Code formatter: the editor re-indents a Lua text line by line.  For each
-- trimmed, non-blank line it calls
--   isdecindent(line) -> dec, back   dec: levels this line stands below the
--                                    current level; back: levels the lines
--                                    after it drop
--   isincindent(line) -> inc         levels the lines after it rise
-- in that order, and indents the line with (level - dec) tabs; the level
-- then becomes level + inc - back (never below 0).
--
-- A line opens one level however many blocks and brackets it leaves open
-- ("foo(function()" opens one), and closes the levels it ends with closers
-- at its start ("end)", "else", "}, {").  Lines inside a long string are not
-- indented, so the string keeps its text.

local blockOpeners = { ["function"] = true, ["do"] = true, ["then"] = true, ["repeat"] = true }
local blockClosers = { ["end"] = true, ["until"] = true }

-- State carried from line to line.  groups: one entry per open level, the
-- number of blocks and brackets that level holds.  long: the long bracket
-- (string or comment) a line starts in.
local state = { groups = {}, long = nil }

local function copyState(s)
  local groups = {}
  for i = 1, #s.groups do groups[i] = s.groups[i] end
  return { groups = groups, long = s.long }
end

-- Scans one line from the given state.  Returns the new state, the level the
-- line itself stands at, and whether the line starts inside a long string.
local function scan(line, from)
  local s = copyState(from)
  local groups = s.groups
  local before = #groups
  local lowest = before
  local leading = true   -- only closers met so far on this line
  local joinTop = false  -- further openers on this line add to the top level
  local inString = s.long ~= nil and s.long.kind == "string"

  local function open()
    if joinTop and #groups > 0 then
      groups[#groups] = groups[#groups] + 1
    else
      groups[#groups + 1] = 1
      joinTop = true
    end
  end

  local function close()
    local n = #groups
    if n == 0 then return end
    if leading and n - 1 < lowest then lowest = n - 1 end
    if groups[n] == 1 then
      groups[n] = nil
      joinTop = false
    else
      groups[n] = groups[n] - 1
      joinTop = true
    end
  end

  local i, n = 1, #line
  if s.long then
    local _, e = line:find("]" .. string.rep("=", s.long.level) .. "]", 1, true)
    if not e then return s, lowest, inString end
    i = e + 1
    s.long = nil
    leading = false
  end

  while i <= n do
    local c = line:sub(i, i)
    if c == "-" and line:sub(i + 1, i + 1) == "-" then
      local eq = line:match("^%[(=*)%[", i + 2)
      if not eq then break end -- a line comment ends the code
      local _, e = line:find("]" .. eq .. "]", i + 4 + #eq, true)
      if not e then
        s.long = { kind = "comment", level = #eq }
        break
      end
      i = e + 1
    elseif c == "[" and line:match("^%[=*%[", i) then
      local eq = line:match("^%[(=*)%[", i)
      leading = false
      local _, e = line:find("]" .. eq .. "]", i + 2 + #eq, true)
      if not e then
        s.long = { kind = "string", level = #eq }
        break
      end
      i = e + 1
    elseif c == '"' or c == "'" then
      leading = false
      local j = i + 1
      while j <= n do
        local d = line:sub(j, j)
        if d == "\\" then
          j = j + 2
        elseif d == c then
          break
        else
          j = j + 1
        end
      end
      i = j + 1
    elseif c == "(" or c == "{" or c == "[" then
      leading = false
      open()
      i = i + 1
    elseif c == ")" or c == "}" or c == "]" then
      close()
      i = i + 1
    elseif c:match("[%a_]") then
      local word = line:match("^[%w_]+", i)
      if blockOpeners[word] then
        leading = false
        open()
      elseif blockClosers[word] then
        close()
      elseif word == "else" then
        close()
        leading = false
        open()
      elseif word == "elseif" then
        close()
        leading = false
      else
        leading = false
      end
      i = i + #word
    elseif c:match("%d") then
      leading = false
      i = i + #line:match("^[%w_%.]+", i)
    elseif c:match("%s") or c == "," or c == ";" then
      i = i + 1
    else
      leading = false
      i = i + 1
    end
  end
  return s, lowest, inString
end

-- The numbers of one line, computed by isdecindent and reused by the
-- isincindent call on the same line that follows it.
local last = nil

local function analyse(line)
  local before = #state.groups
  local after, lowest, inString = scan(line, state)
  local final = #after.groups
  local base = math.min(lowest, final)
  local dec = before - lowest
  if inString then dec = before end
  return { line = line, dec = dec, back = before - base, inc = final - base, state = after }
end

function isdecindent(line)
  last = analyse(line)
  state = last.state
  return last.dec, last.back
end

function isincindent(line)
  if last and last.line == line then
    local inc = last.inc
    last = nil
    return inc
  end
  -- Called alone: answer from the current state without moving it.
  local saved = state
  local result = analyse(line)
  state = saved
  return result.inc
end
