# Completion while writing: the lowest free numbers of the family first, in order, then the
# names the scripts use; labels after "@"; named variables after N$; command words.
--> {"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"processId": null, "rootUri": "${ROOT}", "capabilities": {}}}
<-- {"id": 1, "result": {"capabilities": {"completionProvider": {"triggerCharacters": ["@", "$"]}}}}
--> {"jsonrpc": "2.0", "method": "initialized", "params": {}}
--> {"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "languageId": "mir2", "version": 1, "text": "[@main]\r\n#IF\r\n#ACT\r\nMOV P10 1\r\nGOTO @领奖\r\n#SAY\r\n<领取/@领奖>\\\r\n\r\n[@领奖]\r\n#IF\r\nEQUAL P10 1\r\n#ACT\r\nINC P11 1\r\nMOV P\r\nGOTO @\r\nMOV N$\r\nMOV\r\nMOV S1 <$STR(P12)>\r\n#CALL [\\sub\\called.txt] @子\r\n"}}}
--> {"jsonrpc": "2.0", "id": 2, "method": "textDocument/completion", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}, "position": {"line": 13, "character": 5}}}
# P10, P11 and P12 are used: P0 … P9 come first, then P13; the used ones after the free ones.
<-- {"id": 2, "result": {"items": [{"label": "P0", "detail": "空闲", "sortText": "000000000", "textEdit": {"range": {"start": {"line": 13, "character": 4}, "end": {"line": 13, "character": 5}}, "newText": "P0"}}, "*", "*", "*", "*", "*", "*", "*", "*", "*", {"label": "P13", "sortText": "000000010"}, "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", "*", {"label": "P10", "detail": "已使用 · 2 处"}, {"label": "P11", "detail": "已使用 · 1 处"}, {"label": "P12", "detail": "已使用 · 1 处"}]}}
--> {"jsonrpc": "2.0", "id": 3, "method": "textDocument/completion", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}, "position": {"line": 14, "character": 6}}}
<-- {"id": 3, "result": {"items": [{"label": "[@main]", "detail": "本文件", "textEdit": {"range": {"start": {"line": 14, "character": 6}, "end": {"line": 14, "character": 6}}, "newText": "main"}}, {"label": "[@领奖]", "textEdit": {"range": {"start": {"line": 14, "character": 6}, "end": {"line": 14, "character": 6}}, "newText": "领奖"}}, {"label": "[@子]", "detail": "Mir200/Envir/QuestDiary/sub/called.txt"}]}}
--> {"jsonrpc": "2.0", "id": 4, "method": "textDocument/completion", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}, "position": {"line": 15, "character": 6}}}
<-- {"id": 4, "result": {"items": [{"label": "N$积分", "textEdit": {"range": {"start": {"line": 15, "character": 4}, "end": {"line": 15, "character": 6}}, "newText": "N$积分"}}]}}
--> {"jsonrpc": "2.0", "id": 5, "method": "textDocument/completion", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}, "position": {"line": 16, "character": 3}}}
<-- {"id": 5, "result": {"items": [{"label": "MOV", "kind": 14}, "..."]}}
--> {"jsonrpc": "2.0", "id": 99, "method": "shutdown"}
<-- {"id": 99, "result": null}
--> {"jsonrpc": "2.0", "method": "exit"}
exit 0
