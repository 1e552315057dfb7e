# Definition, references, hover, symbols and findings on a small GBK server, and an unsaved
# change that the next answers count. Columns are UTF-16 units of the decoded lines.
--> {"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"processId": null, "rootUri": "${ROOT}", "capabilities": {}}}
<-- {"id": 1, "result": {"capabilities": {"positionEncoding": "utf-16"}}}
--> {"jsonrpc": "2.0", "method": "initialized", "params": {}}
# The first index says what it finds, per file.
<-- {"method": "textDocument/publishDiagnostics", "params": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "diagnostics": [{"code": "never-written", "severity": 2, "source": "tolvane", "message": "P12 只被读取，从未写入", "range": {"start": {"line": 13, "character": 0}}}, {"code": "never-read", "message": "S1 只被写入，从未读取"}]}}
--> {"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "languageId": "mir2", "version": 1, "text": "[@main]\r\n#IF\r\n#ACT\r\nMOV P10 1\r\nGOTO @领奖\r\n#SAY\r\n<领取/@领奖>\\\r\n\r\n[@领奖]\r\n#IF\r\nEQUAL P10 1\r\n#ACT\r\nINC P11 1\r\nMOV S1 <$STR(P12)>\r\n#CALL [\\sub\\called.txt] @子\r\n"}}}
# GOTO @领奖 leads to [@领奖]; the link <领取/@领奖> too, and its references are the label and both places.
--> {"jsonrpc": "2.0", "id": 10, "method": "textDocument/definition", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}, "position": {"line": 4, "character": 7}}}
<-- {"id": 10, "result": [{"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "range": {"start": {"line": 8, "character": 0}, "end": {"line": 8, "character": 5}}}]}
--> {"jsonrpc": "2.0", "id": 11, "method": "textDocument/references", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}, "position": {"line": 6, "character": 6}, "context": {"includeDeclaration": true}}}
<-- {"id": 11, "result": [{"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "range": {"start": {"line": 8, "character": 0}, "end": {"line": 8, "character": 5}}}, {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "range": {"start": {"line": 4, "character": 5}, "end": {"line": 4, "character": 8}}}, {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "range": {"start": {"line": 6, "character": 4}, "end": {"line": 6, "character": 7}}}]}
# P10: its references, its hover, its definition (where it is written).
--> {"jsonrpc": "2.0", "id": 12, "method": "textDocument/references", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}, "position": {"line": 3, "character": 5}, "context": {"includeDeclaration": true}}}
<-- {"id": 12, "result": [{"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "range": {"start": {"line": 3, "character": 4}, "end": {"line": 3, "character": 7}}}, {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "range": {"start": {"line": 10, "character": 6}, "end": {"line": 10, "character": 9}}}]}
--> {"jsonrpc": "2.0", "id": 13, "method": "textDocument/hover", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}, "position": {"line": 10, "character": 7}}}
<-- {"id": 13, "result": {"contents": {"kind": "markdown", "value": "P10 已使用 · 2 处（写 1 · 读 1） · 首次写入：QuestDiary/reward.txt [@main]\n\n引擎未知，按最宽的范围：P0–P999（确定有的到 P9）"}}}
--> {"jsonrpc": "2.0", "id": 14, "method": "textDocument/definition", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}, "position": {"line": 10, "character": 7}}}
<-- {"id": 14, "result": [{"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "range": {"start": {"line": 3, "character": 4}, "end": {"line": 3, "character": 7}}}]}
# The file of a #CALL, and the label it names in that file.
--> {"jsonrpc": "2.0", "id": 15, "method": "textDocument/definition", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}, "position": {"line": 14, "character": 9}}}
<-- {"id": 15, "result": [{"uri": "${ROOT}/Mir200/Envir/QuestDiary/sub/called.txt", "range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 0}}}]}
--> {"jsonrpc": "2.0", "id": 16, "method": "textDocument/definition", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}, "position": {"line": 14, "character": 24}}}
<-- {"id": 16, "result": [{"uri": "${ROOT}/Mir200/Envir/QuestDiary/sub/called.txt", "range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 4}}}]}
# A called file's GOTO @main finds [@main] of the file that calls it; @无处 leads nowhere.
--> {"jsonrpc": "2.0", "id": 17, "method": "textDocument/definition", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/sub/called.txt"}, "position": {"line": 3, "character": 7}}}
<-- {"id": 17, "result": [{"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 7}}}]}
--> {"jsonrpc": "2.0", "id": 18, "method": "textDocument/definition", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/sub/called.txt"}, "position": {"line": 4, "character": 7}}}
<-- {"id": 18, "result": null}
--> {"jsonrpc": "2.0", "id": 19, "method": "textDocument/hover", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}, "position": {"line": 8, "character": 2}}}
<-- {"id": 19, "result": {"contents": {"value": "[@领奖] 已定义 1 处 · 2 处跳转到这里"}}}
--> {"jsonrpc": "2.0", "id": 20, "method": "textDocument/documentSymbol", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}}}
<-- {"id": 20, "result": [{"name": "[@main]", "kind": 12}, {"name": "[@领奖]", "kind": 12}]}
--> {"jsonrpc": "2.0", "id": 21, "method": "workspace/symbol", "params": {"query": "积分"}}
<-- {"id": 21, "result": [{"name": "N$积分", "kind": 13, "location": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/sub/called.txt", "range": {"start": {"line": 2, "character": 4}, "end": {"line": 2, "character": 8}}}}]}
# An unsaved change: P12 is now written, so its finding goes and its hover counts the write.
--> {"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "version": 2}, "contentChanges": [{"text": "[@main]\r\n#IF\r\n#ACT\r\nMOV P10 1\r\nGOTO @领奖\r\n#SAY\r\n<领取/@领奖>\\\r\n\r\n[@领奖]\r\n#IF\r\nEQUAL P10 1\r\n#ACT\r\nINC P11 1\r\nMOV P12 2\r\nMOV S1 <$STR(P12)>\r\n#CALL [\\sub\\called.txt] @子\r\n"}]}}
--> {"jsonrpc": "2.0", "id": 22, "method": "textDocument/hover", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}, "position": {"line": 13, "character": 5}}}
<-- {"method": "textDocument/publishDiagnostics", "params": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "diagnostics": [{"code": "never-read", "message": "S1 只被写入，从未读取"}]}}
<-- {"id": 22, "result": {"contents": {"value": "P12 已使用 · 2 处（写 1 · 读 1） · 首次写入：QuestDiary/reward.txt [@领奖]\n\n引擎未知，按最宽的范围：P0–P999（确定有的到 P9）"}}}
# Closed unsaved, the file on disk counts again.
--> {"jsonrpc": "2.0", "method": "textDocument/didClose", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}}}
--> {"jsonrpc": "2.0", "id": 23, "method": "textDocument/hover", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}, "position": {"line": 13, "character": 16}}}
<-- {"id": 23, "result": {"contents": {"value": "P12 已使用 · 1 处（写 0 · 读 1） · 首次出现：QuestDiary/reward.txt [@领奖]\n\n引擎未知，按最宽的范围：P0–P999（确定有的到 P9）"}}}
--> {"jsonrpc": "2.0", "id": 99, "method": "shutdown"}
<-- {"id": 99, "result": null}
--> {"jsonrpc": "2.0", "method": "exit"}
exit 0
