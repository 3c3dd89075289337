#include "bridge_port.h"

#include <cstddef>

namespace demohost {

int preamblePort(const std::string& line)
{
    const std::string head = "http://127.0.0.1:";
    const std::size_t start = line.find(head);
    if (start == std::string::npos) return -1;
    std::size_t pos = start + head.size();
    long port = 0;
    std::size_t digits = 0;
    // At most six digits are read, so port cannot overflow; with a seventh digit the "/jsonrpc"
    // check fails. "...:8080/jsonrpc" gives 8080.
    for (; pos < line.size() && line[pos] >= '0' && line[pos] <= '9' && digits < 6; ++pos, ++digits)
        port = port * 10 + (line[pos] - '0');
    if (digits == 0 || port > 65535 || line.compare(pos, 8, "/jsonrpc") != 0) return -1;
    return static_cast<int>(port);
}

} // namespace demohost
