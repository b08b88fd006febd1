-- The computer side of the script debugger.
--
-- The program runs this file in a Lua state of its own for each debug
-- session and calls the methods of the global table `ide` (always as
-- ide:method(...), one at a time, on the debugger's worker thread).  The
-- program's side is reached through the global functions lua_vorn_debug_*.
-- A Lua error raised in any of these calls ends the session: the program
-- says it and calls the script no more.
--
-- A session: startDebug listens on port 8173 of the computer's address on
-- the phone link, has the program send the debug package, accepts the one
-- client of the phone (only from the connected phone's address), hands it
-- the stored breakpoints and lets the script run.  A call that lets the
-- script run (startDebug, run, over, step, out) returns when the script
-- stops at a line (status 2, with the stack), when it ends (status 3) or
-- when the program ends the session; meanwhile it asks the program every
-- few milliseconds whether to stop and for new breakpoints.
--
-- Statuses: 0 started, 1 running, 2 suspended, 3 stopped, 4 failed.
--
-- Why a session could not start or broke goes to the program as one code
-- (lua_vorn_debug_errorHandle), right before the status that ends it: the
-- program says it in the user's language.  The details go to its log.

local socket = require("socket")
local wire = require("vorndebug.wire")

ide = {
  port = 8173,
  acceptTimeout = 60,   -- seconds the phone has to connect once the package is out
  helloTimeout = 10,    -- seconds between the connection and the client's greeting
  poll = 0.05,          -- seconds between two questions to the program
  sendTimeout = 5,      -- seconds one message to the phone may take
  state = "idle",       -- idle, waiting, suspended, running, stopped
  breakpoints = {},     -- file below src -> { [line] = true }
}

local function callback(name, ...)
  local f = _G[name]
  if type(f) == "function" then
    return f(...)
  end
end

local function log(text)
  callback("lua_vorn_debug_printLog", "debugger: " .. tostring(text))
end

-- The codes of lua_vorn_debug_errorHandle.
local problem = {
  noAddress = 1,    -- no address to listen on
  noListener = 2,   -- the port cannot be opened
  noClient = 3,     -- the phone's debugger did not connect in time
  noHello = 4,      -- it connected but did not greet
  unreachable = 5,  -- a message to it could not be sent
  badMessage = 6,   -- it sent bytes that are no message
  closed = 7,       -- its connection closed before the script had ended
}

local function tell(code)
  callback("lua_vorn_debug_errorHandle", code)
end

function ide:report(status)
  if status == 0 then
    self.started = true
  end
  callback("lua_vorn_debug_updateDebugStatus", status)
end

-- Ends the connection to the phone's debugger without a reset: the program
-- shuts its sending side behind what was written and reads out what the
-- phone still sends before it closes it.  A socket closed with unread bytes
-- is reset, and a reset can lose the message written last (the exit).
local function closeGently(chan)
  local sock = chan.sock
  local fd = sock and sock.getfd and sock:getfd()
  if type(fd) == "number" and fd >= 0 and callback("lua_vorn_debug_closeGently", fd) == true then
    -- the program has it now
    sock:setfd(-1)
  end
  chan:close()
end

-- Closes the connection and the listener.
function ide:close()
  if self.chan then
    closeGently(self.chan)
    self.chan = nil
  end
  if self.server then
    self.server:close()
    self.server = nil
  end
end

-- The session is over: closes everything and reports status once.
function ide:finish(status)
  if self.state == "stopped" then
    return
  end
  self:close()
  self.state = "stopped"
  if status and (self.started or status == 4) then
    self:report(status)
  end
end

-- Asks the program whether the session goes on (the program may call
-- stopDebug or breakpoint from inside this call).  True when it is over.
function ide:interrupted()
  if callback("lua_vorn_debug_checkWhenRunning") == true then
    -- the program has already ended the session
    self:close()
    self.state = "stopped"
    return true
  end
  return self.state == "stopped"
end

-- Sends one message to the client; on failure the session ends.
function ide:send(message)
  if not self.chan then
    return false
  end
  local ok, err = self.chan:send(message, self.sendTimeout)
  if not ok then
    log("the phone cannot be reached (" .. tostring(err) .. ")")
    tell(problem.unreachable)
    -- Before the start the program reports the failed start itself.
    self:finish(self.started and 4 or 3)
    return false
  end
  return true
end

local function isLoopback(address)
  return type(address) == "string" and address:match("^127%.%d+%.%d+%.%d+$") ~= nil
end

-- Addresses a client may connect from: the phone's.  Through the emulator
-- bridge the phone link is a loopback connection and the emulator reaches
-- the computer from the computer's own address.
local function allowedPeers(listen, phone)
  local allowed = {}
  if type(phone) == "string" and phone ~= "" then
    allowed[phone] = true
    if isLoopback(phone) then
      allowed[listen] = true
    end
  end
  return allowed
end

function ide:acceptClient(allowed)
  local deadline = socket.gettime() + self.acceptTimeout
  self.server:settimeout(self.poll)
  while socket.gettime() < deadline do
    if self:interrupted() then
      return nil
    end
    local client = self.server:accept()
    if client then
      local peer = client:getpeername()
      if peer == nil then
        -- Reset before its address could be read: the phone's debugger,
        -- which connects once, came and went.  Waiting on would only end
        -- in "did not connect in time", which is not what happened.
        log("a connection was reset as soon as it was made")
        client:close()
        tell(problem.closed)
        return nil
      end
      if allowed[peer] then
        return client
      end
      log("refused a connection from " .. tostring(peer))
      client:close()
    end
  end
  log("the phone did not connect within " .. self.acceptTimeout .. " seconds")
  tell(problem.noClient)
  return nil
end

-- Receives one message while the program may still end the session.
function ide:receive(timeout)
  local deadline = socket.gettime() + timeout
  while true do
    if self:interrupted() then
      return nil, "ended"
    end
    local message, err = self.chan:receive(self.poll)
    if message ~= nil or err ~= "timeout" or socket.gettime() >= deadline then
      return message, err
    end
  end
end

-- address: the computer's address on the phone link; phone: the phone's.
function ide:startDebug(address, phone)
  self:close()
  self.state = "waiting"
  self.started = false
  self.scriptEnded = false
  self.breakpoints = {}
  if type(address) ~= "string" or address == "" then
    log("no address to listen on")
    tell(problem.noAddress)
    self.state = "stopped"
    return false
  end
  local server, err = socket.bind(address, self.port)
  if not server then
    log("cannot listen on " .. address .. ":" .. self.port .. " (" .. tostring(err) .. ")")
    tell(problem.noListener)
    self.state = "stopped"
    return false
  end
  self.server = server
  if callback("lua_vorn_debug_runScript") ~= true then
    self:finish()
    return false
  end
  local client = self:acceptClient(allowedPeers(address, phone))
  -- one client per session: nobody else gets in
  if self.server then
    self.server:close()
    self.server = nil
  end
  if not client then
    self:finish()
    return false
  end
  client:setoption("tcp-nodelay", true)
  self.chan = wire.channel(client)
  local hello, herr = self:receive(self.helloTimeout)
  if type(hello) ~= "table" or hello.c ~= "hello" then
    if herr == "closed" then
      -- It connected and went (a reset reads as a close) before a word.
      log("the phone's debugger closed its connection before it greeted")
      tell(problem.closed)
    elseif herr ~= "ended" then
      log("the phone's debugger did not answer (" .. tostring(herr or "unexpected message") .. ")")
      if hello == nil and herr ~= "timeout" then
        tell(problem.badMessage)
      else
        tell(problem.noHello)
      end
    end
    self:finish()
    return false
  end
  -- The client waits for a command; the breakpoints go first: those set
  -- while it connected, then the stored ones.
  self.state = "suspended"
  for file, lines in pairs(self.breakpoints) do
    for line in pairs(lines) do
      self:send({ c = "setb", f = file, l = line })
    end
  end
  callback("lua_vorn_debug_reSetBreakpoints")
  if self.state ~= "suspended" then
    return false
  end
  self:report(0)
  self:resume("run")
  return true
end

function ide:handle(message)
  if type(message) ~= "table" then
    return
  end
  if message.c == "ended" then
    -- the script's Lua state is closing: the connection goes next
    self.scriptEnded = true
  elseif message.c == "paused" then
    if type(message.stack) ~= "table" then
      log("a stop without a stack")
      message.stack = {}
    end
    self.state = "suspended"
    -- The tool bar turns to "stopped" before the line is marked: a line
    -- shown is a line the step buttons can leave.
    self:report(2)
    callback("lua_vorn_debug_updateStackInfo", message.stack)
  end
end

-- Lets the script go on with cmd and waits until it stops again.
function ide:resume(cmd)
  if self.state ~= "suspended" then
    return
  end
  if not self:send({ c = cmd }) then
    return
  end
  self.state = "running"
  self:report(1)
  while self.state == "running" do
    if self:interrupted() then
      return
    end
    local message, err = self.chan:receive(self.poll)
    self:take(message, err, "before the script ended")
  end
end

-- What one receive brought.  A closed connection once the client has said
-- that the script ended is its end: the script's Lua state, and with it the
-- connection, has gone.  A reset reads as "closed" too: without that word
-- the script may run on without its debugger, so the session fails and the
-- program has the phone stop it.  Anything but a time-out is a broken
-- message.
function ide:take(message, err, when)
  if message ~= nil then
    self:handle(message)
  elseif err == "closed" and self.scriptEnded then
    self:finish(3)
  elseif err == "closed" then
    log("the phone's debugger closed the connection " .. when)
    tell(problem.closed)
    self:finish(4)
  elseif err ~= "timeout" then
    log("the phone sent no valid message (" .. tostring(err) .. ")")
    tell(problem.badMessage)
    self:finish(4)
  end
end

-- Between commands, while the script stands at a line: the program asks
-- now and then whether its connection still stands.  A connection that
-- went (a reset, the phone's network) ends the session: the script may run
-- on without its debugger.
function ide:watch()
  if self.state ~= "suspended" or not self.chan then
    return
  end
  local message, err = self.chan:receive(0)
  self:take(message, err, "while the script stood at a line")
end

function ide:run()
  self:resume("run")
end

function ide:over()
  self:resume("over")
end

function ide:step()
  self:resume("step")
end

function ide:out()
  self:resume("out")
end

function ide:stopDebug()
  if self.state == "stopped" or self.state == "idle" then
    return
  end
  if self.chan then
    self.chan:send({ c = "exit" }, 1)
  end
  self:finish(3)
end

local function cleanFile(file)
  file = file:gsub("\\", "/"):gsub("^%./", ""):gsub("^/+", "")
  return file
end

function ide:breakpoint(file, line, on)
  line = math.tointeger(line)
  if type(file) ~= "string" or file == "" or not line or line < 1 then
    return
  end
  file = cleanFile(file)
  local lines = self.breakpoints[file]
  if not lines then
    lines = {}
    self.breakpoints[file] = lines
  end
  lines[line] = on and true or nil
  if self.state == "suspended" or self.state == "running" then
    self:send({ c = on and "setb" or "delb", f = file, l = line })
  end
end

function ide:DelAllbreakpoints()
  self.breakpoints = {}
  if self.state == "suspended" or self.state == "running" then
    self:send({ c = "delallb" })
  end
end

function ide:serializeValue(value)
  return wire.describe(value)
end
