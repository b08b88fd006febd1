-- ruvo.comp.cell: one row of a list: a title on the left, an optional detail
-- on the right and an optional arrow.
--   cell{ id = "c1", title = "Speed", detail = "fast", arrow = true, style = {} }
local utils = require("ruvo.utils")

return function(opts)
  opts = utils.options(opts, "cell")
  local parts = {
    utils.text(opts.title or "", { flex = 1, ["font-size"] = 30, color = "#333333" }),
  }
  if opts.detail ~= nil then
    parts[#parts + 1] = utils.text(opts.detail, { ["font-size"] = 28, color = "#999999" })
  end
  if opts.arrow then
    parts[#parts + 1] = utils.text(">", { ["font-size"] = 28, color = "#cccccc", ["margin-left"] = 12 })
  end
  return utils.row(parts, utils.merge({
    height = 90, ["padding-left"] = 24, ["padding-right"] = 24,
    ["border-bottom-width"] = 1, ["border-bottom-color"] = "#e5e5e5",
  }, opts.style), { id = opts.id })
end
