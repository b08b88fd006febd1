-- ruvo.comp.grid_select: options laid out in rows of a fixed number of
-- columns; selected options are highlighted.
--   grid_select{ id = "g", items = { "1", "2", "3", "4" }, columns = 2, selected = { [2] = true } }
-- Each option gets the id "<id>_<n>".
local utils = require("ruvo.utils")

return function(opts)
  opts = utils.options(opts, "grid_select")
  local columns = opts.columns or 3
  assert(math.type(columns) == "integer" and columns > 0, "ruvo.grid_select: columns must be a positive integer")
  local selected = opts.selected or {}
  local rows, row = {}, nil
  for i, item in ipairs(opts.items or {}) do
    if (i - 1) % columns == 0 then
      row = {}
      rows[#rows + 1] = row
    end
    local on = selected[i] and true or false
    row[#row + 1] = utils.div({ utils.text(item, { color = on and "#ffffff" or "#333333", ["font-size"] = 28 }) }, {
      flex = 1, height = 70, margin = 6, ["border-radius"] = 6,
      ["justify-content"] = "center", ["align-items"] = "center",
      ["background-color"] = on and "#1e88e5" or "#f2f2f2",
    }, { id = opts.id and (opts.id .. "_" .. i) or nil, selected = on, value = item })
  end
  local lines = {}
  for _, r in ipairs(rows) do lines[#lines + 1] = utils.row(r) end
  return utils.div(lines, utils.merge({ ["flex-direction"] = "column" }, opts.style), { id = opts.id })
end
