#pragma once
// A Lua chunk for the screen-test state that defines walk(full): every C
// function the code can reach from where walk is called, called with odd
// arguments.  It walks the globals, the metatables of every type, the
// registry (when it is reachable), what the libraries make (iterators,
// wrappers, values with metatables of their own), the upvalues of every
// function, and the functions of every frame, of this thread and of every
// coroutine it finds;
// it calls each C function it found with single odd values, and when full
// (or for a function reached only through the frames) with pairs and
// triples of them and of a few plainer ones too.  After every value it puts back what a call may have
// changed (type metatables, default files, the collector, the mock mode,
// the locale).  walk returns "<C functions called> <of them reached only
// through the frames>".
//
// The caller runs it in a folder of its own (os.remove, io.open and the
// like act on names among the odd values) with the standard input at its
// end (io.read, dofile() and the like read it).  Shell commands, os.tmpname
// (files in /tmp), debug.debug (the terminal), print (its output; the
// tostring it calls is called) and os.exit (the end of the walk) are left
// out.

namespace LuaReach {

constexpr const char kWalker[] = R"lua(
local next, type, pcall, ipairs = next, type, pcall, ipairs
local getinfo, getupvalue = debug.getinfo, debug.getupvalue
local dgetmetatable, dsetmetatable = debug.getmetatable, debug.setmetatable
local collectgarbage, sort, format, resume = collectgarbage, table.sort, string.format, coroutine.resume
local setmode, settransform = screen.setMockMode, screen.setMockTransform
local stdin, ioout, ioin, iotype, setlocale = io.stdin, io.output, io.input, io.type, os.setlocale
local stringMeta = dgetmetatable('')
local sink = io.tmpfile()
local skip = {}
for _, f in ipairs{os.execute, io.popen, os.tmpname, debug.debug, print, os.exit} do skip[f] = true end
local walking = false
-- A coroutine among the odd values, resumed after every call: what a call
-- did to its stack shows at once.
local suspended

local function reachable()
  local seen, found, queue = {}, {}, {}
  local function add(v, path, frame)
    local t = type(v)
    if (t ~= 'table' and t ~= 'function' and t ~= 'userdata' and t ~= 'thread') or seen[v] then return end
    seen[v] = path
    queue[#queue + 1] = v
    if t == 'function' and not skip[v] and getinfo(v, 'S').what == 'C' then
      found[#found + 1] = {f = v, path = path, frame = frame}
    end
  end
  local function frames(thread, path)
    for level = 0, 10000 do
      local ok, info
      if thread then ok, info = pcall(getinfo, thread, level, 'f') else ok, info = true, getinfo(level + 1, 'f') end
      if not ok or not info then break end
      add(info.func, path .. ' frame ' .. level, true)
    end
  end
  local i = 1
  local function follow()
    while i <= #queue do
      local v = queue[i]
      local path = seen[v]
      i = i + 1
      if type(v) == 'table' then
        for k, x in next, v do
          add(k, path .. '[key]')
          add(x, path .. '.' .. (type(k) == 'string' and k or type(k)))
        end
      elseif type(v) == 'function' then
        for n = 1, 255 do
          local ok, name, x = pcall(getupvalue, v, n)
          if not ok or not name then break end
          add(x, path .. '^' .. name)
        end
      elseif type(v) == 'thread' then
        frames(v, path)
      end
      add(dgetmetatable(v), path .. '<metatable>')
    end
  end
  add(_G, '_G')
  for _, v in ipairs{'', 0, true, print, coroutine.create(print), io.stdout, vornImage} do
    add(dgetmetatable(v), type(v) .. ' metatable')
  end
  -- What the libraries make: their iterators and wrappers are C functions
  -- too, and their values have metatables of their own.
  local made = {
    string.gmatch('ab', '.'), coroutine.wrap(function() end), io.lines(), io.tmpfile():lines(), (ipairs({})),
    (utf8.codes('a')), Point(0, 0), Size(0, 0), Rect(0, 0, 1, 1), screen.findColors(Rect(0, 0, 100, 100), '0|0|0xffffff'),
  }
  for n, v in ipairs(made) do add(v, 'made ' .. n) end
  local ok, registry = pcall(debug.getregistry)
  if ok then add(registry, 'registry') end
  follow()
  -- What only the frames lead to is found last, so that it counts as such.
  frames(nil, 'this thread')
  follow()
  sort(found, function(a, b) return a.path < b.path end)
  return found
end

local function oddValues()
  local closed = io.tmpfile()
  closed:close()
  suspended = coroutine.create(function(...) while true do coroutine.yield(...) end end)
  resume(suspended, 1, 2, 3)
  local dead = coroutine.create(function() end)
  resume(dead)
  local failed = coroutine.create(function() error({}) end)
  resume(failed)
  local values = {
    nil, false, true, 0, 1, 2, -1, 2^31, -2^31, 2^53, math.maxinteger, math.mininteger, 0.5, -0.0,
    math.huge, -math.huge, 0/0, '', 'x', '>S', '>f', '%', '%s%d%n', '*t', 'n', 'a', 'L', 'r+', 'w',
    string.rep('\255', 300), {}, setmetatable({}, {__index = function() return 1 end}),
    function(...) return ... end, rawlen, io.stdin, closed, io.tmpfile(),
    suspended, dead, failed, coroutine.running(), vornImage, Point(1, 2), Rect(0, 0, 4, 4),
  }
  local few = {nil, 0, 1, 2, -1, 2^53, 0/0, 'x', '>f', {}}
  local fewer = {nil, 1, 'x', '>f', {}}
  return values, 44, few, 10, fewer, 5
end

local function restore()
  collectgarbage('restart')
  collectgarbage('setpause', 200)
  collectgarbage('setstepmul', 200)
  for _, v in ipairs{0, true, print, coroutine.create(print), vornImage} do dsetmetatable(v, nil) end
  dsetmetatable(nil, nil)
  dsetmetatable('', stringMeta)
  if iotype(sink) ~= 'file' then sink = io.tmpfile() end
  ioout(sink)
  ioin(stdin)
  setmode(0)
  settransform(nil)
  setlocale('C')
end

-- Called through here, the function finds a Lua frame below its own whose
-- slots it may try to change, one of them a table under construction.
local function call(f, ...)
  local results = {f(...)}
  return results
end

local function try(f, ...)
  pcall(call, f, ...)
  resume(suspended)
end

function walk(full)
  if walking then return '0 0' end
  walking = true
  local values, nv, few, nf, fewer, nfr = oddValues()
  local called, onlyFramed = 0, 0
  for _, entry in ipairs(reachable()) do
    local f = entry.f
    local all = full or entry.frame
    restore()
    try(f)
    for i = 1, nv do
      local a = values[i]
      try(f, a)
      if all then
        for j = 1, nf do
          try(f, a, few[j])
          try(f, few[j], a)
          for k = 1, nfr do try(f, a, few[j], fewer[k]) end
        end
      end
      restore()
    end
    called = called + 1
    if entry.frame then onlyFramed = onlyFramed + 1 end
  end
  walking = false
  return format('%d %d', called, onlyFramed)
end
)lua";

} // namespace LuaReach
