// Shared by the two platform implementations; never included by the game.
#ifndef PINCHWELL_CORE_H
#define PINCHWELL_CORE_H

#include <cstddef>

namespace pw {

// Decodes a code page 932 string into UTF-8 in out (always terminated).
// Bytes that are not valid Shift-JIS become U+FFFD. Returns false when the
// result had to be cut to fit. Allocates nothing.
bool DecodeCp932(const char* in, char* out, std::size_t outsize);

// The game's printf-style formatting of one int, into at most 2048 bytes.
constexpr std::size_t kFormatLimit = 2048;
void FormatOneInt(char (&out)[kFormatLimit], const char* format, int value);

}  // namespace pw

#endif
