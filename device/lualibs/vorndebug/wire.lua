-- Messages between the computer side of the debugger (lualibs/debug.lua) and
-- the client on the phone (vorndebug/mobdebug.lua).
--
-- A message is one Lua value, as a rule a table, written as text and sent in
-- a frame: the length in decimal digits, a line feed, then that many bytes.
-- Decoding only ever builds data; nothing received is loaded or run as code.
--
-- Value grammar (one letter tells the kind):
--   n                  nil
--   T  F               true, false
--   i<digits>;         integer
--   d<number>;         float ("inf", "-inf" and "nan" included)
--   s<len>:<bytes>     string
--   o<len>:<bytes>     a value that cannot travel (function, userdata,
--                      thread, a cut-off table): only its display text
--   t<len>:<label><count>;<key><value>...
--                      table with its display text and count entries
-- A decoded table remembers its display text (tostring gives it back); a
-- decoded "o" value is an empty table that stands for the text; a nil that
-- arrives as the value of a table entry becomes such a stand-in for "nil".

local M = {}

-- Limits on what a peer may send (decoder side).
M.MAX_FRAME = 16 * 1024 * 1024  -- bytes of one message
M.MAX_DEPTH = 64                -- nesting of tables
M.MAX_ITEMS = 500000            -- values in one message

-- Limits on what a value turns into (encoder side); callers may pass others.
M.DEFAULT_LIMITS = {
  depth = 8,        -- tables below this depth travel as their text only
  entries = 500,    -- entries of one table; the rest is summed up
  string = 4096,    -- bytes of one string; longer ones are cut
  items = 20000,    -- values of one message; later tables travel as text
  bytes = 2 * 1024 * 1024,  -- size of one message; beyond it strings are
                            -- cut short and tables travel as text
}

-- Strings of a message that has outgrown its size are cut to this.
local SHORT = 32

-- Put into a table to send an entry whose value is nil.
M.NIL = setmetatable({}, { __tostring = function() return "nil" end })

local labels = setmetatable({}, { __mode = "k" })
local LABELLED = { __tostring = function(t) return labels[t] or "table" end }
local OPAQUE = { __tostring = function(t) return labels[t] or "?" end }

local function stand_in(text)
  local t = setmetatable({}, OPAQUE)
  labels[t] = text
  return t
end

-- True for a value that stands for a value that could not travel.
function M.isOpaque(v)
  return type(v) == "table" and rawequal(getmetatable(v), OPAQUE)
end

-- ---------------------------------------------------------------------------
-- Encoding

local function safe_tostring(v)
  local ok, text = pcall(tostring, v)
  if ok and type(text) == "string" then
    return text
  end
  return type(v)
end

local function float_text(v)
  if v ~= v then
    return "nan"
  elseif v == math.huge then
    return "inf"
  elseif v == -math.huge then
    return "-inf"
  end
  return string.format("%.17g", v)
end

