-- ruvo.comp.radio: a group of options of which exactly one is chosen.
--   radio{ id = "size", items = { "S", "M", "L" }, selected = 2, horizontal = true }
-- Each option gets the id "<id>_<n>".
local utils = require("ruvo.utils")

return function(opts)
  opts = utils.options(opts, "radio")
  local selected = opts.selected or 1
  local options = {}
  for i, item in ipairs(opts.items or {}) do
    local on = i == selected
    local dot = utils.div(on and { utils.div({}, { width = 18, height = 18, ["border-radius"] = 9,
                                                   ["background-color"] = "#1e88e5" }) } or {}, {
      width = 36, height = 36, ["border-radius"] = 18, ["border-width"] = 2,
      ["border-color"] = on and "#1e88e5" or "#999999",
      ["justify-content"] = "center", ["align-items"] = "center",
    })
    options[#options + 1] = utils.row({ dot, utils.text(item, { ["margin-left"] = 10, ["font-size"] = 30 }) },
      { height = 60, ["margin-right"] = 24 },
      { id = opts.id and (opts.id .. "_" .. i) or nil, checked = on, value = item })
  end
  local direction = opts.horizontal and "row" or "column"
  return utils.div(options, utils.merge({ ["flex-direction"] = direction }, opts.style),
    { id = opts.id, selected = selected })
end
