# 申请编号 asked ahead (tolvane.reserveCheck, before the editor asks what the number is for): the
# name a reservation would note, with nothing noted or written, or the very refusal the
# reservation gives.
fixture copy
--> {"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"processId": null, "rootUri": "${ROOT}", "capabilities": {}}}
<-- {"id": 1, "result": "*"}
--> {"jsonrpc": "2.0", "method": "initialized", "params": {}}
--> {"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "languageId": "plaintext", "version": 1, "text": "[@main]\r\n#ACT\r\nMOV P\r\n"}}}
--> {"jsonrpc": "2.0", "id": 2, "method": "workspace/executeCommand", "params": {"command": "tolvane.reserveCheck", "arguments": [{"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "position": {"line": 2, "character": 5}}]}}
<-- {"id": 2, "result": "P0"}
--> {"jsonrpc": "2.0", "id": 3, "method": "workspace/executeCommand", "params": {"command": "tolvane.reserveCheck", "arguments": [{"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "position": {"line": 2, "character": 5}}]}}
<-- {"id": 3, "result": "P0"}
--> {"jsonrpc": "2.0", "id": 4, "method": "workspace/executeCommand", "params": {"command": "tolvane.reserve", "arguments": [{"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "position": {"line": 2, "character": 5}, "purpose": "签到"}]}}
<-- {"id": "tolvane-1", "method": "workspace/applyEdit"}
<-- {"id": 4, "result": "P0"}
# The number just noted is taken: the next one is asked for.
--> {"jsonrpc": "2.0", "id": 5, "method": "workspace/executeCommand", "params": {"command": "tolvane.reserveCheck", "arguments": [{"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "position": {"line": 2, "character": 5}}]}}
<-- {"id": 5, "result": "P1"}
# P1–P9 written as well: every number each engine the server may run has is taken.
--> {"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "version": 2}, "contentChanges": [{"text": "[@main]\r\n#ACT\r\nMOV P\r\nMOV P1 1\r\nMOV P2 1\r\nMOV P3 1\r\nMOV P4 1\r\nMOV P5 1\r\nMOV P6 1\r\nMOV P7 1\r\nMOV P8 1\r\nMOV P9 1\r\n"}]}}
--> {"jsonrpc": "2.0", "id": 6, "method": "workspace/executeCommand", "params": {"command": "tolvane.reserveCheck", "arguments": [{"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "position": {"line": 2, "character": 5}}]}}
<-- {"id": 6, "error": {"code": -32803, "message": "P0–P9 已没有空闲的编号，这是各引擎都有的编号；引擎未知（可能是 classic、blue、hero、gom、996、lf），请先在“引擎”中选择服务器的引擎，再申请更大的编号"}}
--> {"jsonrpc": "2.0", "id": 7, "method": "workspace/executeCommand", "params": {"command": "tolvane.reserve", "arguments": [{"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "position": {"line": 2, "character": 5}, "purpose": "再一个"}]}}
<-- {"id": 7, "error": {"code": -32803, "message": "P0–P9 已没有空闲的编号，这是各引擎都有的编号；引擎未知（可能是 classic、blue、hero、gom、996、lf），请先在“引擎”中选择服务器的引擎，再申请更大的编号"}}
--> {"jsonrpc": "2.0", "id": 99, "method": "shutdown"}
<-- {"id": 99, "result": null}
--> {"jsonrpc": "2.0", "method": "exit"}
exit 0
