#pragma once

#include <cstdint>

// The X11 key symbols the hot-key layer looks up (values of the X protocol's keysym table).
namespace X11Keysyms {
constexpr std::uint32_t space = 0x0020;
constexpr std::uint32_t numLock = 0xff7f;
constexpr std::uint32_t capsLock = 0xffe5;
constexpr std::uint32_t controlL = 0xffe3;
constexpr std::uint32_t altL = 0xffe9;
constexpr std::uint32_t altR = 0xffea;
constexpr std::uint32_t superL = 0xffeb;
constexpr std::uint32_t superR = 0xffec;
} // namespace X11Keysyms
