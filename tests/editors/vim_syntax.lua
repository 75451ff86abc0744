-- The Vim syntax file and file type detection (editors/vim), run in Neovim by
--   nvim --headless -u NONE -i NONE -n -c "luafile vim_syntax.lua"
-- with DDL_VIM (the editors/vim folder) and DDL_HIGHLIGHT (highlight.ddl) in the
-- environment. It opens the source with only those files added to the runtime path, checks
-- that the buffer's file type is ddl and the syntax group at a word of each kind, and quits
-- with status 0 only when every check held.
local folder, source = os.getenv("DDL_VIM"), os.getenv("DDL_HIGHLIGHT")
local failures = {}
local function check(ok, what)
  if not ok then table.insert(failures, what) end
end

-- Where to look: the first match of `text` (taken literally) from the top, `at` bytes into
-- it, and the syntax group expected there ("" for none).
local cases = {
  { "prefix", 0, "ddlStatement" },
  { "struct customer", 0, "ddlStatement" },
  { "connect", 0, "ddlStatement" },
  { "long", 0, "ddlType" },
  { "char", 0, "ddlType" },
  { "struct customer", 7, "ddlRecordName" },
  { "connect order", 8, "ddlRecordName" },
  { "[20]", 1, "ddlConstant" },
  { "Someone", 0, "ddlComment" },
  { "/*", 0, "ddlComment" },
  -- What is not highlighted: a field's name, digits inside a word, the ';' that ends a
  -- name, and a keyword in the wrong case (the compiler reads keywords case-sensitively).
  { "id;", 0, "" },
  { "v20", 1, "" },
  { "order;", 5, "" },
  { "Struct", 0, "" },
}

local function run()
  vim.opt.runtimepath:prepend(folder)
  vim.cmd("filetype on")
  vim.cmd("syntax on")
  vim.cmd("edit " .. vim.fn.fnameescape(source))
  check(vim.bo.filetype == "ddl", "file type: '" .. vim.bo.filetype .. "', not 'ddl'")
  for _, case in ipairs(cases) do
    local text, at, expected = case[1], case[2], case[3]
    vim.fn.cursor(1, 1)
    local found = vim.fn.searchpos("\\V" .. vim.fn.escape(text, "\\"), "cW")
    if found[1] == 0 then
      check(false, "not in the source: " .. text)
    else
      local line, column = found[1], found[2] + at
      local group = vim.fn.synIDattr(vim.fn.synID(line, column, 1), "name")
      check(group == expected, ("%d:%d (%q + %d): group '%s', not '%s'"):format(
        line, column, text, at, group, expected))
    end
  end
end

local ok, err = pcall(run)
check(ok, "error: " .. tostring(err))
if #failures > 0 then
  io.stderr:write("Vim syntax: " .. table.concat(failures, "\nVim syntax: ") .. "\n")
  vim.cmd("cquit 1")
else
  io.stdout:write(("Vim syntax: file type ddl and %d syntax groups as expected\n"):format(#cases))
  vim.cmd("qall!")
end
