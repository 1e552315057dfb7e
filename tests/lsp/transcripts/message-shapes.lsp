# Messages of any shape or types are answered, or refused on standard error when they ask for
# no answer; none ends the server. A method that is no string, even before initialize:
--> {"jsonrpc":"2.0","id":1,"method":5}
<-- {"id":1,"error":{"code":-32600}}
--> {"jsonrpc":"2.0","method":["textDocument/didOpen"]}
--> {"jsonrpc":"2.0","id":2,"method":"initialize","params":{"processId":null,"rootUri":"${ROOT}","locale":"en","capabilities":{}}}
<-- {"id":2,"result":"*"}
--> {"jsonrpc":"2.0","method":"initialized","params":{}}
# Parameters of the wrong type: Invalid Params for a request, a refusal on standard error for
# a notification.
--> {"jsonrpc":"2.0","id":9,"method":"textDocument/hover","params":[]}
<-- {"id":9,"error":{"code":-32602}}
--> {"jsonrpc":"2.0","id":10,"method":"textDocument/definition","params":{"textDocument":{"uri":5},"position":{"line":3,"character":5}}}
<-- {"id":10,"error":{"code":-32602,"message":"Invalid params: params.textDocument.uri: expected a string"}}
--> {"jsonrpc":"2.0","id":11,"method":"workspace/symbol","params":{"query":7}}
<-- {"id":11,"error":{"code":-32602}}
--> {"jsonrpc":"2.0","id":12,"method":"textDocument/references","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt"},"position":{"line":3,"character":5},"context":"yes"}}
<-- {"id":12,"error":{"code":-32602}}
--> {"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt","text":5}}}
--> {"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt"},"contentChanges":{}}}
--> {"jsonrpc":"2.0","method":"workspace/didChangeWatchedFiles","params":{"changes":[5]}}
--> {"jsonrpc":"2.0","method":"workspace/didChangeWorkspaceFolders","params":{"event":{"added":"x"}}}
# Messages that are no request: no method, a response to nothing asked, a body that is no
# object.
--> {"jsonrpc":"2.0","id":13}
<-- {"id":13,"error":{"code":-32600}}
--> {}
<-- {"id":null,"error":{"code":-32600}}
--> {"jsonrpc":"2.0","id":"tolvane-99","result":null}
--> 5
<-- {"id":null,"error":{"code":-32600}}
# And the server answers as before.
--> {"jsonrpc":"2.0","id":14,"method":"textDocument/hover","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt"},"position":{"line":3,"character":5}}}
<-- {"id":14,"result":{"contents":{"kind":"markdown","value":"**P10** used in 2 places (1 write, 1 read) · first written: QuestDiary/reward.txt [@main]\n\nEngine not known, the widest range: P0–P999 (sure up to P9)"}}}
--> {"jsonrpc":"2.0","id":99,"method":"shutdown","params":null}
<-- {"id":99,"result":null}
--> {"jsonrpc":"2.0","method":"exit"}
exit 0
