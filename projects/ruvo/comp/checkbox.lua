-- ruvo.comp.checkbox: a square mark followed by a label.
--   checkbox{ id = "agree", text = "I agree", checked = true, style = {} }
local utils = require("ruvo.utils")

return function(opts)
  opts = utils.options(opts, "checkbox")
  local checked = opts.checked and true or false
  local mark = utils.div({ utils.text(checked and "✓" or "", { color = "#ffffff", ["font-size"] = 26 }) }, {
    width = 36, height = 36, ["border-width"] = 2, ["border-radius"] = 4,
    ["border-color"] = checked and "#1e88e5" or "#999999",
    ["background-color"] = checked and "#1e88e5" or "#ffffff",
    ["justify-content"] = "center", ["align-items"] = "center",
  })
  local label = utils.text(opts.text or "", { ["margin-left"] = 12, ["font-size"] = 30 })
  return utils.row({ mark, label }, utils.merge({ height = 60 }, opts.style),
    { id = opts.id, checked = checked, value = opts.value })
end
