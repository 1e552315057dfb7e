# Before initialize a request is refused; initialize once; unknown methods, a cancelled
# request and a body that is no JSON get their errors; after shutdown only exit counts, and it
# ends with 0.
--> {"jsonrpc":"2.0","id":1,"method":"textDocument/hover","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt"},"position":{"line":0,"character":0}}}
<-- {"id":1,"error":{"code":-32002}}
--> {"jsonrpc":"2.0","id":2,"method":"initialize","params":{"processId":null,"rootUri":"${ROOT}","capabilities":{}}}
<-- {"id":2,"result":{"capabilities":{"positionEncoding":"utf-16","hoverProvider":true,"definitionProvider":true,"referencesProvider":true,"textDocumentSync":{"change":1}},"serverInfo":{"name":"tolvane"}}}
--> {"jsonrpc":"2.0","id":3,"method":"initialize","params":{"processId":null,"rootUri":"${ROOT}","capabilities":{}}}
<-- {"id":3,"error":{"code":-32600}}
--> {"jsonrpc":"2.0","method":"initialized","params":{}}
--> {"jsonrpc":"2.0","id":"four","method":"no/such","params":{}}
<-- {"id":"four","error":{"code":-32601}}
--> {"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":5}}
--> {"jsonrpc":"2.0","id":5,"method":"workspace/symbol","params":{"query":""}}
<-- {"id":5,"error":{"code":-32800}}
raw "Content-Length: 5\r\n\r\n{bad}"
<-- {"id":null,"error":{"code":-32700}}
raw "Content-Length: x\r\n\r\n"
--> {"jsonrpc":"2.0","id":6,"method":"shutdown"}
<-- {"id":6,"result":null}
--> {"jsonrpc":"2.0","id":7,"method":"textDocument/hover","params":{}}
<-- {"id":7,"error":{"code":-32600}}
--> {"jsonrpc":"2.0","method":"exit"}
exit 0
