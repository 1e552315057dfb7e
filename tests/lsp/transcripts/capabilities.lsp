# initialize with a parameter of the wrong type is Invalid Params and leaves the server as it
# was; capabilities of the wrong type count as absent, and the server starts as without them.
--> {"jsonrpc":"2.0","id":2,"method":"initialize","params":{"processId":null,"rootUri":5,"capabilities":{}}}
<-- {"id":2,"error":{"code":-32602,"message":"Invalid params: params.rootUri: expected a string"}}
--> {"jsonrpc":"2.0","id":3,"method":"textDocument/hover","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt"},"position":{"line":3,"character":5}}}
<-- {"id":3,"error":{"code":-32002}}
--> {"jsonrpc":"2.0","id":4,"method":"initialize","params":{"processId":null,"rootUri":"${ROOT}","locale":"en","capabilities":{"window":{"workDoneProgress":"yes"},"workspace":{"configuration":1,"didChangeWatchedFiles":[true]},"general":{"positionEncodings":"utf-8"},"textDocument":5}}}
<-- {"id":4,"result":{"capabilities":{"positionEncoding":"utf-16"}}}
--> {"jsonrpc":"2.0","method":"initialized","params":{}}
<-- {"method":"textDocument/publishDiagnostics","params":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt"}}
--> {"jsonrpc":"2.0","id":5,"method":"textDocument/hover","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt"},"position":{"line":3,"character":5}}}
<-- {"id":5,"result":{"contents":{"kind":"markdown"}}}
--> {"jsonrpc":"2.0","id":99,"method":"shutdown","params":null}
<-- {"id":99,"result":null}
--> {"jsonrpc":"2.0","method":"exit"}
exit 0
