# Positions at the edge of 32 bits: a line of -1 counts as line 0 and one of 4294967295 lies
# past the end, for every request that takes a position; each is answered and the server goes
# on. A position that is no integer is Invalid Params.
--> {"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":null,"rootUri":"${ROOT}","capabilities":{}}}
<-- {"id":1,"result":"*"}
--> {"jsonrpc":"2.0","method":"initialized","params":{}}
--> {"jsonrpc":"2.0","id":2,"method":"textDocument/hover","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt"},"position":{"line":-1,"character":1}}}
<-- {"id":2,"result":{"contents":{"kind":"markdown"}}}
--> {"jsonrpc":"2.0","id":3,"method":"textDocument/hover","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt"},"position":{"line":4294967295,"character":1}}}
<-- {"id":3,"result":null}
--> {"jsonrpc":"2.0","id":4,"method":"textDocument/definition","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt"},"position":{"line":-1,"character":1}}}
<-- {"id":4,"result":[{"range":{"start":{"line":0,"character":0}}}]}
--> {"jsonrpc":"2.0","id":5,"method":"textDocument/definition","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt"},"position":{"line":4294967295,"character":1}}}
<-- {"id":5,"result":null}
--> {"jsonrpc":"2.0","id":6,"method":"textDocument/references","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt"},"position":{"line":-1,"character":1},"context":{"includeDeclaration":true}}}
<-- {"id":6,"result":[{"range":{"start":{"line":0,"character":0}}},"..."]}
--> {"jsonrpc":"2.0","id":7,"method":"textDocument/references","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt"},"position":{"line":4294967295,"character":1},"context":{"includeDeclaration":true}}}
<-- {"id":7,"result":null}
--> {"jsonrpc":"2.0","id":8,"method":"textDocument/prepareRename","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt"},"position":{"line":-1,"character":2}}}
<-- {"id":8,"result":{"start":{"line":0,"character":2},"end":{"line":0,"character":6}}}
--> {"jsonrpc":"2.0","id":9,"method":"textDocument/prepareRename","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt"},"position":{"line":4294967295,"character":2}}}
<-- {"id":9,"error":{"code":-32803}}
# Numbers beyond 32 bits, and columns at either end.
--> {"jsonrpc":"2.0","id":10,"method":"textDocument/hover","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt"},"position":{"line":18446744073709551615,"character":-9223372036854775808}}}
<-- {"id":10,"result":null}
--> {"jsonrpc":"2.0","id":11,"method":"textDocument/hover","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt"},"position":{"line":3,"character":4294967295}}}
<-- {"id":11,"result":null}
--> {"jsonrpc":"2.0","id":12,"method":"textDocument/completion","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt"},"position":{"line":4294967295,"character":4294967295}}}
<-- {"id":12,"result":"*"}
--> {"jsonrpc":"2.0","id":13,"method":"textDocument/codeAction","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt"},"range":{"start":{"line":-1,"character":-1},"end":{"line":4294967295,"character":0}},"context":{"diagnostics":[]}}}
<-- {"id":13,"result":[]}
--> {"jsonrpc":"2.0","id":14,"method":"workspace/executeCommand","params":{"command":"tolvane.reserve","arguments":[{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt","position":{"line":4294967295,"character":4294967295}}]}}
<-- {"id":14,"error":{"code":-32803}}
# No integer: a string, a fraction, a number too large to be one.
--> {"jsonrpc":"2.0","id":15,"method":"textDocument/hover","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt"},"position":{"line":"3","character":5}}}
<-- {"id":15,"error":{"code":-32602,"message":"Invalid params: params.position.line: expected an integer"}}
--> {"jsonrpc":"2.0","id":16,"method":"textDocument/definition","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt"},"position":{"line":3,"character":1.5}}}
<-- {"id":16,"error":{"code":-32602,"message":"Invalid params: params.position.character: expected an integer"}}
--> {"jsonrpc":"2.0","id":17,"method":"textDocument/references","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt"},"position":{"line":1e30,"character":0}}}
<-- {"id":17,"error":{"code":-32602}}
--> {"jsonrpc":"2.0","id":18,"method":"textDocument/hover","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt"},"position":{"line":3,"character":5}}}
<-- {"id":18,"result":{"contents":{"kind":"markdown"}}}
--> {"jsonrpc":"2.0","id":99,"method":"shutdown"}
<-- {"id":99,"result":null}
--> {"jsonrpc":"2.0","method":"exit"}
exit 0
