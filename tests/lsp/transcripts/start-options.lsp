# Started with an engine and a language: the engine's ranges hold and the messages are in the
# language asked for, whatever the editor's own.
args --engine classic --locale en
--> {"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":null,"rootUri":"${ROOT}","locale":"zh-cn","capabilities":{}}}
<-- {"id":1,"result":"*"}
--> {"jsonrpc":"2.0","method":"initialized","params":{}}
--> {"jsonrpc":"2.0","id":2,"method":"textDocument/rename","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt"},"position":{"line":3,"character":5},"newName":"P30"}}
<-- {"id":2,"error":{"code":-32803,"message":"P30 is outside the range of engine classic (P0–P9)"}}
--> {"jsonrpc":"2.0","id":9,"method":"shutdown"}
<-- {"id":9,"result":null}
--> {"jsonrpc":"2.0","method":"exit"}
exit 0
