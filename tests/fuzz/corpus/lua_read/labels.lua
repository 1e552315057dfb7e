local safe = include("QuestDiary/safe.lua")
safe("QuestDiary/a.lua")
function show(actor)
    say(actor, "<go/@next> <Button|link=@exit>")
    delaygoto(actor, 100, "tick," .. n)
    setontimer(actor, 3, 1)
    callscriptex(actor, "CallLua", "npc", "@main")
    callscript(actor, "t", "@x")
end
next = function(actor) end
_G["ontimer" .. k] = function() end
