-- Test-only init.lua: Neovim 0.7 lacks nvim_get_hl, so build the same table
-- from the older per-group call. Empty groups stay JSON objects.
vim.api.nvim_get_hl = function(ns, opts)
  local out = {}
  for _, name in ipairs(vim.fn.getcompletion('', 'highlight')) do
    local ok, h = pcall(vim.api.nvim_get_hl_by_name, name, true)
    if ok then
      local g = {fg = h.foreground, bg = h.background, sp = h.special,
                 bold = h.bold or nil, italic = h.italic or nil, underline = h.underline or nil}
      if next(g) == nil then g = vim.empty_dict() end
      out[name] = g
    end
  end
  return out
end
