// What every platform shares, the recording one included: colours, the
// game's random generator, code page 932 and the formatting of one int.
#include "core.h"
#include "platform.h"

#include <cstdio>
#include <cstring>

namespace {
unsigned int randstate = 1;
}

Color MakeColor(int r, int g, int b) {
    return (static_cast<Color>(r & 255) << 16) | (static_cast<Color>(g & 255) << 8) |
           static_cast<Color>(b & 255);
}

void SeedRandom(unsigned int seed) { randstate = seed; }

unsigned int pw::core::RandomState() { return randstate; }

int GetRandom(void) {
    randstate = randstate * 214013u + 2531011u;
    return static_cast<int>((randstate >> 16) & 0x7fff);
}

namespace pw::core {

namespace {

// The two-byte characters, lead bytes 0x81-0x9F then 0xE0-0xFC, 189 trail
// bytes each (0x40-0xFC); 0 where the pair is not a character.
const std::uint16_t kDoubleBytes[] = {
#include "cp932_table.inc"
};
constexpr int kTrails = 0xFD - 0x40;
static_assert(sizeof kDoubleBytes / sizeof kDoubleBytes[0] == 60 * kTrails,
              "one row of trail bytes for each of the 60 lead bytes");

bool IsLead(unsigned c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The character that starts at s, and how many bytes it takes; U+FFFD for a
// byte that starts none (it takes one byte, so the next one is read afresh).
char32_t NextChar(const unsigned char* s, int* length) {
    unsigned c = s[0];
    *length = 1;
    if (c < 0x80) return c;
    if (c >= 0xA1 && c <= 0xDF) return 0xFF61 + (c - 0xA1);  // half-width katakana
    if (IsLead(c) && s[1] >= 0x40 && s[1] <= 0xFC) {
        int row = c <= 0x9F ? static_cast<int>(c - 0x81) : static_cast<int>(c - 0xE0 + 31);
        char32_t code = kDoubleBytes[row * kTrails + (s[1] - 0x40)];
        if (code != 0) {
            *length = 2;
            return code;
        }
    }
    return 0xFFFD;
}

// Writes c as UTF-8 if it fits in left bytes.
bool PutUtf8(char32_t c, char*& o, std::size_t& left) {
    char buf[4];
    std::size_t n;
    if (c < 0x80) {
        buf[0] = static_cast<char>(c);
        n = 1;
    } else if (c < 0x800) {
        buf[0] = static_cast<char>(0xC0 | (c >> 6));
        buf[1] = static_cast<char>(0x80 | (c & 0x3F));
        n = 2;
    } else {
        buf[0] = static_cast<char>(0xE0 | (c >> 12));
        buf[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        buf[2] = static_cast<char>(0x80 | (c & 0x3F));
        n = 3;
    }
    if (n > left) return false;
    std::memcpy(o, buf, n);
    o += n;
    left -= n;
    return true;
}

}  // namespace

bool DecodeCp932(const char* in, char* out, std::size_t outsize) {
    if (outsize == 0) return false;
    char* o = out;
    std::size_t left = outsize - 1;  // room for the terminator
    const auto* s = reinterpret_cast<const unsigned char*>(in);
    bool whole = true;
    while (*s != 0) {
        int length = 1;
        char32_t c = NextChar(s, &length);
        if (!PutUtf8(c, o, left)) {
            whole = false;
            break;
        }
        s += length;
    }
    *o = '\0';
    return whole;
}

int Cp932CodePoints(const char* in, char32_t* out, int limit) {
    const auto* s = reinterpret_cast<const unsigned char*>(in);
    int n = 0;
    while (*s != 0 && n < limit) {
        int length = 1;
        out[n++] = NextChar(s, &length);
        s += length;
    }
    return n;
}

void FormatOneInt(char (&out)[kFormatLimit], const char* format, int value) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(out, kFormatLimit, format, value);
#pragma GCC diagnostic pop
}

}  // namespace pw::core
