// files.h -- the game's pictures and sounds, read and checked before any
// decoder sees them. Shared by every platform; never included by the game.
//
// A player's Data/ folder may hold anything under the game's file names: a
// FIFO, a folder, a 30000 x 30000 picture in a few kilobytes, a sound whose
// header claims no channels. So a file is read whole, without ever blocking,
// only when it is a regular file of sane size, and its header is checked
// here; only then does the platform hand the bytes (from memory) to its
// decoder. Whatever is wrong with a file is said once on stderr.
//
// LIMITATIONS: every file is held whole in memory while it is decoded (the
// music for as long as it plays), so none may be larger than kFileSizeLimit.
// DEPENDENCIES: the C++ standard library; the system's reading of a file
// (system.h; posix/posix_files.cpp on POSIX systems).
#ifndef PINCHWELL_CORE_FILES_H
#define PINCHWELL_CORE_FILES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pw::core {

// The largest picture or sound file read: room for a quarter of an hour of
// song as a CD-quality WAV, and for the largest picture below at 8 bits a
// channel stored without any compression.
constexpr std::uint64_t kFileSizeLimit = std::uint64_t{160} << 20;

// The largest picture decoded: no side over 8192 pixels, at most 32
// megapixels (128 MiB once decoded).
constexpr std::uint32_t kPictureSideLimit = 8192;
constexpr std::uint64_t kPicturePixelLimit = std::uint64_t{32} << 20;

// ---- reading a file: the system's (system.h, section 7) ------------------
// Each system opens, asks the size and reads; the limit, the memory and the
// reading to the end are the core's (ReadOpenedFile, below).

// What ReadWholeFile and FindFile (system.h) find at a path.
enum class ReadResult {
    kRead,      // *bytes holds the whole file
    kMissing,   // no such file, in a folder that is there
    kNoFolder,  // no such file, nor the folder it would be in
    kBroken,    // there, but not a regular file, too large or unreadable
};

// A regular file a system's ReadWholeFile has opened, read through the
// system's own call.
class OpenedFile {
public:
    // Reads up to `most` bytes (never more than 16 MiB) into `to`: how
    // many, 0 at the file's end, or -1 once *why says what failed ("cannot
    // be read: ...").
    virtual long long Read(unsigned char* to, std::size_t most, std::string* why) = 0;

protected:
    ~OpenedFile() = default;
};

// The rest of every system's ReadWholeFile once it has opened a regular
// file and asked its size (negative: the system could not tell it): a size
// over limit, or one that cannot be had in memory, is refused unread, else
// the file is read to its end into *bytes. A file that shrank since is read
// as it is now, one that grew only up to the size asked.
ReadResult ReadOpenedFile(OpenedFile& file, std::int64_t size, std::uint64_t limit,
                          std::vector<unsigned char>* bytes, std::string* why);

// ---- what the bytes are (formats.cpp) -----------------------------------

// Empty when the bytes start as a PNG picture of a size the platform
// decodes (signature, then a whole IHDR of at most kPictureSideLimit a side
// and kPicturePixelLimit pixels); else why not. Only a PNG is ever decoded:
// the name of the file does not matter.
std::string CheckPng(const unsigned char* data, std::size_t size);

// Whether a PNG that passed CheckPng carries transparency: an alpha
// channel (grey or colour with alpha), or a tRNS chunk (a transparent
// colour, or alpha in the palette) before its image data. The one rule of
// every platform, whatever its decoder says: a transparent draw blends such
// a picture and leaves the pure black pixels of any other out.
bool PngHasTransparency(const unsigned char* data, std::size_t size);

enum class SoundKind { kNone, kWav, kMp3 };

// A WAV whose header is within bounds (1 or 2 channels, 8000 to 192000 Hz,
// 8, 16, 24 or 32-bit integer or 32-bit float samples, one format chunk
// ahead of one data chunk that lies within the file), or an MP3 (an ID3
// tag or a layer III frame header first). kNone for anything else, with
// *why saying what is wrong.
SoundKind CheckSound(const unsigned char* data, std::size_t size, std::string* why);

// ---- reading, checking and saying (assets.cpp) ---------------------------

// The picture at path, read and checked: true with its PNG bytes in *bytes,
// or false once its one line has been said.
bool ReadPicture(const char* path, std::vector<unsigned char>* bytes);

// The sound at path, read and checked: its kind with its bytes in *bytes,
// or kNone once its one line has been said.
SoundKind ReadSound(const char* path, std::vector<unsigned char>* bytes);

// Whether a file is at path, for a platform with no sound device (which
// does not read the sound but still owes the game the answer); a missing
// one is said, as ReadSound would.
bool FileIsThere(const char* path);

// Writes "pinchwell: <path>: <why>" on stderr, the first time the path is
// named in this run of the platform; later calls for it print nothing.
void SayOnce(const char* path, const std::string& why);

// Every line the cabinet says (its files, a demo refused, the screen it
// could not open) goes out here, without its newline: on stderr, or to
// where a system that has no stderr of its own sends it (SendLinesTo: a
// frontend's log). Null sends them to stderr again.
void SayLine(const std::string& line);
void SendLinesTo(void (*sink)(const char* line));

// A new run of the platform says everything afresh.
void ForgetWhatWasSaid();

}  // namespace pw::core

#endif
