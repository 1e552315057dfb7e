Cfg = { A = "U1", ["B"] = "N$x", L = {"J1", "J2"}, N = 3 }
Cfg.C = "G2"
Cfg["D_1"] = "P4"
local c = Cfg
local v = Cfg.A
function Lib:set(actor, name, n) setplaydef(actor, "U" .. name, n) end
function get(actor, name) return getplaydef(actor, name) end
getplaydef(actor, Cfg.L[2])
getplaydef(actor, Cfg["D_" .. i])
getplaydef(actor, c.B)
getplaydef(actor, v)
for _, x in pairs(Cfg) do getplaydef(actor, x) end
Lib:set(actor, "7", 1)
get(actor, Cfg.C)
getsysvar(Cfg.Missing)
