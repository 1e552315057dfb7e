# 申请编号 with a purpose that holds a control character is refused, and nothing is noted: the
# notes keep one note a line, as plain text. An "=" in a purpose is text like any other.
fixture copy
--> {"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"processId": null, "rootUri": "${ROOT}", "capabilities": {}}}
<-- {"id": 1, "result": "*"}
--> {"jsonrpc": "2.0", "method": "initialized", "params": {}}
--> {"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "languageId": "mir2", "version": 1, "text": "[@main]\r\n#ACT\r\nMOV P\r\n"}}}
--> {"jsonrpc": "2.0", "id": 2, "method": "workspace/executeCommand", "params": {"command": "tolvane.reserve", "arguments": [{"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "position": {"line": 2, "character": 5}, "purpose": "\u0000nul"}]}}
<-- {"id": 2, "error": {"code": -32803, "message": "备注中有控制字符（U+0000），tolvane-notes.txt 不保存控制字符。"}}
--> {"jsonrpc": "2.0", "id": 3, "method": "workspace/executeCommand", "params": {"command": "tolvane.reserve", "arguments": [{"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "position": {"line": 2, "character": 5}, "purpose": "tab\there"}]}}
<-- {"id": 3, "error": {"code": -32803, "message": "备注中有控制字符（U+0009），tolvane-notes.txt 不保存控制字符。"}}
--> {"jsonrpc": "2.0", "id": 4, "method": "workspace/executeCommand", "params": {"command": "tolvane.reserve", "arguments": [{"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "position": {"line": 2, "character": 5}, "purpose": "del\u007f"}]}}
<-- {"id": 4, "error": {"code": -32803, "message": "备注中有控制字符（U+007F），tolvane-notes.txt 不保存控制字符。"}}
--> {"jsonrpc": "2.0", "id": 5, "method": "workspace/executeCommand", "params": {"command": "tolvane.reserve", "arguments": [{"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "position": {"line": 2, "character": 5}, "purpose": "two\r\nlines"}]}}
<-- {"id": 5, "error": {"code": -32803, "message": "备注只能有一行。"}}
--> {"jsonrpc": "2.0", "id": 6, "method": "workspace/executeCommand", "params": {"command": "tolvane.reserve", "arguments": [{"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "position": {"line": 2, "character": 5}, "purpose": 5}]}}
<-- {"id": 6, "error": {"code": -32602}}
--> {"jsonrpc": "2.0", "id": 7, "method": "workspace/executeCommand", "params": {"command": "tolvane.reserve", "arguments": [{"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "position": {"line": 2, "character": 5}, "purpose": "a=b"}]}}
<-- {"id": "tolvane-1", "method": "workspace/applyEdit"}
<-- {"id": 7, "result": "P0"}
--> {"jsonrpc": "2.0", "id": 99, "method": "shutdown"}
<-- {"id": 99, "result": null}
--> {"jsonrpc": "2.0", "method": "exit"}
exit 0
