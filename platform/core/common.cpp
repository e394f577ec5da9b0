// What both platforms share: colours, the random generator, code page 932.
#include "platform.h"
#include "core.h"

#include <iconv.h>

#include <cerrno>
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

int GetRandom(void) {
    randstate = randstate * 214013u + 2531011u;
    return static_cast<int>((randstate >> 16) & 0x7fff);
}

namespace pw {

namespace {
// One converter for the whole run; iconv_open allocates, so it happens once.
iconv_t Converter() {
    static iconv_t cd = iconv_open("UTF-8", "CP932");
    return cd;
}

// Appends U+FFFD if it fits.
bool PutReplacement(char*& o, std::size_t& left) {
    if (left < 3) return false;
    *o++ = '\xEF';
    *o++ = '\xBF';
    *o++ = '\xBD';
    left -= 3;
    return true;
}
}  // namespace

bool DecodeCp932(const char* in, char* out, std::size_t outsize) {
    if (outsize == 0) return false;
    iconv_t cd = Converter();
    char* o = out;
    std::size_t left = outsize - 1;  // room for the terminator
    std::size_t inleft = std::strlen(in);
    bool whole = true;
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // No converter: keep plain ASCII, mark the rest.
        for (std::size_t i = 0; i < inleft; ++i) {
            unsigned char c = static_cast<unsigned char>(in[i]);
            if (c < 0x80) {
                if (left == 0) { whole = false; break; }
                *o++ = static_cast<char>(c);
                --left;
            } else if (!PutReplacement(o, left)) {
                whole = false;
                break;
            }
        }
        *o = '\0';
        return whole;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* ip = const_cast<char*>(in);
    while (inleft > 0) {
        std::size_t r = iconv(cd, &ip, &inleft, &o, &left);
        if (r != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) { whole = false; break; }
        // EILSEQ or EINVAL: skip one byte and mark it.
        ++ip;
        --inleft;
        if (!PutReplacement(o, left)) { whole = false; break; }
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    *o = '\0';
    return whole;
}

void FormatOneInt(char (&out)[kFormatLimit], const char* format, int value) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(out, kFormatLimit, format, value);
#pragma GCC diagnostic pop
}

}  // namespace pw