-- Cuts a string at a character boundary of UTF-8 text.
local function cut(s, limit)
  local n = limit
  while n > 0 do
    local b = s:byte(n + 1)
    if not b or b < 0x80 or b >= 0xC0 then
      break
    end
    n = n - 1
  end
  return s:sub(1, n) .. string.format("...(%d bytes)", #s)
end

local encode_value

local function over(ctx)
  return ctx.bytes >= ctx.limits.bytes
end

-- Appends a text value; a text longer than the limit of strings (or, once
-- the message is full, than SHORT) is cut.
local function put_text(ctx, out, tag, text)
  local limit = over(ctx) and SHORT or ctx.limits.string
  if #text > limit then
    text = cut(text, limit)
  end
  ctx.bytes = ctx.bytes + #text + 12
  out[#out + 1] = tag .. #text .. ":" .. text
end

local function put(ctx, out, piece)
  ctx.bytes = ctx.bytes + #piece
  out[#out + 1] = piece
end

local function encode_table(t, out, ctx, depth)
  local label = safe_tostring(t)
  if ctx.path[t] then
    put_text(ctx, out, "o", label .. " (contains itself)")
    return
  end
  if depth >= ctx.limits.depth or ctx.items >= ctx.limits.items or over(ctx) then
    put_text(ctx, out, "o", label .. " {...}")
    return
  end
  ctx.path[t] = true
  put_text(ctx, out, "t", label)
  local countAt = #out + 1
  out[countAt] = ""
  local count, skipped = 0, 0
  local k, v = next(t)
  while k ~= nil do
    if count >= ctx.limits.entries then
      skipped = skipped + 1
    else
      count = count + 1
      if type(k) == "table" then
        -- keys stay short: a table key travels as its text
        put_text(ctx, out, "o", safe_tostring(k))
      else
        encode_value(k, out, ctx, depth + 1)
      end
      encode_value(v, out, ctx, depth + 1)
    end
    k, v = next(t, k)
  end
  if skipped > 0 then
    count = count + 1
    put_text(ctx, out, "s", "...")
    put_text(ctx, out, "o", string.format("(%d more entries)", skipped))
  end
  out[countAt] = count .. ";"
  ctx.path[t] = nil
end

encode_value = function(v, out, ctx, depth)
  ctx.items = ctx.items + 1
  local kind = type(v)
  if v == nil or rawequal(v, M.NIL) then
    put(ctx, out, "n")
  elseif kind == "boolean" then
    put(ctx, out, v and "T" or "F")
  elseif kind == "number" then
    if math.type(v) == "integer" then
      put(ctx, out, "i" .. string.format("%d", v) .. ";")
    else
      put(ctx, out, "d" .. float_text(v) .. ";")
    end
  elseif kind == "string" then
    put_text(ctx, out, "s", v)
  elseif kind == "table" and not M.isOpaque(v) then
    encode_table(v, out, ctx, depth)
  else
    put_text(ctx, out, "o", safe_tostring(v))
  end
end

-- Text of a value; limits (optional) is a table like DEFAULT_LIMITS.
function M.encode(value, limits)
  local l = {}
  for key, default in pairs(M.DEFAULT_LIMITS) do
    l[key] = (limits and math.tointeger(limits[key])) or default
  end
  local out = {}
  encode_value(value, out, { limits = l, path = {}, items = 0, bytes = 0 }, 0)
  return table.concat(out)
end

-- ---------------------------------------------------------------------------
-- Decoding

local function fail(pos, what)
  error({ wire = string.format("%s at byte %d", what, pos) }, 0)
end

local decode_value

local function read_count(s, pos, stop)
  local digits = s:match("^(%d+)", pos)
  if not digits or #digits > 10 then
    fail(pos, "bad length")
  end
  local after = pos + #digits
  if s:sub(after, after) ~= stop then
    fail(after, "expected '" .. stop .. "'")
  end
  return tonumber(digits), after + 1
end

local function read_text(s, pos)
  local len, start = read_count(s, pos, ":")
  local stop = start + len - 1
  if stop > #s then
    fail(pos, "text runs past the end")
  end
  return s:sub(start, stop), stop + 1
end

local function read_number(s, pos)
  local stop = s:find(";", pos, true)
  if not stop or stop - pos > 40 then
    fail(pos, "bad number")
  end
  return s:sub(pos, stop - 1), stop + 1
end

local function decode_table(s, pos, ctx, depth)
  if depth >= M.MAX_DEPTH then
    fail(pos, "tables nested too deep")
  end
  local label, count
  label, pos = read_text(s, pos)
  count, pos = read_count(s, pos, ";")
  -- every entry takes at least two bytes
  if count * 2 > #s - pos + 1 then
    fail(pos, "more entries than bytes")
  end
  local t = setmetatable({}, LABELLED)
  labels[t] = label
  for _ = 1, count do
    local k, v
    k, pos = decode_value(s, pos, ctx, depth + 1)
    if k == nil or k ~= k then
      fail(pos, "a table key is nil or not a number")
    end
    v, pos = decode_value(s, pos, ctx, depth + 1)
    if v == nil then
      v = stand_in("nil")
    end
    rawset(t, k, v)
  end
  return t, pos
end

decode_value = function(s, pos, ctx, depth)
  ctx.items = ctx.items + 1
  if ctx.items > M.MAX_ITEMS then
    fail(pos, "too many values")
  end
  local tag = s:sub(pos, pos)
  pos = pos + 1
  if tag == "n" then
    return nil, pos
  elseif tag == "T" then
    return true, pos
  elseif tag == "F" then
    return false, pos
  elseif tag == "i" then
    local text
    text, pos = read_number(s, pos)
    local v = text:match("^%-?%d+$") and math.tointeger(tonumber(text))
    if not v then
      fail(pos, "bad integer")
    end
    return v, pos
  elseif tag == "d" then
    local text
    text, pos = read_number(s, pos)
    local v
    if text == "inf" then
      v = math.huge
    elseif text == "-inf" then
      v = -math.huge
    elseif text == "nan" then
      v = 0 / 0
    elseif text:match("^[-+]?[%d.]+[eE]?[-+]?%d*$") then
      v = tonumber(text)
    end
    if type(v) ~= "number" then
      fail(pos, "bad number")
    end
    return v + 0.0, pos
  elseif tag == "s" then
    return read_text(s, pos)
  elseif tag == "o" then
    local text
    text, pos = read_text(s, pos)
    return stand_in(text), pos
  elseif tag == "t" then
    return decode_table(s, pos, ctx, depth)
  end
  fail(pos - 1, "unknown kind")
end

-- The value of a text made by encode; nil and the reason when the text is
-- no such value (or has bytes after it).
function M.decode(s)
  if type(s) ~= "string" then
    return nil, "not a text"
  end
  if #s > M.MAX_FRAME then
    return nil, "message too large"
  end
  local ok, value, pos = pcall(decode_value, s, 1, { items = 0 }, 0)
  if not ok then
    if type(value) == "table" and value.wire then
      return nil, value.wire
    end
    return nil, tostring(value)
  end
  if pos ~= #s + 1 then
    return nil, string.format("unexpected bytes at byte %d", pos)
  end
  return value
end

-- ---------------------------------------------------------------------------
-- Display text of a value, as the debugger shows it.

local function quote(s)
  return '"' .. s:gsub('[%c"\\]', function(c)
    if c == "\n" then
      return "\\n"
    elseif c == "\r" then
      return "\\r"
    elseif c == "\t" then
      return "\\t"
    elseif c == '"' or c == "\\" then
      return "\\" .. c
    end
    return string.format("\\%03d", c:byte())
  end) .. '"'
end

function M.describe(v)
  local kind = type(v)
  if kind == "string" then
    return quote(v)
  elseif kind == "number" then
    if math.type(v) == "integer" then
      return string.format("%d", v)
    end
    return float_text(v)
  elseif kind == "table" and labels[v] then
    return labels[v]
  end
  return safe_tostring(v)
end

-- ---------------------------------------------------------------------------
-- Frames over a LuaSocket TCP connection.

local Channel = {}
Channel.__index = Channel

-- clock: a function giving seconds (default: LuaSocket's gettime).
function M.channel(sock, clock)
  return setmetatable({
    sock = sock,
    clock = clock or require("socket").gettime,
    head = "",
    need = nil,
    parts = nil,
    have = 0,
  }, Channel)
end

-- Sends one value; true, or nil and the reason ("closed", "timeout", ...).
-- timeout: seconds for the whole message (default 10).
function Channel:send(value, timeout, limits)
  local body = M.encode(value, limits)
  local frame = #body .. "\n" .. body
  local deadline = self.clock() + (timeout or 10)
  local i = 1
  while i <= #frame do
    self.sock:settimeout(math.max(0, deadline - self.clock()))
    local last, err, partial = self.sock:send(frame, i)
    if last then
      i = last + 1
    else
      i = (partial or i - 1) + 1
      if err ~= "timeout" or self.clock() >= deadline then
        return nil, err
      end
    end
  end
  return true
end

-- Receives one value.  timeout: seconds to wait (nil: no limit, 0: only
-- what has arrived).  Returns the value, or nil and "timeout" (nothing
-- complete yet; what did arrive is kept), "closed", or the reason why the
-- peer's bytes are no message (the channel is then of no further use).
function Channel:receive(timeout)
  local deadline = timeout and (self.clock() + timeout)
  local function wait()
    if not deadline then
      return nil
    end
    return math.max(0, deadline - self.clock())
  end
  while true do
    if not self.need then
      self.sock:settimeout(wait())
      local byte, err = self.sock:receive(1)
      if not byte then
        return nil, err
      end
      if byte == "\n" and self.head ~= "" then
        local n = tonumber(self.head)
        self.head = ""
        if n > M.MAX_FRAME then
          return nil, "message too large"
        end
        self.need, self.parts, self.have = n, {}, 0
      elseif byte:match("^%d$") and #self.head < 9 then
        self.head = self.head .. byte
      else
        return nil, "bad frame"
      end
    elseif self.have < self.need then
      self.sock:settimeout(wait())
      local data, err, partial = self.sock:receive(self.need - self.have)
      data = data or partial
      if data and #data > 0 then
        self.parts[#self.parts + 1] = data
        self.have = self.have + #data
      end
      if self.have < self.need and err then
        return nil, err
      end
    else
      local body = table.concat(self.parts)
      self.need, self.parts, self.have = nil, nil, 0
      local value, err = M.decode(body)
      if err then
        return nil, "bad message: " .. err
      end
      return value
    end
  end
end

-- Ends the connection.  linger: seconds the end may wait so that what was
-- sent last reaches the peer: the sending side is shut behind it, and what
-- the peer still sends is read and dropped until it closes too, or the
-- time is up.  A socket closed while bytes of the peer lie unread in it is
-- reset instead, and a reset can throw away the last message on its way.
-- Without linger the socket closes at once.
function Channel:close(linger)
  local sock = self.sock
  if not sock then
    return
  end
  self.sock = nil
  if linger and linger > 0 then
    sock:shutdown("send")
    local deadline = self.clock() + linger
    while true do
      local left = deadline - self.clock()
      if left <= 0 then
        break
      end
      sock:settimeout(left)
      local data, err = sock:receive(4096)
      if not data and err ~= "timeout" then
        break  -- the peer closed (or the connection went)
      end
    end
  end
  sock:close()
end

return M
