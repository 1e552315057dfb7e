local v = "N53"
function stdmodefunc35(actor, item)
  setplaydef(actor, v, getplaydef(actor, "U" .. 1) + 1)
  lib996:setint(0, actor, "\065\
", 1)
end
--[==[ [[ ]==] x = [=[ ]=]
