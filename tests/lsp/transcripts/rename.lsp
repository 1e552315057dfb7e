# Rename: a variable to a free number of its family (every place), refused where the number is
# used or out of range; a label with its definition and every place that leads to it, refused
# where the new name is defined; a prepared rename shows the name without its marks; nothing to
# rename between names.
--> {"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"processId": null, "rootUri": "${ROOT}", "capabilities": {}}}
<-- {"id": 1, "result": {"capabilities": {"renameProvider": {"prepareProvider": true}}}}
--> {"jsonrpc": "2.0", "method": "initialized", "params": {}}
--> {"jsonrpc": "2.0", "id": 2, "method": "textDocument/prepareRename", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}, "position": {"line": 3, "character": 5}}}
<-- {"id": 2, "result": {"start": {"line": 3, "character": 4}, "end": {"line": 3, "character": 7}}}
--> {"jsonrpc": "2.0", "id": 21, "method": "textDocument/prepareRename", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}, "position": {"line": 4, "character": 6}}}
<-- {"id": 21, "result": {"start": {"line": 4, "character": 6}, "end": {"line": 4, "character": 8}}}
--> {"jsonrpc": "2.0", "id": 22, "method": "textDocument/prepareRename", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}, "position": {"line": 8, "character": 0}}}
<-- {"id": 22, "result": {"start": {"line": 8, "character": 2}, "end": {"line": 8, "character": 4}}}
--> {"jsonrpc": "2.0", "id": 3, "method": "textDocument/rename", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}, "position": {"line": 3, "character": 5}, "newName": "p020"}}
<-- {"id": 3, "result": {"changes": {"${ROOT}/Mir200/Envir/QuestDiary/reward.txt": [{"range": {"start": {"line": 3, "character": 4}, "end": {"line": 3, "character": 7}}, "newText": "P20"}, {"range": {"start": {"line": 10, "character": 6}, "end": {"line": 10, "character": 9}}, "newText": "P20"}]}}}
--> {"jsonrpc": "2.0", "id": 4, "method": "textDocument/rename", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}, "position": {"line": 3, "character": 5}, "newName": "P11"}}
<-- {"id": 4, "error": {"code": -32803, "message": "P11 已被脚本使用"}}
--> {"jsonrpc": "2.0", "id": 5, "method": "textDocument/rename", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}, "position": {"line": 3, "character": 5}, "newName": "P1000"}}
<-- {"id": 5, "error": {"code": -32803, "message": "P1000 超出引擎 wide 的范围（P0–P999）"}}
--> {"jsonrpc": "2.0", "id": 6, "method": "textDocument/rename", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}, "position": {"line": 4, "character": 7}, "newName": "领取奖励"}}
<-- {"id": 6, "result": {"changes": {"${ROOT}/Mir200/Envir/QuestDiary/reward.txt": [{"range": {"start": {"line": 4, "character": 6}, "end": {"line": 4, "character": 8}}, "newText": "领取奖励"}, {"range": {"start": {"line": 6, "character": 5}, "end": {"line": 6, "character": 7}}, "newText": "领取奖励"}, {"range": {"start": {"line": 8, "character": 2}, "end": {"line": 8, "character": 4}}, "newText": "领取奖励"}]}}}
--> {"jsonrpc": "2.0", "id": 7, "method": "textDocument/rename", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}, "position": {"line": 4, "character": 7}, "newName": "@main"}}
<-- {"id": 7, "error": {"code": -32803, "message": "[@main] 已有定义"}}
--> {"jsonrpc": "2.0", "id": 8, "method": "textDocument/prepareRename", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}, "position": {"line": 1, "character": 1}}}
<-- {"id": 8, "error": {"code": -32803}}
--> {"jsonrpc": "2.0", "id": 99, "method": "shutdown"}
<-- {"id": 99, "result": null}
--> {"jsonrpc": "2.0", "method": "exit"}
exit 0
