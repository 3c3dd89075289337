#pragma once

#include <string>
#include <string_view>

namespace vehicle_address {

// The address a new installation starts with until the host stores one.
inline constexpr const char* kFallback = "127.0.0.1";
inline constexpr const char* kEnvironment = "KIVO_AGV_DEFAULT_ADDRESS";

// Four decimal octets 0-255 joined by dots and nothing else. A leading zero
// is refused: some readers take "010" as octal, others as ten.
bool isDottedIpv4(std::string_view text);

// KIVO_AGV_DEFAULT_ADDRESS when it holds a dotted IPv4 literal, else the
// fallback; a value that is set but not such a literal gets a debug line.
std::string defaultAddress();

} // namespace vehicle_address
