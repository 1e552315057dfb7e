# Label findings in the diagnostics, made again as the author types: a change of one file
# tells every file whose label findings it changed, the ones it cleared first. A change that
# moves labels tells its variable findings at once and its label findings after them, at the
# latest before the next request is answered.
fixture lsp-labels
--> {"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"processId": null, "rootUri": "${ROOT}", "capabilities": {}}}
<-- {"id": 1, "result": "*"}
--> {"jsonrpc": "2.0", "method": "initialized", "params": {}}
# The called file jumps to a label neither it nor its caller has.
<-- {"method": "textDocument/publishDiagnostics", "params": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/patrol.txt", "diagnostics": [{"code": "missing-label", "range": {"start": {"line": 2, "character": 0}}}]}}
--> {"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/Market_def/guard-0.txt", "languageId": "mir2", "version": 1, "text": "[@main]\r\n#ACT\r\n#CALL [\\patrol.txt] @巡逻\r\n"}}}
# The caller gets [@换岗], and a jump of its own to a label no file has: the called file
# is cleared, the caller told.
--> {"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/Market_def/guard-0.txt", "version": 2}, "contentChanges": [{"text": "[@main]\r\n#ACT\r\n#CALL [\\patrol.txt] @巡逻\r\nGOTO @休息\r\n[@换岗]\r\n#ACT\r\nBREAK\r\n"}]}}
--> {"jsonrpc": "2.0", "id": 2, "method": "textDocument/documentSymbol", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/Market_def/guard-0.txt"}}}
--> {"jsonrpc": "2.0", "id": 3, "method": "textDocument/documentSymbol", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/Market_def/guard-0.txt"}}}
<-- {"method": "textDocument/publishDiagnostics", "params": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/patrol.txt", "diagnostics": []}}
<-- {"method": "textDocument/publishDiagnostics", "params": {"uri": "${ROOT}/Mir200/Envir/Market_def/guard-0.txt", "diagnostics": [{"code": "missing-label", "range": {"start": {"line": 3, "character": 0}}}]}}
<-- {"id": 3, "result": "*"}
# Taken back: the caller is cleared and the called file told again.
--> {"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/Market_def/guard-0.txt", "version": 4}, "contentChanges": [{"text": "[@main]\r\n#ACT\r\n#CALL [\\patrol.txt] @巡逻\r\n"}]}}
--> {"jsonrpc": "2.0", "id": 4, "method": "textDocument/documentSymbol", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/Market_def/guard-0.txt"}}}
--> {"jsonrpc": "2.0", "id": 5, "method": "textDocument/documentSymbol", "params": {"textDocument": {"uri": "${ROOT}/Mir200/Envir/Market_def/guard-0.txt"}}}
<-- {"method": "textDocument/publishDiagnostics", "params": {"uri": "${ROOT}/Mir200/Envir/Market_def/guard-0.txt", "diagnostics": []}}
<-- {"method": "textDocument/publishDiagnostics", "params": {"uri": "${ROOT}/Mir200/Envir/QuestDiary/patrol.txt", "diagnostics": [{"code": "missing-label", "range": {"start": {"line": 2, "character": 0}}}]}}
<-- {"id": 5, "result": "*"}
--> {"jsonrpc": "2.0", "id": 99, "method": "shutdown"}
<-- {"id": 99, "result": null}
--> {"jsonrpc": "2.0", "method": "exit"}
exit 0
