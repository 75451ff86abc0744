-- Neovim's built-in LSP client against DDLTOOL lsp, started by the installed file type plugin
-- (share/nvim/site/ftplugin/ddl.lua), run by
--   nvim --headless --clean -i NONE -n -c "luafile nvim_lsp.lua"
-- with XDG_DATA_DIRS naming the install's share folder, the install's bin folder first on
-- PATH and DDL_SOURCE (shop.ddl, in the repository) in the environment. It opens the source, waits for SCHEMAC's
-- diagnostic, asks for a hover and a definition, opens a second source of the same root (the
-- same client) and one of another root (a client of its own), stops the servers, and quits
-- with status 0 only when every answer was the expected one.
local source = os.getenv("DDL_SOURCE")
-- A copy in Neovim's temporary folder, which no .git folder is above: a root of its own.
local other = vim.fn.tempname() .. "/other.ddl"
vim.fn.mkdir(vim.fn.fnamemodify(other, ":h"), "p")
vim.fn.writefile(vim.fn.readfile(source), other)
local failures = {}
local function check(ok, what)
  if not ok then table.insert(failures, what) end
end

-- The exit status of every server, seen by wrapping the client's start.
local exit_codes = {}
local start_client = vim.lsp.start_client
vim.lsp.start_client = function(config)
  local on_exit = config.on_exit
  config.on_exit = function(code, signal, id)
    exit_codes[id] = code
    if on_exit then on_exit(code, signal, id) end
  end
  return start_client(config)
end

local function ddl_clients(bufnr)
  local ids = {}
  for id, client in pairs(vim.lsp.buf_get_clients(bufnr)) do
    if client.name == "ddltool" then table.insert(ids, id) end
  end
  return ids
end

local function run()
  vim.cmd("edit " .. vim.fn.fnameescape(source))
  check(vim.bo.filetype == "ddl", "file type: " .. vim.bo.filetype)
  check(vim.bo.commentstring == "/* %s */", "commentstring: " .. vim.bo.commentstring)
  local attached = vim.wait(10000, function() return #ddl_clients(0) == 1 end, 20)
  check(attached, "the file type plugin attached no client")
  local client_id = ddl_clients(0)[1]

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
  check(text:find("struct customer", 1, true) and text:find("4 bytes", 1, true), "hover: " .. text)
  check(text:find("Someone who orders.", 1, true), "hover lacks the comment: " .. text)

  local definition = ask("textDocument/definition", 6, 13) or {}
  local range = definition.range or (definition[1] and definition[1].range) or {}
  check(range.start and range.start.line == 10 and range.start.character == 7,
        "definition: " .. vim.inspect(definition))

  -- A second source under the same root shares the client; one elsewhere gets its own.
  vim.cmd("edit " .. vim.fn.fnameescape(vim.fn.fnamemodify(source, ":h") .. "/highlight.ddl"))
  vim.wait(10000, function() return #ddl_clients(0) == 1 end, 20)
  check(vim.deep_equal(ddl_clients(0), { client_id }),
        "a source of the same root: clients " .. vim.inspect(ddl_clients(0)))
  vim.cmd("edit " .. vim.fn.fnameescape(other))
  vim.wait(10000, function() return #ddl_clients(0) == 1 end, 20)
  local second = ddl_clients(0)[1]
  check(second ~= nil and second ~= client_id,
        "a source of another root: clients " .. vim.inspect(ddl_clients(0)))
  local running = 0
  for _, client in pairs(vim.lsp.get_active_clients()) do
    if client.name == "ddltool" then running = running + 1 end
  end
  check(running == 2, ("%d servers for two roots"):format(running))

  vim.lsp.stop_client({ client_id, second })
  local stopped = vim.wait(10000, function()
    return exit_codes[client_id] ~= nil and (second == nil or exit_codes[second] ~= nil)
  end, 20)
  check(stopped and exit_codes[client_id] == 0,
        "the server did not exit with status 0: " .. tostring(exit_codes[client_id]))
end

local ok, err = pcall(run)
check(ok, "error: " .. tostring(err))
if #failures > 0 then
  io.stderr:write("Neovim: " .. table.concat(failures, "\nNeovim: ") .. "\n")
  vim.cmd("cquit 1")
else
  io.stdout:write("Neovim: the installed plugin started one server per root; diagnostic, hover"
                  .. " and definition as expected; the servers exited with 0\n")
  vim.cmd("qall!")
end
