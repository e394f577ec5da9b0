// The core's reading and checking of the game's files, headless: what a
// picture or sound header may claim, which files are read at all, and the
// one line said about each file that cannot be used.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "files.h"
#include "posix/posix.h"
#include "system.h"
#include "stderr_capture.h"

// fstat as the C library has it, unless a test has asked for the next one
// to fail as a disk's I/O error would: the checks that follow a failed
// fstat must not read what an earlier stat left behind.
namespace {
// Atomic because the core may be reading on another thread, as in ReadWithoutWaiting. It is a
// one-shot request: the call that fails also clears it, so a test that finds it still true knows
// fstat was never reached.
std::atomic<bool> fstatfails{false};
}  // namespace

// Defined in the test program itself, this takes the place of the C library's fstat for the code
// linked with it, so the core needs no hook of its own. Unless a failure is asked for, the call is
// passed straight on.
extern "C" int fstat(int fd, struct stat* st) noexcept {
    // Reading and clearing in one step lets exactly one call fail, even with several threads. *st
    // is left untouched, as the checks after a failure must not rely on it.
    if (fstatfails.exchange(false)) {
        errno = EIO;
        return -1;
    }
    using Fstat = int (*)(int, struct stat*);
    // RTLD_NEXT looks past this definition to the next one in the search order; an ordinary lookup
    // could find this same function and recurse without end. Being static, it is looked up on the
    // first passed-on call only.
    static const Fstat real = reinterpret_cast<Fstat>(dlsym(RTLD_NEXT, "fstat"));
    return real(fd, st);
}

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using pw::core::ReadResult;
using pw::core::SoundKind;

// PNG numbers have their highest byte first: 640 is 0x280 and goes in as 00 00 02 80.
void Put32Be(Bytes* b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b->push_back(static_cast<unsigned char>(v >> s));
}
// RIFF numbers have their lowest byte first: 44100 is 0xAC44 and goes in as 44 AC 00 00.
void Put32Le(Bytes* b, std::uint32_t v) {
    for (int s = 0; s <= 24; s += 8) b->push_back(static_cast<unsigned char>(v >> s));
}
// Takes 32 bits so that the fields of Wav can be passed as they are; only the low 16 are kept,
// 0xFFFE going in as FE FF.
void Put16Le(Bytes* b, std::uint32_t v) {
    b->push_back(static_cast<unsigned char>(v));
    b->push_back(static_cast<unsigned char>(v >> 8));
}
// Copies up to the first zero byte and adds no terminator, so a chunk name takes exactly its four
// bytes.
void PutText(Bytes* b, const char* s) { b->insert(b->end(), s, s + std::strlen(s)); }

// The start of a PNG: its signature and IHDR (the CRC is not looked at).
Bytes PngHead(std::uint32_t w, std::uint32_t h) {
    // Offsets the tests rely on: signature 0 to 7, length 8, name 12, width 16, height 20, bit
    // depth 24, colour type 25, CRC 29, making 33 bytes in all.
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The length counts the data alone, without name or CRC: two sides of four bytes and the five
    // bytes that follow them.
    Put32Be(&b, 13);
    PutText(&b, "IHDR");
    Put32Be(&b, w);
    Put32Be(&b, h);
    // Bit depth 8 and colour type 6, which is colour with alpha; then compression, filter and
    // interlace, all 0. PngWithChunks overwrites the colour type.
    b.insert(b.end(), {8, 6, 0, 0, 0});
    Put32Be(&b, 0);
    return b;
}

struct PngCase {
    const char* name;
    Bytes bytes;
    const char* why;  // nullptr: decoded; else a part of the reason
};

