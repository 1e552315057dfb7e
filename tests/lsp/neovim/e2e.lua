-- Neovim (0.7) against tolvane-cli lsp on the fixture server: definition, references, hover,
-- findings, a change typed into the buffer that the next answers count, completion, a
-- rename applied, and a label finding that comes and goes as a jump and its label are typed. Exits with 1 and the failed checks on standard error.
local cli, root = os.getenv('TOLVANE_CLI'), os.getenv('TOLVANE_ROOT')
local failed = {}
local function check(ok, what)
  if not ok then table.insert(failed, what) end
end
local function finish()
  if #failed > 0 then
    io.stderr:write('neovim: ' .. table.concat(failed, '\nneovim: ') .. '\n')
    vim.cmd('cquit 1')
  else
    vim.cmd('qall!')
  end
end

-- The scripts are GBK: Neovim reads them so only when fileencodings names it.
vim.o.fileencodings = 'ucs-bom,utf-8,gbk'
local client = vim.lsp.start_client({ cmd = { cli, 'lsp' }, root_dir = root, name = 'tolvane' })
check(client ~= nil, 'the server starts')
vim.cmd('edit ' .. vim.fn.fnameescape(root .. '/Mir200/Envir/QuestDiary/reward.txt'))
local buf = vim.api.nvim_get_current_buf()
local enc = vim.bo[buf].fileencoding
check(enc == 'gbk' or enc == 'cp936', 'the script is read as GBK, not ' .. enc)
vim.lsp.buf_attach_client(buf, client)
check(vim.wait(20000, function()
  local c = vim.lsp.get_client_by_id(client)
  return c ~= nil and c.initialized
end), 'the server is initialized')

local function ask(method, line, character, extra)
  local params = { textDocument = { uri = vim.uri_from_bufnr(buf) }, position = { line = line, character = character } }
  for k, v in pairs(extra or {}) do params[k] = v end
  local replies = vim.lsp.buf_request_sync(buf, method, params, 20000)
  return replies and replies[client] and replies[client].result
end

-- GOTO @领奖 leads to [@领奖] on line 9.
local d = ask('textDocument/definition', 4, 7)
check(d and d[1] and d[1].range.start.line == 8 and d[1].range['end'].character == 5, 'definition of @领奖: ' .. vim.inspect(d))
-- P10 is written once and read once.
local r = ask('textDocument/references', 3, 5, { context = { includeDeclaration = true } })
check(r and #r == 2, 'references of P10: ' .. vim.inspect(r))
local h = ask('textDocument/hover', 3, 5)
check(h and h.contents and h.contents.value:find('P10 已使用 · 2 处', 1, true), 'hover of P10: ' .. vim.inspect(h))
-- The findings of the file: P12 is never written, S1 never read.
check(vim.wait(20000, function() return #vim.diagnostic.get(buf) == 2 end), 'two findings: ' .. vim.inspect(vim.diagnostic.get(buf)))

-- A line typed before <$STR(P12)> writes P12: the hover counts it and the finding goes,
-- before anything is saved.
vim.api.nvim_buf_set_lines(buf, 13, 13, false, { 'MOV P12 2' })
local h2 = ask('textDocument/hover', 14, 16)
check(h2 and h2.contents and h2.contents.value:find('P12 已使用 · 2 处（写 1 · 读 1）', 1, true), 'hover after the change: ' .. vim.inspect(h2))
check(vim.wait(20000, function() return #vim.diagnostic.get(buf) == 1 end), 'one finding after the change: ' .. vim.inspect(vim.diagnostic.get(buf)))
-- Completing "MOV P": the lowest free number first, in the order the editor sorts the items.
vim.api.nvim_buf_set_lines(buf, 15, 15, false, { 'MOV P' })
local c = ask('textDocument/completion', 15, 5)
local items = c and (c.items or c) or {}
table.sort(items, function(a, b) return (a.sortText or a.label) < (b.sortText or b.label) end)
check(items[1] and items[1].label == 'P0' and items[1].detail == '空闲', 'completion of MOV P: ' .. vim.inspect(items[1]))
check(vim.tbl_filter(function(i) return i.label == 'P12' end, items)[1] ~= nil, 'the used P12 is offered too')
-- Renaming P10 to P20: the edit the server gives, applied by the editor, changes both places
-- (in the buffer only: nothing is saved).
local edit = ask('textDocument/rename', 3, 5, { newName = 'P20' })
check(edit and edit.changes, 'a rename edit: ' .. vim.inspect(edit))
if edit and edit.changes then
  vim.lsp.util.apply_workspace_edit(edit, 'utf-16')
  check(vim.api.nvim_buf_get_lines(buf, 3, 4, false)[1] == 'MOV P20 1', 'line 4 after the rename: ' .. vim.api.nvim_buf_get_lines(buf, 3, 4, false)[1])
  check(vim.api.nvim_buf_get_lines(buf, 10, 11, false)[1] == 'EQUAL P20 1', 'line 11 after the rename: ' .. vim.api.nvim_buf_get_lines(buf, 10, 11, false)[1])
end

-- An NPC's file: a jump typed to a label no file has is a missing-label, and the label typed
-- after it takes the finding away.
vim.cmd('edit ' .. vim.fn.fnameescape(root .. '/Mir200/Envir/Market_def/guard-0.txt'))
local npc = vim.api.nvim_get_current_buf()
vim.lsp.buf_attach_client(npc, client)
local function codes()
  return vim.tbl_map(function(d) return d.code or (d.user_data and d.user_data.lsp and d.user_data.lsp.code) end, vim.diagnostic.get(npc))
end
vim.api.nvim_buf_set_lines(npc, 2, 2, false, { 'GOTO @巡逻' })
check(vim.wait(20000, function()
  local c = codes()
  return #c == 1 and c[1] == 'missing-label'
end), 'a missing-label after GOTO @巡逻 is typed: ' .. vim.inspect(vim.diagnostic.get(npc)))
local last = vim.api.nvim_buf_line_count(npc)
vim.api.nvim_buf_set_lines(npc, last, last, false, { '[@巡逻]', '#SAY', '巡逻中。' })
check(vim.wait(20000, function() return #vim.diagnostic.get(npc) == 0 end),
  'no finding once [@巡逻] is typed: ' .. vim.inspect(vim.diagnostic.get(npc)))
finish()
