-- ruvo.comp.button: a pressable box with a centred caption.
--   button{ id = "ok", text = "OK", kind = "primary" | "plain", width = 200, style = {} }
local utils = require("ruvo.utils")

local kinds = {
  primary = { ["background-color"] = "#1e88e5", color = "#ffffff" },
  plain = { ["background-color"] = "#f2f2f2", color = "#333333" },
}

return function(opts)
  opts = utils.options(opts, "button")
  local kind = kinds[opts.kind or "primary"]
  assert(kind, "ruvo.button: unknown kind " .. tostring(opts.kind))
  local box = utils.merge({
    height = 80, width = opts.width or 300, ["border-radius"] = 8,
    ["justify-content"] = "center", ["align-items"] = "center",
    ["background-color"] = kind["background-color"],
  }, opts.style)
  if opts.disabled then box.opacity = 0.5 end
  local caption = utils.text(opts.text or "", { color = kind.color, ["font-size"] = opts.size or 32 })
  return utils.div({ caption }, box, { id = opts.id, disabled = opts.disabled and true or nil })
end
