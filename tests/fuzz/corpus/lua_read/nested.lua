getplayvar(actor, "HUMAN", [[
name]]) --[[ [[ ]]
