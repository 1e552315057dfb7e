# A document opened under another spelling of its URI than the server's ("%72eward.txt"): its
# findings are told under the editor's URI, and the server's spelling is cleared first, so that
# an editor that takes both for one file keeps the findings.
--> {"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":null,"rootUri":"${ROOT}","capabilities":{}}}
<-- {"id":1,"result":"*"}
--> {"jsonrpc":"2.0","method":"initialized","params":{}}
<-- {"method":"textDocument/publishDiagnostics","params":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt","diagnostics":[{"source":"tolvane"},"..."]}}
--> {"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/%72eward.txt", "languageId": "mir2", "version": 1, "text": "[@main]\r\n#IF\r\n#ACT\r\nMOV P10 1\r\nGOTO @领奖\r\n#SAY\r\n<领取/@领奖>\\\r\n\r\n[@领奖]\r\n#IF\r\nEQUAL P10 1\r\n#ACT\r\nINC P11 1\r\nMOV S1 <$STR(P12)>\r\n#CALL [\\sub\\called.txt] @子\r\n"}}}
--> {"jsonrpc":"2.0","id":2,"method":"textDocument/hover","params":{"textDocument":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/%72eward.txt"},"position":{"line":3,"character":5}}}
<-- {"method":"textDocument/publishDiagnostics","params":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/reward.txt","diagnostics":[]}}
<-- {"method":"textDocument/publishDiagnostics","params":{"uri":"${ROOT}/Mir200/Envir/QuestDiary/%72eward.txt","diagnostics":[{"source":"tolvane"},"..."]}}
<-- {"id":2,"result":"*"}
--> {"jsonrpc":"2.0","id":9,"method":"shutdown"}
<-- {"id":9,"result":null}
--> {"jsonrpc":"2.0","method":"exit"}
exit 0
