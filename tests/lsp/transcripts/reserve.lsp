# 申请编号: offered as a code action on a numbered variable being written, carried out only by
# the command: the lowest free number is noted in tolvane-notes.txt with its purpose (the place,
# or the one given) and written in place of the word through workspace/applyEdit.
fixture copy
--> {"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"processId": null, "rootUri": "${ROOT}", "capabilities": {}}}
<-- {"id": 1, "result": {"capabilities": {"codeActionProvider": true, "executeCommandProvider": {"commands": ["tolvane.reserve", "tolvane.reserveCheck"]}}}}
--> {"jsonrpc": "2.0", "method": "initialized", "params": {}}
--> {"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "languageId": "mir2", "version": 1, "text": "[@main]\r\n#IF\r\n#ACT\r\nMOV P10 1\r\nGOTO @领奖\r\n#SAY\r\n<领取/@领奖>\\\r\n\r\n[@领奖]\r\n#IF\r\nEQUAL P10 1\r\n#ACT\r\nINC P11 1\r\nMOV P\r\nMOV S1 <$STR(P12)>\r\n#CALL [\\sub\\called.txt] @子\r\n"}}}
--> {"jsonrpc": "2.0", "id": 2, "method": "textDocument/codeAction", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}, "range": {"start": {"line": 13, "character": 5}, "end": {"line": 13, "character": 5}}, "context": {"diagnostics": []}}}
<-- {"id": 2, "result": [{"title": "申请编号（P）", "command": {"command": "tolvane.reserve", "arguments": [{"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "position": {"line": 13, "character": 5}}]}}]}
--> {"jsonrpc": "2.0", "id": 3, "method": "workspace/executeCommand", "params": {"command": "tolvane.reserve", "arguments": [{"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "position": {"line": 13, "character": 5}}]}}
<-- {"id": "tolvane-1", "method": "workspace/applyEdit", "params": {"edit": {"changes": {"${ROOT}/Mir200/Envir/QuestDiary/reward.txt": [{"range": {"start": {"line": 13, "character": 4}, "end": {"line": 13, "character": 5}}, "newText": "P0"}]}}}}
<-- {"id": 3, "result": "P0"}
--> {"jsonrpc": "2.0", "id": 4, "method": "workspace/executeCommand", "params": {"command": "tolvane.reserve", "arguments": [{"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "position": {"line": 13, "character": 5}, "purpose": "转生"}]}}
<-- {"id": 4, "result": "P1"}
--> {"jsonrpc": "2.0", "id": 99, "method": "shutdown"}
<-- {"id": 99, "result": null}
--> {"jsonrpc": "2.0", "method": "exit"}
exit 0
