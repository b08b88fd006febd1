-- ruvo.comp.progress: a bar filled to value out of max.
--   progress{ id = "p", value = 30, max = 100, width = 600, style = {} }
local utils = require("ruvo.utils")

return function(opts)
  opts = utils.options(opts, "progress")
  local max = opts.max or 100
  assert(type(max) == "number" and max > 0, "ruvo.progress: max must be positive")
  local value = math.max(0, math.min(opts.value or 0, max))
  local width = opts.width or 600
  local filled = math.floor(width * value / max + 0.5)
  local bar = utils.div({}, { width = filled, height = opts.height or 16, ["background-color"] = opts.color or "#1e88e5",
                              ["border-radius"] = 8 })
  return utils.div({ bar }, utils.merge({
    width = width, height = opts.height or 16, ["background-color"] = "#e5e5e5", ["border-radius"] = 8,
  }, opts.style), { id = opts.id, value = value, max = max })
end
