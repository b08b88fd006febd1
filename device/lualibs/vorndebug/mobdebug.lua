-- The phone side of the script debugger, the module vorndebug.mobdebug.
--
-- The debug package's start script calls start(host, port) and then
-- requires the project's entry script.  start connects back to the
-- computer, greets it, takes the breakpoints and waits for the first
-- command; from then on a line hook stops the script at breakpoints and
-- after steps, sends the stack with the variables of every frame and waits
-- for the computer's next command.  While the script runs, breakpoint
-- changes and a stop are read from the connection every tenth of a second.
--
-- The end of the script is told: when the script's Lua state closes (the
-- script returned or failed) or the script calls os.exit, the client sends
-- "ended" before its connection goes.  A connection that closes without it
-- broke (a reset reads as a close), and the computer then has the phone stop
-- the script.  Code the script leaves behind to run later (callbacks of the
-- phone app) stays under the debugger until the state closes.
--
-- Files are named by their path below the package's script folder
-- (main.lua, game/run.lua); lines count from 1.

local M = {}

-- The package's script folder, with a trailing "/" (or empty): this file
-- lies in its folder "vorndebug".
local root = ""
do
  local source = debug.getinfo(1, "S").source
  if source:sub(1, 1) == "@" then
    root = source:sub(2):gsub("\\", "/"):match("^(.-)vorndebug/mobdebug%.lua$") or ""
  end
end

-- The socket libraries packed beside this file serve when the phone has
-- none of its own.
package.path = package.path .. ";" .. root .. "vorndebug/socket/?.lua;" .. root .. "vorndebug/?.lua"

local socket = require("socket")
local wire = require("vorndebug.wire")

local gettime = socket.gettime
local sethook, getinfo, getlocal, getupvalue = debug.sethook, debug.getinfo, debug.getlocal, debug.getupvalue

local POLL_INTERVAL = 0.1

local chan            -- the channel to the computer while a session is up
local active = false
local breaks = {}     -- line -> { [file] = true }
local mode = "run"    -- run, step, over, out
local baseDepth = 0   -- stack depth where over and out started
local lastPoll = 0
local hook

-- ---------------------------------------------------------------------------
-- Files

local files = {}  -- source -> file below the script folder, or false

local function isInternal(path)
  return path == "vorndebug.lua" or path:sub(1, 10) == "vorndebug/"
end

local function clean(path)
  return (path:gsub("\\", "/"):gsub("^%./", ""))
end

