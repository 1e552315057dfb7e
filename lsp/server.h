// tolvane-cli lsp: the language server, over standard input and output.
#pragma once

#include <functional>
#include <string_view>

#include "transport.h"

namespace tolvane::lsp {

// Serves the messages `reader` gives, writing each message (framed) through `write`, until the
// client says exit or the stream ends. Returns the exit status: 0 after shutdown, else 1.
int Serve(MessageReader& reader, const std::function<void(std::string_view)>& write);

// The same over standard input and output, both carrying bytes as they are.
int RunLanguageServer();

}  // namespace tolvane::lsp
