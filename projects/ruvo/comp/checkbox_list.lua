-- ruvo.comp.checkbox_list: a column of checkboxes.
--   checkbox_list{ id = "opts", items = { "a", "b", "c" }, checked = { b = true }, style = {} }
-- Each box gets the id "<id>_<n>" and the item as its value.
local utils = require("ruvo.utils")
local checkbox = require("ruvo.comp.checkbox")

return function(opts)
  opts = utils.options(opts, "checkbox_list")
  local items = opts.items or {}
  local checked = opts.checked or {}
  local boxes = {}
  for i, item in ipairs(items) do
    boxes[#boxes + 1] = checkbox{
      id = opts.id and (opts.id .. "_" .. i) or nil,
      text = item, value = item, checked = checked[item] or checked[i],
    }
  end
  return utils.div(boxes, utils.merge({ ["flex-direction"] = "column" }, opts.style), { id = opts.id })
end
