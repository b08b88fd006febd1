-- ruvo.utils: helpers shared by the ruvo components.  A layout is a tree of
-- plain tables in the form of the project's ui/*.json files:
--   { view = "div", style = { ... }, subviews = { ... }, ... }
local utils = {}

local array_mark = {}

-- Marks t as a JSON array, so that an empty list still encodes as [].
function utils.array(t)
  return setmetatable(t or {}, array_mark)
end

function utils.is_array(t)
  if getmetatable(t) == array_mark then return true end
  if type(t) ~= "table" or next(t) == nil then return false end
  local n = 0
  for k in pairs(t) do
    if math.type(k) ~= "integer" or k < 1 then return false end
    n = n + 1
  end
  return n == #t
end

-- Deep copy of plain data; array marks are kept.
function utils.copy(v)
  if type(v) ~= "table" then return v end
  local out = {}
  for k, x in pairs(v) do out[k] = utils.copy(x) end
  return setmetatable(out, getmetatable(v))
end

-- New table: the members of every argument in order, later ones winning.
function utils.merge(...)
  local out = {}
  for i = 1, select("#", ...) do
    local t = select(i, ...)
    if t ~= nil then
      assert(type(t) == "table", "ruvo.utils.merge: table expected")
      for k, v in pairs(t) do out[k] = utils.copy(v) end
    end
  end
  return out
end

-- One layout node.  props are copied in; style and subviews are always there
-- for containers, style always.
function utils.node(view, props, style, subviews)
  assert(type(view) == "string" and view ~= "", "ruvo.utils.node: view name expected")
  local n = utils.merge(props)
  n.view = view
  n.style = utils.merge(style)
  if subviews ~= nil then
    local list = utils.array({})
    for i, child in ipairs(subviews) do
      assert(type(child) == "table" and child.view, "ruvo: subview " .. i .. " is not a view")
      list[#list + 1] = child
    end
    n.subviews = list
  end
  return n
end

function utils.text(value, style, props)
  return utils.node("text", utils.merge(props, { value = tostring(value or "") }), style)
end

function utils.div(subviews, style, props)
  return utils.node("div", props, style, subviews or {})
end

function utils.row(subviews, style, props)
  return utils.div(subviews, utils.merge({ ["flex-direction"] = "row", ["align-items"] = "center" }, style), props)
end

function utils.image(src, style, props)
  return utils.node("image", utils.merge({ src = src, resize = "stretch" }, props), style)
end

-- Checks that opts is a table (or nil) and returns a table.
function utils.options(opts, component)
  if opts == nil then return {} end
  assert(type(opts) == "table", "ruvo." .. component .. ": options table expected")
  return opts
end

-- Finds a node by its id below root (depth first); nil when there is none.
function utils.find(root, id)
  if type(root) ~= "table" then return nil end
  if root.id == id then return root end
  for _, child in ipairs(root.subviews or {}) do
    local found = utils.find(child, id)
    if found then return found end
  end
  return nil
end

local function encode_string(s)
  s = s:gsub('[%c"\\]', function(c)
    local named = { ['"'] = '\\"', ['\\'] = '\\\\', ['\b'] = '\\b', ['\f'] = '\\f',
                    ['\n'] = '\\n', ['\r'] = '\\r', ['\t'] = '\\t' }
    return named[c] or string.format("\\u%04x", c:byte())
  end)
  return '"' .. s .. '"'
end

local function encode(v, out)
  local t = type(v)
  if t == "nil" then
    out[#out + 1] = "null"
  elseif t == "boolean" then
    out[#out + 1] = tostring(v)
  elseif t == "number" then
    assert(v == v and v ~= math.huge and v ~= -math.huge, "ruvo.utils.encode: number out of range")
    if math.type(v) == "integer" or v == math.floor(v) and math.abs(v) < 2^53 then
      out[#out + 1] = string.format("%d", math.tointeger(v) or v)
    else
      out[#out + 1] = string.format("%.14g", v)
    end
  elseif t == "string" then
    out[#out + 1] = encode_string(v)
  elseif t == "table" then
    if utils.is_array(v) then
      out[#out + 1] = "["
      for i = 1, #v do
        if i > 1 then out[#out + 1] = "," end
        encode(v[i], out)
      end
      out[#out + 1] = "]"
    else
      local keys = {}
      for k in pairs(v) do
        assert(type(k) == "string", "ruvo.utils.encode: object keys must be strings")
        keys[#keys + 1] = k
      end
      table.sort(keys)
      out[#out + 1] = "{"
      for i, k in ipairs(keys) do
        if i > 1 then out[#out + 1] = "," end
        out[#out + 1] = encode_string(k)
        out[#out + 1] = ":"
        encode(v[k], out)
      end
      out[#out + 1] = "}"
    end
  else
    error("ruvo.utils.encode: cannot encode a " .. t)
  end
end

-- Compact JSON text of a layout (object members sorted by key).
function utils.encode(v)
  local out = {}
  encode(v, out)
  return table.concat(out)
end

return utils
