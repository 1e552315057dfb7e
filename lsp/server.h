// tolvane-cli lsp: the language server, over standard input and output.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "inbox.h"
#include "transport.h"

namespace tolvane::lsp {

// What the server is started with: the engine whose families and ranges count ("" for the
// default; the editor's settings may choose another later) and the language of its messages
// ("zh", "en", or "" for the editor's own).
struct ServerOptions {
    std::string engine;
    std::string locale;
    InboxLimits inbox;  // how much waits to be answered before reading stops
};

// Serves the messages `reader` gives, writing each message (framed) through `write`, until the
// client says exit or the stream ends. Returns the exit status: 0 after shutdown, else 1.
int Serve(MessageReader& reader, const std::function<void(std::string_view)>& write, const ServerOptions& options = {});

// The same over standard input and output, both carrying bytes as they are.
int RunLanguageServer(const ServerOptions& options = {});

}  // namespace tolvane::lsp
