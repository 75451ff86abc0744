-- ddl buffers in Neovim: comments as /* */, and the language server (lua/ddltool.lua) unless
-- vim.g.ddl_lsp is false.
if vim.b.did_ftplugin then
  return
end
vim.b.did_ftplugin = 1
vim.bo.commentstring = "/* %s */"
vim.bo.comments = "s1:/*,mb:*,ex:*/"
vim.b.undo_ftplugin = "setlocal commentstring< comments<"
if vim.g.ddl_lsp ~= false then
  require("ddltool").start(0)
end
