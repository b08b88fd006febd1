-- ruvo.comp.tab_page: a tab bar over the content of the selected page.
--   tab_page{ id = "tp", pages = { { title = "A", subviews = { ... } }, ... }, selected = 1 }
-- The page content is a div with the id "<id>_page".
local utils = require("ruvo.utils")
local tab_bar = require("ruvo.comp.tab_bar")

return function(opts)
  opts = utils.options(opts, "tab_page")
  local pages = opts.pages or {}
  local selected = opts.selected or 1
  local titles = {}
  for i, page in ipairs(pages) do titles[i] = page.title or tostring(i) end
  local bar = tab_bar{ id = opts.id and (opts.id .. "_bar") or nil, titles = titles, selected = selected }
  local current = pages[selected] or {}
  local content = utils.div(current.subviews or {}, utils.merge({ flex = 1 }, current.style),
    { id = opts.id and (opts.id .. "_page") or nil })
  return utils.div({ bar, content }, utils.merge({ ["flex-direction"] = "column" }, opts.style),
    { id = opts.id, selected = selected })
end