-- The project file a chunk comes from, or false for other code.
local function projectFile(source)
  local known = files[source]
  if known ~= nil then
    return known
  end
  local file = false
  if source:sub(1, 1) == "@" then
    local path = source:sub(2):gsub("\\", "/")
    if root ~= "" and path:sub(1, #root) == root then
      file = path:sub(#root + 1)
    elseif path:sub(1, 1) ~= "/" and not path:match("^%a:") then
      file = clean(path)
    end
  elseif #source < 256 and not source:find("[\r\n]") and source:match("%.lua$") then
    -- a chunk loaded from memory under its file's name
    file = clean(source)
  end
  if file and isInternal(file) then
    file = false
  end
  files[source] = file
  return file
end

-- Whether a chunk is the debugger's own (the start script or this folder).
local function internalSource(source)
  if source:sub(1, 1) ~= "@" then
    return false
  end
  local path = source:sub(2):gsub("\\", "/")
  if root ~= "" and path:sub(1, #root) == root then
    path = path:sub(#root + 1)
  end
  return isInternal(clean(path))
end

-- How a frame's file is shown: the project path, or the chunk's own name.
local function displayFile(info)
  local file = projectFile(info.source)
  if file then
    return file
  end
  if info.source:sub(1, 1) == "@" then
    return info.source:sub(2)
  end
  return info.short_src
end

-- ---------------------------------------------------------------------------
-- Breakpoints and commands

local function setBreak(file, line, on)
  line = math.tointeger(line)
  if type(file) ~= "string" or not line then
    return
  end
  file = clean(file)
  local set = breaks[line]
  if on then
    if not set then
      set = {}
      breaks[line] = set
    end
    set[file] = true
  elseif set then
    set[file] = nil
    if next(set) == nil then
      breaks[line] = nil
    end
  end
end

-- Seconds the end of the connection may wait for the computer, so that the
-- last message (the script's end) reaches it.
local CLOSE_LINGER = 1

local function detach()
  active = false
  sethook()
  if chan then
    chan:close(CLOSE_LINGER)
    chan = nil
  end
end

-- The user stopped debugging: the script ends here.  The error is a value
-- with a text of its own, so that it reads as one line, not as a fault of
-- the script with a traceback; the program knows the line the phone makes
-- of it ("error:debugging stopped") and shows it as the stop it is.
local STOPPED = setmetatable({}, { __tostring = function() return "debugging stopped" end })

local function stopScript()
  detach()
  error(STOPPED, 0)
end

-- Acts on a breakpoint change; true when the message was one.
local function applyBreakpoints(message)
  local c = message.c
  if c == "setb" or c == "delb" then
    setBreak(message.f, message.l, c == "setb")
  elseif c == "delallb" then
    breaks = {}
  else
    return false
  end
  return true
end

-- While the script runs: takes what has arrived, without waiting.
local function pollCommands()
  while chan do
    local message, err = chan:receive(0)
    if message == nil then
      if err ~= "timeout" then
        -- the computer has gone: the script runs on without the debugger
        detach()
      end
      return
    end
    if type(message) == "table" and not applyBreakpoints(message) and message.c == "exit" then
      stopScript()
    end
  end
end

-- While the script is stopped: waits for the command that lets it go on.
local function waitCommands(depth)
  while chan do
    local message = chan:receive(nil)
    if message == nil then
      detach()
      return
    end
    if type(message) == "table" and not applyBreakpoints(message) then
      local c = message.c
      if c == "run" or c == "step" or c == "over" or c == "out" then
        mode = c
        baseDepth = depth
        return
      elseif c == "exit" then
        stopScript()
      end
    end
  end
end

-- ---------------------------------------------------------------------------
-- The stack

local function frameText(info)
  local file = displayFile(info)
  if info.what == "main" then
    return string.format("main chunk at line %d (defined in %s)", info.currentline, file)
  end
  local name
  if info.name then
    name = (info.namewhat ~= "" and info.namewhat or "function") .. " '" .. info.name .. "'"
  else
    name = "function <anonymous>"
  end
  return string.format("%s at line %d (defined at %s:%d)", name, info.currentline, file, info.linedefined)
end

-- Frames of the running code, innermost first, each with its variables.
local function collectStack()
  local level = 1
  while true do
    local info = getinfo(level, "f")
    if not info then
      return {}
    end
    if info.func == hook then
      break
    end
    level = level + 1
  end
  local stack = {}
  for lvl = level + 1, math.huge do
    local info = getinfo(lvl, "nSlf")
    if not info then
      break
    end
    if info.what ~= "C" and not internalSource(info.source) then
      local values = {}
      for i = 1, math.huge do
        local name, value = getlocal(lvl, i)
        if not name then
          break
        end
        if name:sub(1, 1) ~= "(" then
          values[name] = value == nil and wire.NIL or value
        end
      end
      for i = 1, math.huge do
        local name, value = getupvalue(info.func, i)
        if not name then
          break
        end
        if name ~= "_ENV" and values[name] == nil then
          values[name] = value == nil and wire.NIL or value
        end
      end
      stack[#stack + 1] = { func = frameText(info), values = values }
    end
  end
  return stack
end

local function depth()
  local n = 3
  while getinfo(n, "l") do
    n = n + 1
  end
  return n
end

local function pause(file, line, at)
  sethook()
  local ok = chan and chan:send({ c = "paused", f = file, l = line, stack = collectStack() }, 30)
  if not ok then
    detach()
    return
  end
  waitCommands(at)
  lastPoll = gettime()
  if active then
    sethook(hook, "l")
  end
end

hook = function(_, line)
  if not active then
    return
  end
  local now = gettime()
  if now - lastPoll >= POLL_INTERVAL then
    lastPoll = now
    pollCommands()
    if not active then
      return
    end
  end
  local set = breaks[line]
  if mode == "run" and not set then
    return
  end
  local file = projectFile(getinfo(2, "S").source)
  if not file then
    return
  end
  if set and set[file] then
    pause(file, line, depth())
  elseif mode == "step" then
    pause(file, line, depth())
  elseif mode == "over" or mode == "out" then
    local d = depth()
    if d < baseDepth or (mode == "over" and d == baseDepth) then
      pause(file, line, d)
    end
  end
end

-- New coroutines are debugged too.
do
  local create = coroutine.create
  coroutine.create = function(f)
    local co = create(f)
    if active then
      sethook(co, hook, "l")
    end
    return co
  end
  coroutine.wrap = function(f)
    local co = coroutine.create(f)
    return function(...)
      local results = table.pack(coroutine.resume(co, ...))
      if not results[1] then
        error(results[2], 0)
      end
      return table.unpack(results, 2, results.n)
    end
  end
end

-- ---------------------------------------------------------------------------
-- The script's end

local function tellEnded()
  if chan then
    pcall(chan.send, chan, { c = "ended" }, 1)
    detach()
  end
end

do
  local exit = os.exit
  os.exit = function(...)
    tellEnded()
    return exit(...)
  end
end

-- ---------------------------------------------------------------------------

-- Connects to the computer's debugger and waits for its first command.
-- False when the computer cannot be reached: the script then runs without
-- the debugger.
function M.start(host, port)
  if active then
    return true
  end
  local conn = socket.tcp()
  conn:settimeout(10)
  local ok, err = conn:connect(host, port)
  if not ok then
    conn:close()
    print(string.format("debugger: cannot reach the computer at %s:%s (%s)", tostring(host), tostring(port), tostring(err)))
    return false
  end
  conn:setoption("tcp-nodelay", true)
  chan = wire.channel(conn)
  -- Finalized as the state closes, before the connection made above (the
  -- state finalizes in the reverse order of creation): it tells the end.
  -- Kept in the module table, which lives as long as the state.
  M.ender = setmetatable({}, { __gc = tellEnded })
  if not chan:send({ c = "hello", version = 1 }) then
    detach()
    return false
  end
  active = true
  breaks = {}
  waitCommands(0)
  if active then
    lastPoll = gettime()
    sethook(hook, "l")
  end
  return active
end

return M
