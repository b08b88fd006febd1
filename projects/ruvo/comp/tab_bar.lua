-- ruvo.comp.tab_bar: a row of tab titles; the selected one is underlined.
--   tab_bar{ id = "tabs", titles = { "Main", "Settings" }, selected = 1 }
-- Each title gets the id "<id>_<n>".
local utils = require("ruvo.utils")

return function(opts)
  opts = utils.options(opts, "tab_bar")
  local selected = opts.selected or 1
  local tabs = {}
  for i, title in ipairs(opts.titles or {}) do
    local on = i == selected
    tabs[#tabs + 1] = utils.div({ utils.text(title, { ["font-size"] = 30, color = on and "#1e88e5" or "#666666" }) }, {
      flex = 1, height = 80, ["justify-content"] = "center", ["align-items"] = "center",
      ["border-bottom-width"] = on and 4 or 0, ["border-bottom-color"] = "#1e88e5",
    }, { id = opts.id and (opts.id .. "_" .. i) or nil, selected = on })
  end
  return utils.row(tabs, utils.merge({ ["background-color"] = "#ffffff" }, opts.style),
    { id = opts.id, selected = selected })
end