// The limits are tried on both sides. 8192 x 4096 is 33554432 pixels, exactly 32 x 1024 x 1024,
// and passes; one row more is refused although neither side is over 8192. With both sides at
// 0xFFFFFFFF a product kept in 32 bits would come to 1, so such a size must not slip through as
// tiny.
TEST(CorePng, OnlyAPngOfSaneSizeIsDecoded) {
    Bytes cut = PngHead(640, 480);
    cut.resize(24);  // the height and the rest of the header missing
    Bytes signature = PngHead(1, 1);
    signature.resize(8);
    Bytes second = PngHead(640, 480);
    std::memcpy(second.data() + 12, "tEXt", 4);  // IHDR must come first
    auto text = [](const char* s) {
        Bytes b;
        PutText(&b, s);
        return b;
    };
    const PngCase cases[] = {
        {"the cabinet's size", PngHead(640, 480), nullptr},
        {"8192 wide", PngHead(8192, 1), nullptr},
        {"32 megapixels exactly", PngHead(8192, 4096), nullptr},
        {"8193 wide", PngHead(8193, 1), "8193 x 1 pixels"},
        {"8193 tall", PngHead(1, 8193), "1 x 8193 pixels"},
        {"over 32 megapixels", PngHead(8192, 4097), "8192 x 4097 pixels"},
        {"30000 x 30000", PngHead(30000, 30000), "30000 x 30000 pixels"},
        {"sides that overflow 32 bits", PngHead(0xFFFFFFFF, 0xFFFFFFFF), "4294967295 x 4294967295"},
        {"no width", PngHead(0, 480), "no width or height"},
        {"truncated IHDR", cut, "cut short"},
        {"IHDR not first", second, "cut short or missing"},
        {"signature alone", signature, "cut short"},
        {"empty", Bytes{}, "not a PNG picture"},
        {"SVG",
         text("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30000\" height=\"30000\"/>"),
         "not a PNG picture"},
        {"PPM", text("P6\n30000 30000\n255\n"), "not a PNG picture"},
        {"BMP", text("BM\x36\x00\x0c\x00\x00\x00\x00\x00\x36\x00\x00\x00"), "not a PNG picture"},
        {"JPEG", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0}, "not a PNG picture"},
        {"text", text("This is not a picture, only a line of text.\n"), "not a PNG picture"},
    };
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why = pw::core::CheckPng(c.bytes.data(), c.bytes.size());
        // An empty string is CheckPng's yes. For a refusal only a part of the reason is compared,
        // so the wording around it may change without touching the table.
        if (c.why == nullptr) {
            EXPECT_EQ(why, "");
        } else {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
}

// A PNG of the colour type given (IHDR byte 9), followed by chunks of the
// names given, each with four bytes of data.
Bytes PngWithChunks(unsigned type, std::initializer_list<const char*> chunks) {
    Bytes b = PngHead(64, 48);
    // Signature 8, length and name 8, then nine bytes into the data (width, height and bit depth):
    // byte 25 of the file.
    b[8 + 8 + 9] = static_cast<unsigned char>(type);
    for (const char* name : chunks) {
        // Each chunk comes to 16 bytes: length, name, data and CRC, four each. The CRC is filled
        // with zeros, not computed.
        Put32Be(&b, 4);
        PutText(&b, name);
        Put32Be(&b, 0);  // data
        Put32Be(&b, 0);  // CRC
    }
    return b;
}

// Transparency is told from the file alone, the same on every platform: an
// alpha channel, or a tRNS chunk before the image data.
TEST(CorePng, TransparencyIsAnAlphaChannelOrATransparentColour) {
    Bytes cut = PngWithChunks(2, {"tEXt"});
    // Takes off the four CRC bytes and two of the four data bytes. The chunk still claims four, so
    // stepping on by its stated length would lead past the end of the buffer.
    cut.resize(cut.size() - 6);
    struct Case {
        const char* name;
        Bytes bytes;
        bool transparent;
    };
    const Case cases[] = {
        {"colour with alpha", PngWithChunks(6, {"IDAT", "IEND"}), true},
        {"grey with alpha", PngWithChunks(4, {"IDAT", "IEND"}), true},
        {"colour", PngWithChunks(2, {"IDAT", "IEND"}), false},
        {"grey", PngWithChunks(0, {"IDAT", "IEND"}), false},
        {"palette", PngWithChunks(3, {"PLTE", "IDAT", "IEND"}), false},
        {"palette with tRNS", PngWithChunks(3, {"PLTE", "tRNS", "IDAT", "IEND"}), true},
        {"colour with a transparent colour", PngWithChunks(2, {"tRNS", "IDAT"}), true},
        {"a tRNS after the image data", PngWithChunks(2, {"IDAT", "tRNS", "IEND"}), false},
        {"a chunk cut short", cut, false},
        {"not a PNG", Bytes{'G', 'I', 'F', '8', '9', 'a'}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pw::core::PngHasTransparency(c.bytes.data(), c.bytes.size()), c.transparent);
    }
}

// A WAV file from its format fields; the data chunk says it holds `claimed`
// bytes and holds `held`.
struct Wav {
    // The defaults make a file that plays: tag 1 is integer PCM, and 64 bytes of data are 16
    // frames of 4 bytes. A case changes only what it is about, so a refusal can be traced to that
    // change. Other tags used are 2 for ADPCM, 3 for float and 0xFFFE for the extended format.
    std::uint32_t tag = 1, channels = 2, rate = 44100, bits = 16;
    // Wider than the field it fills and signed, so that -1 can mean "work it out" while 0 remains
    // a value a case can ask for.
    std::int64_t align = -1;  // -1: channels x bits / 8
    std::uint32_t fmtsize = 16;
    // Kept apart so that the header can lie about its data: claimed goes into the chunk's length,
    // held is how many bytes really follow.
    std::uint32_t claimed = 64, held = 64;
    bool datafirst = false, secondfmt = false, twodata = false, nofmt = false, nodata = false;
    std::uint32_t subtag = 1;  // for the extended format

