# The English answers are as whole as the Chinese: a hover counts in the right plurals and says
# where a variable is first written or used, a label where it is defined and what leads to it.
fixture copy
--> {"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"processId": null, "rootUri": "${ROOT}", "locale": "en", "capabilities": {}}}
<-- {"id": 1, "result": "*"}
--> {"jsonrpc": "2.0", "method": "initialized", "params": {}}
--> {"jsonrpc": "2.0", "id": 2, "method": "textDocument/hover", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}, "position": {"line": 13, "character": 16}}}
<-- {"id": 2, "result": {"contents": {"value": "**P12** used in 1 place (0 writes, 1 read) · first used: QuestDiary/reward.txt [@领奖]\n\nEngine not known, the widest range: P0–P999 (sure up to P9)"}}}
--> {"jsonrpc": "2.0", "id": 3, "method": "textDocument/hover", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}, "position": {"line": 12, "character": 5}}}
<-- {"id": 3, "result": {"contents": {"value": "**P11** used in 1 place (1 write, 1 read) · first written: QuestDiary/reward.txt [@领奖]\n\nEngine not known, the widest range: P0–P999 (sure up to P9)"}}}
--> {"jsonrpc": "2.0", "id": 4, "method": "textDocument/hover", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}, "position": {"line": 8, "character": 2}}}
<-- {"id": 4, "result": {"contents": {"value": "**[@领奖]**: defined in 1 place · 2 places lead here"}}}
--> {"jsonrpc": "2.0", "id": 5, "method": "textDocument/hover", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/sub/called.txt"}, "position": {"line": 4, "character": 7}}}
<-- {"id": 5, "result": {"contents": {"value": "**@无处**: no label of this name is defined · 1 place names it"}}}
--> {"jsonrpc": "2.0", "id": 6, "method": "textDocument/completion", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}, "position": {"line": 12, "character": 5}}}
<-- {"id": 6, "result": {"items": ["*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", {"label": "P10", "detail": "used · 2 places"}, {"label": "P11", "detail": "used · 1 place"}, "*"]}}
# A refusal of 申请编号 asked ahead is the reservation's own, in English too.
--> {"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "languageId": "mir-script", "version": 1, "text": "[@main]\r\n#ACT\r\nMOV P\r\nMOV P0 1\r\nMOV P1 1\r\nMOV P2 1\r\nMOV P3 1\r\nMOV P4 1\r\nMOV P5 1\r\nMOV P6 1\r\nMOV P7 1\r\nMOV P8 1\r\nMOV P9 1\r\n"}}}
--> {"jsonrpc": "2.0", "id": 7, "method": "workspace/executeCommand", "params": {"command": "tolvane.reserveCheck", "arguments": [{"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "position": {"line": 2, "character": 5}}]}}
<-- {"id": 7, "error": {"code": -32803, "message": "not reserved: no P number is free in P0–P9, which every engine the server may run has; the server's engine is not known (it may be classic, blue, hero, gom, 996, lf): choose the server's engine to reserve beyond it"}}
--> {"jsonrpc": "2.0", "id": 8, "method": "workspace/executeCommand", "params": {"command": "tolvane.reserve", "arguments": [{"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "position": {"line": 2, "character": 5}, "purpose": "x"}]}}
<-- {"id": 8, "error": {"code": -32803, "message": "not reserved: no P number is free in P0–P9, which every engine the server may run has; the server's engine is not known (it may be classic, blue, hero, gom, 996, lf): choose the server's engine to reserve beyond it"}}
--> {"jsonrpc": "2.0", "id": 99, "method": "shutdown"}
<-- {"id": 99, "result": null}
--> {"jsonrpc": "2.0", "method": "exit"}
exit 0
