// files_fuzz.cpp -- feeds any bytes to every check and decoder the game runs
// on a file it did not write (a picture, a sound, a demo, a name in the
// old code page) and stops at the first crash, leak, undefined behaviour or
// broken promise: what a check lets through must be what its decoder can
// take, and what a decoder gives must hold together. Built and run by
// tools/fuzz/run.sh with clang's libFuzzer and sanitizers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core.h"
#include "demo.h"
#include "files.h"
#include "mix.h"

namespace {

void Broken(const char* what) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

void TryPicture(const unsigned char* d, std::size_t n) {
    if (!pw::core::CheckPng(d, n).empty()) return;
    pw::core::PngHasTransparency(d, n);
}

void TrySound(const unsigned char* d, std::size_t n) {
    std::string why;
    pw::core::SoundKind kind = pw::core::CheckSound(d, n, &why);
    if (kind == pw::core::SoundKind::kNone && why.empty()) Broken("a refused sound says why");
    pw::core::Pcm pcm;
    if (pw::core::DecodeWav(d, n, &pcm)) {
        if (pcm.samples.size() % pw::core::kMixChannels != 0) Broken("whole frames of the mix");
    } else {
        if (kind == pw::core::SoundKind::kWav) Broken("a WAV that passes the check decodes");
        if (!pcm.samples.empty()) Broken("a refused WAV leaves nothing");
    }
    pw::core::Mp3Stream mp3;
    if (pw::core::FindMp3Stream(d, n, &mp3) &&
        (mp3.start + 4 > n || mp3.rate <= 0 || mp3.channels < 1 || mp3.channels > 2))
        Broken("an MP3's first frame lies in the file and has a shape");
    pw::core::Gapless tag;
    if (!pw::core::ReadGaplessTag(d, n, &tag)) return;
    const std::size_t lengths[] = {0,
                                   1,
                                   529,
                                   n,
                                   static_cast<std::size_t>(tag.Length()),
                                   static_cast<std::size_t>(tag.Length()) + 529,
                                   1u << 30};
    for (std::size_t decoded : lengths) {
        pw::core::Trim t = pw::core::TrimGapless(tag, decoded);
        if (t.skip > decoded || t.keep > decoded - t.skip) Broken("the trim lies in the sound");
    }
}

void TryDemo(const unsigned char* d, std::size_t n) {
    pw::core::Demo demo;
    std::string why;
    if (!pw::core::ParseDemo(reinterpret_cast<const char*>(d), n, &demo, &why)) {
        if (why.empty()) Broken("a refused demo says why");
        return;
    }
    long long last = 0;
    for (const pw::core::DemoLine& line : demo.lines) {
        if (line.frame < last || line.frame > pw::core::kDemoFrameLimit)
            Broken("a demo's frames never go back and stay in range");
        last = line.frame;
    }
}

void TryName(const unsigned char* d, std::size_t n) {
    std::string text(reinterpret_cast<const char*>(d), n);
    char out[64];
    pw::core::DecodeCp932(text.c_str(), out, sizeof out);
    if (std::memchr(out, 0, sizeof out) == nullptr) Broken("the name is always ended");
    char32_t points[16];
    int count = pw::core::Cp932CodePoints(text.c_str(), points, 16);
    if (count < 0 || count > 16) Broken("no more code points than asked for");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TryPicture(data, size);
    TrySound(data, size);
    TryDemo(data, size);
    TryName(data, size);
    return 0;
}
