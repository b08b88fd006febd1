-- ruvo.comp.dropdown: the selected option with an arrow; the options travel
-- with the node so the script can show them when it is pressed.
--   dropdown{ id = "mode", options = { "easy", "hard" }, selected = 2, style = {} }
local utils = require("ruvo.utils")

return function(opts)
  opts = utils.options(opts, "dropdown")
  local options = utils.array({})
  for i, o in ipairs(opts.options or {}) do options[i] = tostring(o) end
  local selected = opts.selected or 1
  assert(math.type(selected) == "integer", "ruvo.dropdown: selected must be an index")
  local current = options[selected] or opts.placeholder or ""
  return utils.row({
    utils.text(current, { flex = 1, ["font-size"] = 30 }),
    utils.text("▼", { ["font-size"] = 22, color = "#999999" }),
  }, utils.merge({
    height = 70, ["padding-left"] = 16, ["padding-right"] = 16,
    ["border-width"] = 1, ["border-color"] = "#cccccc", ["border-radius"] = 6,
  }, opts.style), { id = opts.id, options = options, selected = selected })
end
