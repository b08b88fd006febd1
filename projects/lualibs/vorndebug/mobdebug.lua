-- STAND-IN for the phone-side debugger client.  The real client replaces
-- this file when the debugger is built; until then debug packages carry this
-- module so they can be built and tested.  start() only reports that no
-- debugger client is present.
local M = { standin = true }

function M.start(host, port)
  print(string.format("vorndebug stand-in: no debugger client (host %s, port %s)", tostring(host), tostring(port)))
  return false
end

return M