    // Builds the format and data chunks on their own, then joins them in the order the flags ask
    // for and puts the RIFF header in front. Nothing is checked here, since most refusals need a
    // file that is wrong on purpose.
    Bytes Make() const {
        Bytes fmt;
        Put16Le(&fmt, tag);
        Put16Le(&fmt, channels);
        Put32Le(&fmt, rate);
        // For the defaults 2 x 16 / 8 = 4 bytes a frame, and so 176400 bytes a second in the field
        // before it.
        std::uint32_t a = align >= 0 ? static_cast<std::uint32_t>(align) : channels * bits / 8;
        Put32Le(&fmt, rate * a);
        Put16Le(&fmt, a);
        Put16Le(&fmt, bits);
        // The extension is 22 bytes: valid bits 2, speaker mask 4 and a 16-byte identifier whose
        // first two bytes are the real sample format. With the 16 plain bytes and the 2 of this
        // length it makes 40, the fmtsize the extended cases set. Mask 4 is the centre speaker, 3
        // is left and right.
        if (tag == 0xFFFE) {
            Put16Le(&fmt, 22);
            Put16Le(&fmt, bits);
            Put32Le(&fmt, channels == 1 ? 4 : 3);
            Put16Le(&fmt, subtag);
            const unsigned char guid[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
            fmt.insert(fmt.end(), guid, guid + 14);
        }
        // Cuts or pads with zeros so that the chunk is as long as it says. At 14 the bits field is
        // lost; at 18 an extended header ends right after announcing its 22 more bytes.
        fmt.resize(fmtsize, 0);
        Bytes fmtchunk;
        PutText(&fmtchunk, "fmt ");
        Put32Le(&fmtchunk, fmtsize);
        fmtchunk.insert(fmtchunk.end(), fmt.begin(), fmt.end());
        Bytes data;
        PutText(&data, "data");
        Put32Le(&data, claimed);
        // No padding byte is added for an odd length; the odd case brings its own by holding 64
        // bytes and claiming 63.
        data.insert(data.end(), held, 0x10);
        Bytes body;
        PutText(&body, "WAVE");
        auto add = [&body](const Bytes& chunk) {
            body.insert(body.end(), chunk.begin(), chunk.end());
        };
        // nodata wins over datafirst, and twodata adds a further copy at the end whatever the
        // others say.
        if (datafirst && !nodata) add(data);
        if (!nofmt) add(fmtchunk);
        if (!datafirst && !nodata) add(data);
        if (twodata) add(data);
        if (secondfmt) {
            // the same header again, with no channels, after the data
            Wav bad = *this;
            // Clearing secondfmt in the copy is what ends the recursion. With no channels the
            // second header differs from the first, so it is not a harmless repeat.
            bad.channels = 0;
            bad.secondfmt = false;
            Bytes again = bad.Make();
            // Skips the 12 bytes of RIFF, size and WAVE, then takes the 8-byte chunk head and its
            // fmtsize bytes: 12 to 36 by default. This holds only while the format chunk comes
            // first, so secondfmt cannot be combined with datafirst or nofmt.
            body.insert(body.end(), again.begin() + 12,
                        again.begin() + 20 + static_cast<long>(fmtsize));
        }
        Bytes out;
        PutText(&out, "RIFF");
        // Counts everything after this field, WAVE included. By default 4 + 24 + 72 = 100, for a
        // file of 108 bytes. It follows the bytes really there, even when the data chunk claims
        // another length.
        Put32Le(&out, static_cast<std::uint32_t>(body.size()));
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
};

struct WavCase {
    const char* name;
    Wav wav;
    const char* why;  // nullptr: played
};

// Takes a plain function pointer, which a lambda without captures turns into, so a case can be
// written in place in the table.
Wav With(void (*change)(Wav&)) {
    Wav w;
    change(w);
    return w;
}

TEST(CoreSound, WavHeadersWithinBoundsAreAllThatPlay) {
    // By default the data starts at byte 44. A claimed length of 0xFFFFFFF0 added to that in 32
    // bits wraps round to 28, inside the 108-byte file, so the end must be worked out without
    // overflow. A file with no format gives the same reason as one with its data first: in both,
    // the data is met before any format has been seen.
    const WavCase cases[] = {
        {"the game's own: 16-bit stereo 44100 Hz", Wav{}, nullptr},
        {"mono 8000 Hz 8-bit", With([](Wav& w) {
             w.channels = 1;
             w.rate = 8000;
             w.bits = 8;
         }),
         nullptr},
        {"192000 Hz 24-bit", With([](Wav& w) {
             // A frame is 6 bytes here, so the 64 bytes of data are ten frames and 4 bytes over.
             // It must still play: whole frames are not demanded.
             w.rate = 192000;
             w.bits = 24;
         }),
         nullptr},
        {"32-bit integer", With([](Wav& w) { w.bits = 32; }), nullptr},
        {"32-bit float", With([](Wav& w) {
             w.tag = 3;
             w.bits = 32;
         }),
         nullptr},
        {"extended, integer", With([](Wav& w) {
             w.tag = 0xFFFE;
             w.fmtsize = 40;
         }),
         nullptr},
        {"extended, float", With([](Wav& w) {
             w.tag = 0xFFFE;
             w.fmtsize = 40;
             w.subtag = 3;
             w.bits = 32;
         }),
         nullptr},
        {"odd data length, padded", With([](Wav& w) {
             w.claimed = 63;
             w.held = 64;
         }),
         nullptr},
        {"0 channels", With([](Wav& w) { w.channels = 0; }), "0 channels"},
        {"3 channels", With([](Wav& w) { w.channels = 3; }), "3 channels"},
        {"0 Hz", With([](Wav& w) { w.rate = 0; }), "0 Hz"},
        {"7999 Hz", With([](Wav& w) { w.rate = 7999; }), "7999 Hz"},
        {"192001 Hz", With([](Wav& w) { w.rate = 192001; }), "192001 Hz"},
        {"0 bits", With([](Wav& w) { w.bits = 0; }), "0-bit"},
        {"12 bits", With([](Wav& w) { w.bits = 12; }), "12-bit"},
        {"64-bit float", With([](Wav& w) {
             w.tag = 3;
             w.bits = 64;
         }),
         "64-bit float"},
        {"ADPCM", With([](Wav& w) {
             // The reason looked for is the sample format, not the 4 bits, so the format has to be
             // named first.
             w.tag = 2;
             w.bits = 4;
         }),
         "sample format 2"},
        {"extended ADPCM", With([](Wav& w) {
             // The outer tag and the 16 bits would pass; only the format inside the extension is
             // wrong, so that is the one to be judged.
             w.tag = 0xFFFE;
             w.fmtsize = 40;
             w.subtag = 2;
         }),
         "sample format 2"},
        {"extended, cut short", With([](Wav& w) {
             w.tag = 0xFFFE;
             w.fmtsize = 18;
         }),
         "short extended"},
        {"frame size that does not fit", With([](Wav& w) { w.align = 0; }), "0 bytes a frame"},
        {"format chunk of 14 bytes", With([](Wav& w) { w.fmtsize = 14; }),
         "format chunk of 14 bytes"},
        {"data past the end of the file", With([](Wav& w) { w.claimed = 0xFFFFFFF0; }),
         "past the end"},
        {"data cut short", With([](Wav& w) {
             w.claimed = 64;
             w.held = 20;
         }),
         "past the end"},
        {"data before the format", With([](Wav& w) { w.datafirst = true; }), "before its format"},
        {"a second format after the data", With([](Wav& w) { w.secondfmt = true; }),
         "two format chunks"},
        {"two data chunks", With([](Wav& w) { w.twodata = true; }), "two data chunks"},
        {"no format", With([](Wav& w) { w.nofmt = true; }), "before its format"},
        {"no data", With([](Wav& w) { w.nodata = true; }), "without sound data"},
    };
    for (const WavCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = c.wav.Make();
        std::string why;
        SoundKind kind = pw::core::CheckSound(b.data(), b.size(), &why);
        if (c.why == nullptr) {
            EXPECT_EQ(kind, SoundKind::kWav);
            EXPECT_EQ(why, "");
        } else {
            EXPECT_EQ(kind, SoundKind::kNone);
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
}

TEST(CoreSound, Mp3IsAnId3TagOrALayerThreeFrameAndNothingElsePlays) {
    struct Case {
        const char* name;
        Bytes bytes;
        SoundKind kind;
    };
    Bytes riffavi;
    PutText(&riffavi,
            "RIFF\x10\x00\x00\x00"
            "AVI LIST");
    Bytes cut;
    PutText(&cut, "RIFF");
    // In an MPEG frame the second byte ends the sync bits, then gives version, layer and a
    // protection bit. 0xFB is 111 11 01 1, MPEG-1 layer III; 0xF3 is 111 10 01 1, MPEG-2 layer
    // III. Layer bits 10 in 0xFD are layer II and 11 in 0xFF are layer I, so matching the sync
    // bits alone would let those through.
    const Case cases[] = {
        {"ID3 tag", {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0}, SoundKind::kMp3},
        {"MPEG-1 layer III frame", {0xFF, 0xFB, 0x90, 0x64}, SoundKind::kMp3},
        {"MPEG-2 layer III frame", {0xFF, 0xF3, 0x90, 0x64}, SoundKind::kMp3},
        {"layer I frame", {0xFF, 0xFF, 0x90, 0x64}, SoundKind::kNone},
        {"layer II frame", {0xFF, 0xFD, 0x90, 0x64}, SoundKind::kNone},
        {"RIFF that is no WAVE", riffavi, SoundKind::kNone},
        {"RIFF cut short", cut, SoundKind::kNone},
        {"a tracker module's tag",
         {'E', 'x', 't', 'e', 'n', 'd', 'e', 'd', ' ', 'M'},
         SoundKind::kNone},
        {"empty", {}, SoundKind::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_EQ(pw::core::CheckSound(c.bytes.data(), c.bytes.size(), &why), c.kind);
        // A reason goes with a refusal and only with one: missing, the player would be told
        // nothing; left over, a good file would look faulty.
        EXPECT_EQ(why.empty(), c.kind != SoundKind::kNone) << why;
    }
}

// Every picture and sound the game ships passes its check.
TEST(CoreData, TheGamesOwnFilesPass) {
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(std::string(PW_SOURCE_DIR) + "/Data")) {
        std::string path = entry.path().string();
        std::string ext = entry.path().extension().string();
        SCOPED_TRACE(path);
        Bytes bytes;
        std::string why;
        ASSERT_EQ(pw::core::ReadWholeFile(path.c_str(), pw::core::kFileSizeLimit, &bytes, &why),
                  ReadResult::kRead)
            << why;
        ASSERT_EQ(static_cast<std::uintmax_t>(bytes.size()), fs::file_size(entry.path()));
        if (ext == ".png") {
            EXPECT_EQ(pw::core::CheckPng(bytes.data(), bytes.size()), "");
        } else {
            // Whatever is neither .png nor .wav is expected to be an MP3, so a file of another
            // sort put into Data/ fails here.
            SoundKind want = ext == ".wav" ? SoundKind::kWav : SoundKind::kMp3;
            EXPECT_EQ(pw::core::CheckSound(bytes.data(), bytes.size(), &why), want) << why;
        }
        ++seen;
    }
    // Without the count an empty folder would pass. A file added to or taken from Data/ needs this
    // number changed too.
    EXPECT_EQ(seen, 12) << "the game names four pictures and six sounds, the platform its card "
                           "and the hall of fame's letters";
}

// ---- reading files ------------------------------------------------------

class CoreFiles : public ::testing::Test {
protected:
    // What has been said is remembered for the whole process, so it is forgotten before each test;
    // otherwise a line said in one test could be missing in the next. The folder's name is an
    // array because mkdtemp writes over its X's.
    void SetUp() override {
        char tmpl[] = "/tmp/pinchwell-core-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        pw::core::ForgetWhatWasSaid();
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code form does not throw, so a folder that cannot be removed does not upset
        // the end of the test.
        fs::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // A failed ASSERT leaves only this helper; the test that called it goes on, with the failure
    // recorded.
    void Write(const std::string& name, const Bytes& bytes) const {
        std::FILE* f = std::fopen(Path(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::string dir_;
};

// Reads the file on another thread: a read that blocks is a failure, not a
// hung suite (a writer is let in on the FIFO to end it).
ReadResult ReadWithoutWaiting(const std::string& path, std::string* why) {
    // std::launch::async forces a real thread: a deferred call would run only inside get(), and
    // the time limit would mean nothing. The path is copied, and the reason comes back in the
    // pair, so the thread shares nothing with the caller.
    auto read = std::async(std::launch::async, [path] {
        Bytes bytes;
        std::string w;
        ReadResult r = pw::core::ReadWholeFile(path.c_str(), pw::core::kFileSizeLimit, &bytes, &w);
        return std::make_pair(r, w);
    });
    if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << path << ": the read blocked";
        // A reader stuck opening a FIFO wakes when a writer opens it, and the close then gives it
        // the end of the file. O_NONBLOCK makes this open fail at once if no reader is there,
        // rather than block in its turn. Without this the get() below would wait for ever.
        int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
    }
    auto [r, w] = read.get();
    *why = w;
    return r;
}

TEST_F(CoreFiles, OnlyARegularFileIsRead) {
    // Nobody writes to this FIFO, so an ordinary open for reading would hang. /dev/zero is the
    // opposite trouble, a read that never ends.
    ASSERT_EQ(mkfifo(Path("fifo.png").c_str(), 0600), 0);
    fs::create_directory(Path("folder.png"));
    struct Case {
        std::string path;
        ReadResult result;
        const char* why;
    };
    const Case cases[] = {
        {Path("fifo.png"), ReadResult::kBroken, "not a regular file"},
        {Path("folder.png"), ReadResult::kBroken, "not a regular file"},
        {"/dev/zero", ReadResult::kBroken, "not a regular file"},
        {Path("none.png"), ReadResult::kMissing, "no such file"},
        {Path("none.png/inside"), ReadResult::kNoFolder, "none.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string why;
        EXPECT_EQ(ReadWithoutWaiting(c.path, &why), c.result);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

TEST_F(CoreFiles, AFileOverTheLimitIsNotRead) {
    Bytes ten(10, 'x');
    Write("ten", ten);
    Bytes bytes;
    std::string why;
    EXPECT_EQ(pw::core::ReadWholeFile(Path("ten").c_str(), 10, &bytes, &why), ReadResult::kRead);
    EXPECT_EQ(bytes, ten);
    // The vector still holds the ten bytes of the read before, so this also shows that a refusal
    // empties it. The limit itself is allowed: 10 passes at 10 and fails at 9.
    EXPECT_EQ(pw::core::ReadWholeFile(Path("ten").c_str(), 9, &bytes, &why), ReadResult::kBroken);
    EXPECT_TRUE(bytes.empty());
    // Sparse: nothing of it is on disk, and nothing of it is read.
    int fd = open(Path("huge.png").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // One byte over the limit. The reason checked below spells out 160 MiB, so a change to
    // kFileSizeLimit has to be made there as well.
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(pw::core::kFileSizeLimit + 1)), 0);
    close(fd);
    EXPECT_EQ(
        pw::core::ReadWholeFile(Path("huge.png").c_str(), pw::core::kFileSizeLimit, &bytes, &why),
        ReadResult::kBroken);
    EXPECT_NE(why.find("larger than the 160 MiB"), std::string::npos) << why;
}

// A file's status that cannot be read (a failing disk) is said as such,
// whether the file was there before or has just been made: never as "not
// a regular file".
TEST_F(CoreFiles, AStatusThatCannotBeReadIsSaidAsAnError) {
    Write("there.txt", Bytes(4, 'x'));
    const std::string eio = std::strerror(EIO);
    // One name is made by the open itself and the other exists already, so both ways to a fresh
    // descriptor are tried.
    for (const char* name : {"new.txt", "there.txt"}) {
        SCOPED_TRACE(name);
        std::string why;
        // Set right before the call, since the next fstat in the process takes the failure,
        // whoever makes it.
        fstatfails = true;
        std::FILE* f = pw::core::OpenToWrite(Path(name).c_str(), &why);
        EXPECT_FALSE(fstatfails) << "the descriptor's status is asked";
        // Cleared by hand in case it was not used up; left set, it would make some later,
        // unrelated call fail.
        fstatfails = false;
        EXPECT_EQ(f, nullptr);
        if (f != nullptr) std::fclose(f);
        EXPECT_EQ(why, "cannot be written: " + eio);
    }
    Bytes bytes;
    std::string why;
    fstatfails = true;
    EXPECT_EQ(pw::core::ReadWholeFile(Path("there.txt").c_str(), 10, &bytes, &why),
              ReadResult::kBroken);
    fstatfails = false;
    EXPECT_EQ(why, "cannot be read: " + eio);
    // and, with the disk well again, both work
    std::FILE* f = pw::core::OpenToWrite(Path("there.txt").c_str(), &why);
    ASSERT_NE(f, nullptr) << why;
    std::fclose(f);
    EXPECT_EQ(pw::core::ReadWholeFile(Path("there.txt").c_str(), 10, &bytes, &why),
              ReadResult::kRead);
    EXPECT_EQ(bytes, Bytes(4, 'x')) << "opened for writing, not emptied: that waits for the game";
}

// The part of reading a whole file that every system shares, once the
// system has it open: the limit, the memory, and reading to the end
// through reads that may each return less than asked, or fail.
class PretendFile final : public pw::core::OpenedFile {
public:
    PretendFile(std::size_t length, std::size_t piece, long long failat)
        : length_(length), piece_(piece), failat_(failat) {}
    long long Read(unsigned char* to, std::size_t most, std::string* why) override {
        ++reads;
        // Looked at only when a read begins. Failing at 4 with pieces of 4, the first read
        // succeeds and the second fails; a point in the middle of a piece is noticed at the next
        // read.
        if (failat_ >= 0 && at_ >= static_cast<std::size_t>(failat_)) {
            *why = "cannot be read: the pretend disk failed";
            return -1;
        }
        // Ten bytes in pieces of three come as 3, 3, 3 and 1; once all is read the answer is 0,
        // the end of the file.
        std::size_t n = std::min({most, piece_, length_ - at_});
        // Each byte is its own offset, modulo 256, so a piece lost, repeated or put in the wrong
        // place shows up in the comparison.
        for (std::size_t i = 0; i < n; ++i) to[i] = static_cast<unsigned char>(at_ + i);
        at_ += n;
        return static_cast<long long>(n);
    }
    // Counts failed reads too, so 0 means that the file was never touched.
    int reads = 0;

private:
    std::size_t length_;  // what the file holds now
    std::size_t piece_;   // the most one read returns
    long long failat_;    // where reading fails, or -1
    std::size_t at_ = 0;
};

TEST(CoreReadOpened, TheLimitTheMemoryAndTheReadingToTheEnd) {
    const struct {
        const char* name;
        // Told before reading, and so possibly out of date: size and length differ where a file
        // changes in between. Told 6 and holding 10, it gives 6 bytes; told 10 and holding 6, it
        // gives those 6 and still counts as read. INT64_MAX comes with the highest limit so that
        // the limit lets it by and the memory has to refuse it.
        std::int64_t size;  // as the system tells it
        std::uint64_t limit;
        std::size_t length;  // what the file holds when read
        std::size_t piece;
        long long failat;
        ReadResult result;
        std::size_t got;  // bytes read
        const char* why;  // the start of *why, when not read
    } cases[] = {
        {"exactly the limit", 10, 10, 10, 100, -1, ReadResult::kRead, 10, nullptr},
        {"one over the limit", 11, 10, 11, 100, -1, ReadResult::kBroken, 0, "larger than the"},
        {"over the limit, said in MiB", 3 << 20, 2 << 20, 3 << 20, 100, -1, ReadResult::kBroken, 0,
         "larger than the 2 MiB a file may have"},
        {"a size the system cannot tell", -1, 10, 4, 100, -1, ReadResult::kBroken, 0,
         "cannot be read"},
        {"empty", 0, 10, 0, 100, -1, ReadResult::kRead, 0, nullptr},
        {"read three bytes at a time", 10, 10, 10, 3, -1, ReadResult::kRead, 10, nullptr},
        {"shorter than it was", 10, 10, 6, 4, -1, ReadResult::kRead, 6, nullptr},
        {"longer than it was", 6, 10, 10, 100, -1, ReadResult::kRead, 6, nullptr},
        {"failing at the start", 10, 10, 10, 100, 0, ReadResult::kBroken, 0,
         "cannot be read: the pretend disk failed"},
        {"failing part-way", 10, 10, 10, 4, 4, ReadResult::kBroken, 0,
         "cannot be read: the pretend disk failed"},
        {"more than memory holds", INT64_MAX, UINT64_MAX, 0, 100, -1, ReadResult::kBroken, 0,
         "too large to read into memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PretendFile file(c.length, c.piece, c.failat);
        // Starts out filled so that each case, refused ones included, shows the old contents gone.
        Bytes bytes(3, 'x');  // whatever was there goes
        std::string why;
        EXPECT_EQ(pw::core::ReadOpenedFile(file, c.size, c.limit, &bytes, &why), c.result);
        ASSERT_EQ(bytes.size(), c.got);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            ASSERT_EQ(bytes[i], static_cast<unsigned char>(i)) << "byte " << i;
        if (c.why != nullptr) {
            EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
        }
        // Without a pretend failure, a refusal can only come from the size, the limit or the
        // memory, all of which must be settled before the first read.
        if (c.result == ReadResult::kBroken && c.failat < 0) {
            EXPECT_EQ(file.reads, 0) << "refused unread";
        }
    }
}

// One line for each file that cannot be used, however often it is asked
// for; one for a whole folder that is not there, naming where it was
// looked for.
TEST_F(CoreFiles, EachTroubleIsSaidOnce) {
    Bytes svg;
    PutText(&svg, "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    Write("svg.png", svg);
    Write("silent.wav", With([](Wav& w) { w.channels = 0; }).Make());
    Write("good.png", PngHead(4, 4));
    ASSERT_EQ(mkfifo(Path("fifo.mp3").c_str(), 0600), 0);
    const fs::path back = fs::current_path();
    // The paths below are relative, as the game's are. From here until the old folder is restored
    // there are only EXPECTs, so a failed check cannot leave later tests in a folder that is about
    // to be removed.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    StderrCapture err;
    Bytes bytes;
    for (int round = 0; round < 3; ++round) {
        EXPECT_FALSE(pw::core::ReadPicture("./svg.png", &bytes));
        EXPECT_FALSE(pw::core::ReadPicture("./none.png", &bytes));
        EXPECT_EQ(pw::core::ReadSound("./silent.wav", &bytes), SoundKind::kNone);
        EXPECT_EQ(pw::core::ReadSound("./fifo.mp3", &bytes), SoundKind::kNone);
        EXPECT_FALSE(pw::core::FileIsThere("./none.wav"));
        // Three different files are asked for in Data, through three different calls, yet they
        // share one line, because it is the folder that is missing.
        EXPECT_FALSE(pw::core::ReadPicture("./Data/bg.png", &bytes));
        EXPECT_EQ(pw::core::ReadSound("./Data/cat1a.mp3", &bytes), SoundKind::kNone);
        EXPECT_FALSE(pw::core::FileIsThere("./Data/color drop.mp3"));
        EXPECT_TRUE(pw::core::ReadPicture("./good.png", &bytes));
        // Being there is all that is asked, so a FIFO counts, although ReadSound refuses the same
        // path above.
        EXPECT_TRUE(pw::core::FileIsThere("./fifo.mp3"));
    }
    fs::current_path(back);
    // The order is that of the first round; rounds two and three add nothing, and neither do the
    // two calls that succeed. The folder is named by its full path although it was asked for as
    // ./Data.
    std::string want =
        "pinchwell: ./svg.png: not a PNG picture\n"
        "pinchwell: ./none.png: no such file\n"
        "pinchwell: ./silent.wav: WAV with 0 channels (1 or 2 play)\n"
        "pinchwell: ./fifo.mp3: not a regular file\n"
        "pinchwell: ./none.wav: no such file\n"
        "pinchwell: no folder " +
        dir_ +
        "/Data: the game looked there for its "
        "pictures and sounds\n";
    EXPECT_EQ(err.Text(), want);
}

// A system whose process is not the game's own (a frontend's core) reads
// the game's files from a folder it names, never from the working folder,
// and sends the lines the cabinet says to its own log.
std::vector<std::string> logged;
// The line comes without a newline, unlike on stderr. It is copied into a string at once, so the
// pointer need not outlive the call.
void Logged(const char* line) { logged.push_back(line); }

TEST_F(CoreFiles, AFrontendsCoreReadsFromItsFolderAndSaysItsLinesToItsLog) {
    fs::create_directories(Path("core/Data"));
    Bytes png = PngHead(4, 4);
    {
        std::FILE* f = std::fopen(Path("core/Data/bg.png").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
    }
    Write("working.png", png);
    const fs::path back = fs::current_path();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    logged.clear();
    pw::core::SendLinesTo(Logged);
    pw::posix::ReadFilesFrom(Path("core").c_str());
    StderrCapture err;
    Bytes bytes;
    // The three reads tell the rules apart: a relative path is taken from the named folder, one
    // found only in the working folder is missing, and an absolute path is used as it stands.
    EXPECT_TRUE(pw::core::ReadPicture("./Data/bg.png", &bytes)) << "from the core's folder";
    EXPECT_FALSE(pw::core::ReadPicture("./working.png", &bytes)) << "not from the working one";
    EXPECT_TRUE(pw::core::ReadPicture(Path("working.png").c_str(), &bytes)) << "a whole path";
    EXPECT_FALSE(pw::core::FileIsThere("./Sounds/cat1a.mp3"));
    EXPECT_FALSE(pw::core::FileIsThere("./Sounds/cat1a.mp3"));
    // Both this setting and the log belong to the whole process, so each is given back with
    // nullptr before the test ends. The file reported missing above is now read: having been
    // reported does not stop a file from being tried again.
    pw::posix::ReadFilesFrom(nullptr);
    EXPECT_TRUE(pw::core::ReadPicture("./working.png", &bytes)) << "the working folder again";
    pw::core::SendLinesTo(nullptr);
    // A name not used before, since one already reported would stay silent and prove nothing about
    // where the lines go.
    EXPECT_FALSE(pw::core::ReadPicture("./gone.png", &bytes));
    fs::current_path(back);
    const std::vector<std::string> want = {
        "pinchwell: ./working.png: no such file",
        "pinchwell: no folder " + dir_ +
            "/core/Sounds: the game looked there for its pictures and sounds",
    };
    EXPECT_EQ(logged, want) << "each said once, and only to the log";
    EXPECT_EQ(err.Text(), "pinchwell: ./gone.png: no such file\n") << "stderr once it is let go";
}

}  // namespace
