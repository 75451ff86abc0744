-- The language server of ddl buffers, `DDLTOOL lsp`: one client per root folder (the nearest
-- folder above the file that holds .git, else the file's own folder), shared by every buffer
-- under it. Neovim 0.8 and newer find the client of a root themselves (vim.lsp.start); 0.7
-- has only vim.lsp.start_client, so this module keeps the client of each root itself.
-- ftplugin/ddl.lua calls start() for every ddl buffer; vim.g.ddl_server_command (a list)
-- replaces the command, vim.g.ddl_lsp = false leaves the server off.
local M = {}

local function command()
  return vim.g.ddl_server_command or { "DDLTOOL", "lsp" }
end

function M.root(bufnr)
  local name = vim.api.nvim_buf_get_name(bufnr)
  local folder = name ~= "" and vim.fn.fnamemodify(name, ":p:h") or vim.fn.getcwd()
  local at = folder
  while true do
    if vim.loop.fs_stat(at .. "/.git") then
      return at
    end
    local up = vim.fn.fnamemodify(at, ":h")
    if up == at then
      return folder
    end
    at = up
  end
end

local clients = {} -- root folder -> client id, where vim.lsp.start is missing

-- Attaches the buffer to the client of its root, started when there is none; returns the
-- client's id, or nil when the server cannot start (Neovim says why).
function M.start(bufnr)
  if bufnr == nil or bufnr == 0 then
    bufnr = vim.api.nvim_get_current_buf()
  end
  local root = M.root(bufnr)
  local config = { name = "ddltool", cmd = command(), root_dir = root }
  if vim.lsp.start then
    return vim.lsp.start(config, { bufnr = bufnr })
  end
  local id = clients[root]
  if id == nil or vim.lsp.client_is_stopped(id) then
    config.workspace_folders = { { uri = vim.uri_from_fname(root), name = root } }
    config.on_exit = function(_, _, client_id)
      if clients[root] == client_id then
        clients[root] = nil
      end
    end
    id = vim.lsp.start_client(config)
    if id == nil then
      return nil
    end
    clients[root] = id
  end
  vim.lsp.buf_attach_client(bufnr, id)
  return id
end

return M
