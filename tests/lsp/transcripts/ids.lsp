# Ids as JSON-RPC 2.0 has them: integers and strings are echoed; a request with any other id
# gets Invalid Request with the id null, and the server goes on.
--> {"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":null,"rootUri":"${ROOT}","capabilities":{}}}
<-- {"id":1,"result":"*"}
--> {"jsonrpc":"2.0","method":"initialized","params":{}}
--> {"jsonrpc":"2.0","id":null,"method":"workspace/symbol","params":{"query":"zz"}}
<-- {"id":null,"error":{"code":-32600}}
--> {"jsonrpc":"2.0","id":{"a":1},"method":"workspace/symbol","params":{"query":"zz"}}
<-- {"id":null,"error":{"code":-32600}}
--> {"jsonrpc":"2.0","id":[1],"method":"workspace/symbol","params":{"query":"zz"}}
<-- {"id":null,"error":{"code":-32600}}
--> {"jsonrpc":"2.0","id":1.5,"method":"workspace/symbol","params":{"query":"zz"}}
<-- {"id":null,"error":{"code":-32600}}
--> {"jsonrpc":"2.0","id":true,"method":"workspace/symbol","params":{"query":"zz"}}
<-- {"id":null,"error":{"code":-32600}}
--> {"jsonrpc":"2.0","id":1e30,"method":"workspace/symbol","params":{"query":"zz"}}
<-- {"id":null,"error":{"code":-32600}}
--> {"jsonrpc":"2.0","id":-7,"method":"workspace/symbol","params":{"query":"zz"}}
<-- {"id":-7,"result":[]}
--> {"jsonrpc":"2.0","id":"eight","method":"workspace/symbol","params":{"query":"zz"}}
<-- {"id":"eight","result":[]}
--> {"jsonrpc":"2.0","id":99,"method":"shutdown","params":null}
<-- {"id":99,"result":null}
--> {"jsonrpc":"2.0","method":"exit"}
exit 0
