# A GBK script opened as UTF-8 (another extension's language, say): its Chinese shows as U+FFFD,
# and a save would damage it. The diagnostic says how to reopen it; until then the index reads
# the file as saved, not the misread text: its label [@领奖] is still found by name.
--> {"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"processId": null, "rootUri": "${ROOT}", "capabilities": {}}}
<-- {"id": 1}
--> {"jsonrpc": "2.0", "method": "initialized", "params": {}}
--> {"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "languageId": "mir2", "version": 1, "text": "[@main]\r\n#IF\r\n#ACT\r\nMOV P10 1\r\nGOTO @�콱\r\n#SAY\r\n<��ȡ/@�콱>\\\r\n\r\n[@�콱]\r\n#IF\r\nEQUAL P10 1\r\n#ACT\r\nINC P11 1\r\nMOV S1 <$STR(P12)>\r\n#CALL [\\sub\\called.txt] @��\r\n"}}}
--> {"jsonrpc": "2.0", "id": 2, "method": "textDocument/hover", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}, "position": {"line": 0, "character": 2}}}
<-- {"method": "textDocument/publishDiagnostics", "params": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/reward.txt", "diagnostics": [{"code": "wrong-encoding", "severity": 1, "range": {"start": {"line": 4, "character": 6}, "end": {"line": 4, "character": 7}}, "message": "编辑器没有按 GBK 读取此文件：文件中的中文显示成了替换字符，现在保存会损坏文件。请以 GBK 编码重新打开（VS Code：点击状态栏中的编码，选择“通过编码重新打开”，再选“简体中文 (GBK)”）。在此之前，索引读取的是已保存的文件，而不是这里的文字。"}, "*", "*"]}}
--> {"jsonrpc": "2.0", "id": 3, "method": "workspace/symbol", "params": {"query": "领奖"}}
<-- {"id": 3, "result": [{"name": "[@领奖]", "kind": 12}]}
--> {"jsonrpc": "2.0", "id": 9, "method": "shutdown"}
<-- {"id": 9, "result": null}
--> {"jsonrpc": "2.0", "method": "exit"}
exit 0
