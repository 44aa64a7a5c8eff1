-- For wrk: one small POST, and a summary of "requests per-second median-microseconds failures".
-- The module's error replies come with status 200, so the bodies are checked too.

wrk.method = "POST"
wrk.body = '{"height":120}'

local threads = {}
refused = 0

function setup(thread)
  table.insert(threads, thread)
end

function response(status, headers, body)
  if not body:find('"code":200', 1, true) then
    refused = refused + 1
  end
end

function done(summary, latency)
  local errors = summary.errors
  local failures = errors.connect + errors.read + errors.write + errors.status + errors.timeout
  for _, thread in ipairs(threads) do
    failures = failures + thread:get("refused")
  end
  io.write(string.format("%d %d %d %d\n", summary.requests,
    summary.requests / summary.duration * 1e6, latency:percentile(50), failures))
end
