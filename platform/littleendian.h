// Little-endian integers as the board's files store them: byte arrays with
// alignment 1, so a record struct is the file's bytes exactly.
#pragma once

#include <cstdint>

struct Le16 {
    uint8_t bytes[2];
};
struct Le32 {
    uint8_t bytes[4];
};

constexpr uint16_t Get(Le16 v) {
    return uint16_t(v.bytes[0] | v.bytes[1] << 8);
}
constexpr int32_t Get(Le32 v) {
    return int32_t(uint32_t(v.bytes[0]) | uint32_t(v.bytes[1]) << 8 | uint32_t(v.bytes[2]) << 16 |
                   uint32_t(v.bytes[3]) << 24);
}
constexpr void Put(Le16& v, uint16_t value) {
    v.bytes[0] = uint8_t(value);
    v.bytes[1] = uint8_t(value >> 8);
}
constexpr void Put(Le32& v, int32_t value) {
    const uint32_t u = uint32_t(value);
    for (int i = 0; i < 4; ++i)
        v.bytes[i] = uint8_t(u >> (8 * i));
}
