# A client that goes away in the middle of a message: the server ends with 1, and says why.
--> {"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"processId": null, "rootUri": null, "capabilities": {}}}
<-- {"id": 1}
raw "Content-Length: 50\r\n\r\n{\"jsonrpc\": \"2.0\", \"id\": 2"
exit 1
