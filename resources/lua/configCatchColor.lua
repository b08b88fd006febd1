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

-- ---------------------------------------------------------------------------
-- Colour tool: the code formats of the colour picker.
--
-- The picker lists the names in config_names and, to generate, calls
--   exeConfig(format, points, area, similarity, priority)
-- format      one of config_names
-- points      the picked points as text: "x=..,y=..,color=0x..,offset=0x.."
--             entries joined by "},{" (the outermost braces left out)
-- area        table {x = , y = , width = , height = } (numbers)
-- similarity  number, 0 to 100
-- priority    Lua text of the search priority ("screen.PRIORITY_DEFAULT")
-- and shows the two code variants it returns, joined by "@@@@@@", in its
-- left and right pane.  A problem with the input is raised as an error
-- with a message for the user.
--
-- Every format produces code for the phone's screen functions
-- (screen.findColor / screen.findColors) that leaves its result in the
-- global point (a list of at most one point) or points (a list of points),
-- which the picker's code test reads.

config_names = {
  "findColor",
  "findColors",
  "findColor table",
  "findColors table",
}

local function trim(s)
  return (s:gsub("^%s+", ""):gsub("%s+$", ""))
end

local function integerOf(text, what, index)
  local n = math.tointeger(tonumber(trim(text)))
  if not n then
    error(string.format("point %d: the %s %q is not a whole number", index, what, text), 0)
  end
  return n
end

local function colourOf(text, what, index, allowEmpty)
  local t = trim(text)
  if t == "" and allowEmpty then return "0x000000" end
  if not t:match("^0x%x%x%x%x%x%x$") then
    error(string.format("point %d: the %s %q is not written as 0xRRGGBB", index, what, text), 0)
  end
  return t:lower()
end

-- The point list as a Lua list of {x, y, color, offset} (colours as text).
local function parsePoints(text)
  local list = {}
  for body in ("{" .. text .. "},"):gmatch("{(.-)},") do
    local index = #list + 1
    local x, y, color, offset = body:match("^x=([^,]*),y=([^,]*),color=([^,]*),offset=(.*)$")
    if not x then
      error(string.format("point %d cannot be read: %q", index, body), 0)
    end
    list[index] = {
      x = integerOf(x, "x coordinate", index),
      y = integerOf(y, "y coordinate", index),
      color = colourOf(color, "colour", index, false),
      offset = colourOf(offset, "colour cast", index, true),
    }
  end
  if #list == 0 then
    error("no point is selected", 0)
  end
  return list
end

local function integerField(area, key)
  local n = math.tointeger(area[key])
  if not n then
    error(string.format("the area's %s is not a whole number", key), 0)
  end
  return n
end

local function areaOf(area)
  return integerField(area, "x"), integerField(area, "y"),
         integerField(area, "width"), integerField(area, "height")
end

-- "x|y|0xrrggbb" items, with "-0xrrggbb" where a colour cast is set.
local function colourString(points)
  local items = {}
  for i, p in ipairs(points) do
    local item = string.format("%d|%d|%s", p.x, p.y, p.color)
    if p.offset ~= "0x000000" then
      item = item .. "-" .. p.offset
    end
    items[i] = item
  end
  return table.concat(items, ",")
end

-- A colour table in the layout the screen functions read.
local function colourTable(points, indent)
  local lines = { "{" }
  for _, p in ipairs(points) do
    local entry = string.format("%s{pos = Point(%d, %d), color = %s", indent, p.x, p.y, p.color)
    if p.offset ~= "0x000000" then
      entry = entry .. ", offset = " .. p.offset
    end
    lines[#lines + 1] = entry .. "},"
  end
  lines[#lines + 1] = "}"
  return table.concat(lines, "\n")
end

-- One format: the search function (findColor or findColors), the global
-- its result goes to, and the colours as a string or as a table.  The left
-- variant is one statement; the right one names the area and the colours
-- and reports what was found.
local function searchFormat(call, result, asTable)
  local report
  if call == "findColor" then
    report = { "if #point > 0 then", '\tprint("found at " .. point[1].x .. "," .. point[1].y)', "end" }
  else
    report = { "for i, p in ipairs(points) do", '\tprint(i .. ": " .. p.x .. "," .. p.y)', "end" }
  end
  local most = call == "findColors" and ", 99" or ""
  return function(points, x, y, w, h, fuzz, priority)
    local colours
    if asTable then
      colours = colourTable(points, "\t")
    else
      colours = '"' .. colourString(points) .. '"'
    end
    local left = string.format("%s = screen.%s({x = %d, y = %d, width = %d, height = %d}, %s, %d, %s%s)",
      result, call, x, y, w, h, colours, fuzz, priority, most)
    local lines = {
      string.format("local area = Rect(%d, %d, %d, %d)", x, y, w, h),
      "local colours = " .. colours,
      string.format("%s = screen.%s(area, colours, %d, %s%s)", result, call, fuzz, priority, most),
    }
    for _, line in ipairs(report) do lines[#lines + 1] = line end
    return left, table.concat(lines, "\n")
  end
end

local formats = {
  ["findColor"] = searchFormat("findColor", "point", false),
  ["findColors"] = searchFormat("findColors", "points", false),
  ["findColor table"] = searchFormat("findColor", "point", true),
  ["findColors table"] = searchFormat("findColors", "points", true),
}

function exeConfig(format, points, area, similarity, priority)
  local make = formats[format]
  if not make then
    error(string.format("unknown format %q", tostring(format)), 0)
  end
  if type(priority) ~= "string" or not priority:match("^[%w_%.%+]+$") then
    error(string.format("the priority %q is not a sum of screen constants", tostring(priority)), 0)
  end
  local fuzz = math.tointeger(similarity)
  if not fuzz then
    error(string.format("the similarity %s is not a whole number", tostring(similarity)), 0)
  end
  local x, y, w, h = areaOf(area)
  local left, right = make(parsePoints(points), x, y, w, h, fuzz, priority)
  return left .. "@@@@@@" .. right
end
