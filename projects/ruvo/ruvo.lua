-- ruvo: UI components for the phone's script UI.  Each component is a
-- function that takes an options table and returns a layout node in the
-- form of the project's ui/*.json files; ruvo.layout wraps nodes into a
-- complete layout.
--   local ruvo = require("ruvo")          -- or require("ruvo.ruvo")
--   local page = ruvo.layout({ ruvo.button{ id = "ok", text = "OK" } })
local utils = require("ruvo.utils")

local ruvo = { utils = utils, version = "1.0" }

ruvo.components = {
  "button", "cell", "checkbox", "checkbox_list", "dropdown",
  "grid_select", "progress", "radio", "tab_bar", "tab_page",
}

local modules = {}
for _, name in ipairs(ruvo.components) do
  modules[name] = "ruvo.comp." .. name
end

-- Components load on first use: ruvo.button{...}.
setmetatable(ruvo, {
  __index = function(t, name)
    local module = modules[name]
    if not module then return nil end
    local component = require(module)
    rawset(t, name, component)
    return component
  end,
})

-- The root of a page: a vertical scroller holding the given nodes.
function ruvo.layout(subviews, style)
  return utils.node("scroller", nil,
    utils.merge({ ["show-scrollbar"] = true, ["scroll-direction"] = "vertical" }, style),
    subviews or {})
end

ruvo.encode = utils.encode

-- One module under both names it can be required by.
package.loaded["ruvo"] = ruvo
package.loaded["ruvo.ruvo"] = ruvo

return ruvo
