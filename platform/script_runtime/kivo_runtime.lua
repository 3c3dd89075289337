-- The host's robot script runtime, as generated programs see it:
-- sched.jsonrpc.proxy(url), sleep(seconds) and print(...).
--
-- A proxy calls JSON-RPC 2.0 methods over HTTP POST with positional
-- parameters: agv.method(a, b) sends {"method":"method","params":[a,b]} and
-- returns the result; an error answer raises a Lua error with its message.
-- Only http URLs on a loopback address (127.0.0.0/8, [::1]) are accepted:
-- whatever answers there drives the vehicle.
local http = require("socket.http")
local ltn12 = require("ltn12")
local socket = require("socket")
local url = require("socket.url")
local cjson = require("cjson")

local runtime = {}

-- Seconds a call may wait for its answer; the bridge's own vehicle requests
-- give up after 10.
runtime.timeout = 15

local function loopback(host)
  if host == "::1" or host == "[::1]" then return true end
  local a, b, c, d = (host or ""):match("^(%d+)%.(%d+)%.(%d+)%.(%d+)$")
  if not a then return false end
  for _, octet in ipairs({a, b, c, d}) do
    if #octet > 3 or tonumber(octet) > 255 then return false end
  end
  return tonumber(a) == 127
end

-- The JSON decoder gives every number as a float; whole numbers (codes,
-- counts) read better and compare as the script expects as integers.
local function whole(value)
  if math.type(value) == "float" then return math.tointeger(value) or value end
  if type(value) == "table" then
    for k, v in pairs(value) do value[k] = whole(v) end
  end
  return value
end

local function call(address, method, ...)
  local args = table.pack(...)
  local request = {jsonrpc = "2.0", method = method, id = 1}
  -- An empty Lua table would go out as an object: no arguments, no params.
  if args.n > 0 then
    local params = {}
    for i = 1, args.n do
      if args[i] == nil then params[i] = cjson.null else params[i] = args[i] end
    end
    request.params = params
  end
  local body = cjson.encode(request)
  local chunks = {}
  http.TIMEOUT = runtime.timeout
  local ok, status = http.request({
    url = address,
    method = "POST",
    headers = {["content-type"] = "application/json", ["content-length"] = tostring(#body)},
    source = ltn12.source.string(body),
    sink = ltn12.sink.table(chunks),
  })
  if not ok then error(method .. ": no answer from " .. address .. ": " .. tostring(status), 3) end
  if status ~= 200 then error(method .. ": " .. address .. " answered HTTP " .. tostring(status), 3) end
  local decoded, answer = pcall(cjson.decode, table.concat(chunks))
  if not decoded or type(answer) ~= "table" then error(method .. ": the answer is not JSON-RPC", 3) end
  answer = whole(answer)
  if answer.error ~= nil then
    local e = answer.error
    error(method .. ": " .. tostring(type(e) == "table" and e.message or e) ..
          " (" .. tostring(type(e) == "table" and e.code or "?") .. ")", 3)
  end
  if answer.result == cjson.null then return nil end
  return answer.result
end

local function proxy(address)
  if type(address) ~= "string" then error("sched.jsonrpc.proxy: the URL must be a string", 2) end
  local parts = url.parse(address) or {}
  if parts.scheme ~= "http" or not loopback(parts.host) then
    error("sched.jsonrpc.proxy: refusing " .. address .. ": only http to a loopback address", 2)
  end
  return setmetatable({}, {__index = function(_, method)
    return function(...) return call(address, method, ...) end
  end})
end

-- Puts sched, sleep and print into `env` (the globals by default).
function runtime.install(env)
  env = env or _G
  env.sched = {jsonrpc = {proxy = proxy}}
  env.sleep = function(seconds)
    if type(seconds) ~= "number" or seconds ~= seconds or seconds < 0 then
      error("sleep: seconds must be a number not below 0", 2)
    end
    socket.sleep(seconds)
  end
  -- Lines reach a reading parent process at once.
  env.print = function(...)
    local args = table.pack(...)
    local texts = {}
    for i = 1, args.n do texts[i] = tostring(args[i]) end
    io.stdout:write(table.concat(texts, "\t"), "\n")
    io.stdout:flush()
  end
  return env
end

return runtime
