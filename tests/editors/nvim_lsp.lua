-- Neovim's built-in LSP client against DDLTOOL lsp, run by
--   nvim --headless -u NONE -i NONE -n -c "luafile nvim_lsp.lua"
-- with DDLTOOL (the server) and DDL_SOURCE (shop.ddl) in the environment. It opens the
-- source, waits for SCHEMAC's diagnostic, asks for a hover and a definition, stops the
-- server, and quits with status 0 only when every answer was the expected one.
local server, source = os.getenv("DDLTOOL"), os.getenv("DDL_SOURCE")
local failures = {}
local function check(ok, what)
  if not ok then table.insert(failures, what) end
end

local function run()
  vim.cmd("edit " .. vim.fn.fnameescape(source))
  local exit_code
  local client_id = vim.lsp.start_client({
    name = "ddltool",
    cmd = { server, "lsp" },
    root_dir = vim.fn.fnamemodify(source, ":h"),
    on_exit = function(code) exit_code = code end,
  })
  check(client_id ~= nil, "the client did not start")
  vim.lsp.buf_attach_client(0, client_id)

  local arrived = vim.wait(20000, function() return #vim.diagnostic.get(0) > 0 end, 20)
  check(arrived, "no diagnostics arrived")
  local d = vim.diagnostic.get(0)[1] or {}
  local code = d.code or (d.user_data and d.user_data.lsp and d.user_data.lsp.code)
  check(d.lnum == 7 and d.col == 12 and d.end_col == 19,
        ("diagnostic at %s:%s-%s, not 7:12-19"):format(d.lnum, d.col, d.end_col))
  check(d.message == 'record does not exist "nothere"', "diagnostic text: " .. tostring(d.message))
  check(code == 113, "diagnostic code: " .. tostring(code))
  check(d.severity == vim.diagnostic.severity.ERROR, "diagnostic severity")

  local function ask(method, line, character)
    local params = {
      textDocument = vim.lsp.util.make_text_document_params(),
      position = { line = line, character = character },
    }
    local replies = vim.lsp.buf_request_sync(0, method, params, 10000) or {}
    local reply = replies[client_id] or {}
    check(reply.err == nil, method .. " failed: " .. vim.inspect(reply.err))
    return reply.result
  end

  local hover = ask("textDocument/hover", 3, 9) or {}
  local text = hover.contents and hover.contents.value or ""
  check(text:find("**struct customer**: 4 bytes", 1, true), "hover: " .. text)
  check(text:find("Someone who orders.", 1, true), "hover lacks the comment: " .. text)

  local definition = ask("textDocument/definition", 6, 13) or {}
  local range = definition.range or (definition[1] and definition[1].range) or {}
  check(range.start and range.start.line == 10 and range.start.character == 7,
        "definition: " .. vim.inspect(definition))

  vim.lsp.stop_client(client_id)
  local stopped = vim.wait(10000, function() return exit_code ~= nil end, 20)
  check(stopped and exit_code == 0, "the server did not exit with status 0: " .. tostring(exit_code))
end

local ok, err = pcall(run)
check(ok, "error: " .. tostring(err))
if #failures > 0 then
  io.stderr:write("Neovim: " .. table.concat(failures, "\nNeovim: ") .. "\n")
  vim.cmd("cquit 1")
else
  io.stdout:write("Neovim: diagnostic, hover and definition as expected; the server exited with 0\n")
  vim.cmd("qall!")
end
