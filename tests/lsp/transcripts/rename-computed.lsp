# Names made at run time: a rename of a variable of a family the scripts compute names of is
# refused, and of a label a computed jump may reach (GOTO @task<$STR(N1)> reaches [@task1]), or
# to a name it may reach; another label is renamed.
fixture lsp-computed
--> {"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":null,"rootUri":"${ROOT}","capabilities":{}}}
<-- {"id":1,"result":"*"}
--> {"jsonrpc":"2.0","method":"initialized","params":{}}
--> {"jsonrpc":"2.0","id":2,"method":"textDocument/prepareRename","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/a.txt"},"position":{"line":3,"character":5}}}
<-- {"id":2,"error":{"code":-32803,"message":"有脚本在运行时计算 A 变量名：重命名可能漏掉指向 A5 的地方"}}
--> {"jsonrpc":"2.0","id":3,"method":"textDocument/prepareRename","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/a.txt"},"position":{"line":6,"character":3}}}
<-- {"id":3,"error":{"code":-32803,"message":"有脚本跳转到运行时计算的标签，可能就是这个标签：重命名可能漏掉跳转到这里的地方"}}
--> {"jsonrpc":"2.0","id":4,"method":"textDocument/rename","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/a.txt"},"position":{"line":9,"character":3},"newName":"TASK9"}}
<-- {"id":4,"error":{"code":-32803,"message":"有脚本跳转到运行时计算的标签，可能就是 [@TASK9]：重命名可能改变它跳转到的地方"}}
--> {"jsonrpc":"2.0","id":5,"method":"textDocument/rename","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/a.txt"},"position":{"line":9,"character":3},"newName":"finished"}}
<-- {"id":5,"result":{"changes":{"${ROOT}/Mir200/Envir/QuestDiary/a.txt":[{"range":{"start":{"line":5,"character":6},"end":{"line":5,"character":10}},"newText":"finished"},{"range":{"start":{"line":9,"character":2},"end":{"line":9,"character":6}},"newText":"finished"}]}}}
--> {"jsonrpc":"2.0","id":9,"method":"shutdown"}
<-- {"id":9,"result":null}
--> {"jsonrpc":"2.0","method":"exit"}
exit 0
