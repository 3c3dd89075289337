#pragma once

#include <arpa/inet.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// The local ends ("ADDR:PORT" as /proc/net/tcp prints them) of the sockets
// of this network namespace whose connect to `address`:`port` is still under
// way (SYN sent, no answer yet): such a socket goes on retrying in the kernel
// and reaches the peer once it answers. Empty when the table cannot be read.
inline std::optional<std::vector<std::string>> connectsUnderWayFrom(const std::string& address, std::uint16_t port)
{
    std::ifstream table("/proc/net/tcp");
    if (!table) return std::nullopt;
    in_addr parsed{};
    if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1) return std::nullopt;
    // The table prints the address as the 32-bit value in memory order.
    char remote[16];
    std::snprintf(remote, sizeof remote, "%08X:%04X", static_cast<unsigned>(parsed.s_addr),
                  static_cast<unsigned>(port));
    constexpr const char* kSynSent = "02";
    std::vector<std::string> locals;
    std::string line;
    std::getline(table, line); // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, peer, state;
        if (fields >> slot >> local >> peer >> state && peer == remote && state == kSynSent) locals.push_back(local);
    }
    return locals;
}

// How many of them there are.
inline std::optional<int> connectsUnderWay(const std::string& address, std::uint16_t port)
{
    const std::optional<std::vector<std::string>> locals = connectsUnderWayFrom(address, port);
    if (!locals) return std::nullopt;
    return static_cast<int>(locals->size());
}
