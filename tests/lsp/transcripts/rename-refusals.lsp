# Rename refused, with the reason: a variable the server's Lua scripts also name (their places
# stand inside strings), a label a jump of a file that several files #CALL leads to (the jump
# serves the label of that name in each caller), a Lua function (CALLLUA shop @main runs main of
# shop.lua, not the text [@main]) and a text label a Lua link names. The references and the
# definition of the Lua function from the text script.
fixture lsp-refusals
--> {"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"processId": null, "rootUri": "${ROOT}", "capabilities": {}}}
<-- {"id": 1, "result": {"capabilities": {"renameProvider": {"prepareProvider": true}}}}
--> {"jsonrpc": "2.0", "method": "initialized", "params": {}}
--> {"jsonrpc": "2.0", "id": 2, "method": "textDocument/rename", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/Market_def/npc.txt"}, "position": {"line": 2, "character": 5}, "newName": "P6"}}
<-- {"id": 2, "error": {"code": -32803, "message": "P5 也出现在服务端的 Lua 脚本中，重命名不修改 Lua 脚本"}}
--> {"jsonrpc": "2.0", "id": 3, "method": "textDocument/rename", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/Market_def/npc.txt"}, "position": {"line": 4, "character": 3}, "newName": "return"}}
<-- {"id": 3, "error": {"code": -32803, "message": "跳转到这个标签的地方也跳转到调用它所在文件的其他文件中的同名标签：请一起重命名"}}
--> {"jsonrpc": "2.0", "id": 4, "method": "textDocument/rename", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/Market_def/npc.txt"}, "position": {"line": 7, "character": 15}, "newName": "start"}}
<-- {"id": 4, "error": {"code": -32803, "message": "[@main] 是服务端 Lua 脚本中的函数，重命名不修改 Lua 脚本"}}
--> {"jsonrpc": "2.0", "id": 5, "method": "textDocument/rename", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/Market_def/npc.txt"}, "position": {"line": 5, "character": 3}, "newName": "store"}}
<-- {"id": 5, "error": {"code": -32803, "message": "[@shop] 也出现在服务端的 Lua 脚本中，重命名不修改 Lua 脚本"}}
--> {"jsonrpc": "2.0", "id": 6, "method": "textDocument/references", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/Market_def/npc.txt"}, "position": {"line": 7, "character": 15}, "context": {"includeDeclaration": true}}}
<-- {"id": 6, "result": [{"uri": "${ROOT}/Mir200/Envir/Market_def/shop.lua", "range": {"start": {"line": 0, "character": 9}, "end": {"line": 0, "character": 13}}}, {"uri": "${ROOT}/Mir200/Envir/Market_def/npc.txt", "range": {"start": {"line": 7, "character": 13}, "end": {"line": 7, "character": 18}}}]}
--> {"jsonrpc": "2.0", "id": 7, "method": "textDocument/definition", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/Market_def/npc.txt"}, "position": {"line": 7, "character": 15}}}
<-- {"id": 7, "result": [{"uri": "${ROOT}/Mir200/Envir/Market_def/shop.lua", "range": {"start": {"line": 0, "character": 9}, "end": {"line": 0, "character": 13}}}]}
--> {"jsonrpc": "2.0", "id": 99, "method": "shutdown"}
<-- {"id": 99, "result": null}
--> {"jsonrpc": "2.0", "method": "exit"}
exit 0
