# A document over the 64 MiB a message may have is refused where the user sees it: a message,
# and a diagnostic on the document; its answers come from the file on disk. Once its whole text
# is small again it counts. A request that large is answered that it was not read.
--> {"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":null,"rootUri":"${ROOT}","capabilities":{}}}
<-- {"id":1,"result":"*"}
--> {"jsonrpc":"2.0","method":"initialized","params":{}}
<-- {"method":"textDocument/publishDiagnostics","params":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt","diagnostics":[{"code":"never-written"},{"code":"never-read"}]}}
--> {"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt","languageId":"mir2","version":1,"text":"${BYTES:67108864}"}}}
<-- {"method":"window/showMessage","params":{"type":2}}
<-- {"method":"textDocument/publishDiagnostics","params":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt","diagnostics":[{"code":"too-large","severity":2,"source":"tolvane","range":{"start":{"line":0,"character":0}}},{"code":"never-written"},{"code":"never-read"}]}}
--> {"jsonrpc":"2.0","id":2,"method":"textDocument/hover","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt"},"position":{"line":3,"character":5}}}
<-- {"id":2,"result":{"contents":{"kind":"markdown"}}}
--> {"jsonrpc":"2.0","id":3,"method":"workspace/symbol","params":{"query":"${BYTES:67108864}"}}
<-- {"id":3,"error":{"code":-32803}}
--> {"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt","version":2},"contentChanges":[{"text":"[@main]\r\n#ACT\r\nMOV P10 1\r\n"}]}}
<-- {"method":"textDocument/publishDiagnostics","params":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt","diagnostics":[{"code":"never-written"},{"code":"never-read"}]}}
--> {"jsonrpc":"2.0","id":4,"method":"textDocument/hover","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt"},"position":{"line":2,"character":5}}}
<-- {"method":"textDocument/publishDiagnostics","params":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt","diagnostics":[{"code":"never-read","message":"P10 只被写入，从未读取"}]}}
<-- {"id":4,"result":{"contents":{"kind":"markdown"}}}
--> {"jsonrpc":"2.0","id":99,"method":"shutdown"}
<-- {"id":99,"result":null}
--> {"jsonrpc":"2.0","method":"exit"}
exit 0
