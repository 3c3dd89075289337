#pragma once

#include <vehicle_client/vehicle_api.h>

#include <array>
#include <cstddef>
#include <cstdint>

// The 16 bytes in front of every body, in both directions. Multi-byte fields
// are big-endian on the wire.
struct FrameHeader {
    static constexpr std::size_t kSize = 16;
    static constexpr std::uint8_t kSync = 0x5A;
    static constexpr std::uint8_t kVersion = 1;

    std::uint8_t sync = kSync;
    std::uint8_t version = kVersion;
    std::uint16_t serial = 0;
    std::uint32_t length = 0;
    std::uint16_t type = 0;

    using Bytes = std::array<std::uint8_t, kSize>;

    Bytes encode() const
    {
        Bytes b{};
        b[0] = sync;
        b[1] = version;
        b[2] = static_cast<std::uint8_t>(serial >> 8);
        b[3] = static_cast<std::uint8_t>(serial);
        b[4] = static_cast<std::uint8_t>(length >> 24);
        b[5] = static_cast<std::uint8_t>(length >> 16);
        b[6] = static_cast<std::uint8_t>(length >> 8);
        b[7] = static_cast<std::uint8_t>(length);
        b[8] = static_cast<std::uint8_t>(type >> 8);
        b[9] = static_cast<std::uint8_t>(type);
        return b;
    }

    static FrameHeader decode(const Bytes& b)
    {
        FrameHeader h;
        h.sync = b[0];
        h.version = b[1];
        h.serial = static_cast<std::uint16_t>(b[2] << 8 | b[3]);
        h.length = std::uint32_t{b[4]} << 24 | std::uint32_t{b[5]} << 16 | std::uint32_t{b[6]} << 8 | b[7];
        h.type = static_cast<std::uint16_t>(b[8] << 8 | b[9]);
        return h;
    }

    // Whether this header answers a request of `requestType`. Done in int so a
    // type near the top of the range can never wrap onto a small one.
    bool answers(std::uint16_t requestType) const
    {
        return unsigned{type} == unsigned{requestType} + vehicle_api::kReplyOffset;
    }
};
