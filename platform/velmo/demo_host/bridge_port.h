#pragma once

#include <string>

namespace demohost {

// The port in the proxy URL "http://127.0.0.1:<port>/jsonrpc" of an
// installation preamble line; -1 when the line holds no such URL. The bridge
// puts 0 there when its JSON-RPC endpoint could not bind.
int preamblePort(const std::string& line);

} // namespace demohost
