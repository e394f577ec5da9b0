// assets.cpp -- a picture or sound of the game's, read and checked, and the
// one line said about it when it cannot be used, and where the cabinet's
// lines go. The same on every platform: the system's own part is opening
// the file (ReadWholeFile, FindFile); the reading of a whole file once it
// is open is here.
#include "files.h"
#include "system.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <stdexcept>

namespace pw::core {
namespace {

void (*sink)(const char*) = nullptr;

// The paths (and folders) already said this run. The game names ten files.
std::vector<std::string>& Said() {
    static std::vector<std::string> said;
    return said;
}

bool FirstTime(const std::string& key) {
    std::vector<std::string>& said = Said();
    if (std::find(said.begin(), said.end(), key) != said.end()) return false;
    said.push_back(key);
    return true;
}

// A missing Data/ is one line for the folder, not one for each file in it.
void SayUnread(const char* path, ReadResult result, const std::string& why) {
    if (result == ReadResult::kNoFolder) {
        if (FirstTime("folder:" + why)) {
            SayLine("pinchwell: no folder " + why +
                    ": the game looked there for its pictures and sounds");
        }
        return;
    }
    SayOnce(path, why);
}

}  // namespace

ReadResult ReadOpenedFile(OpenedFile& file, std::int64_t size, std::uint64_t limit,
                          std::vector<unsigned char>* bytes, std::string* why) {
    bytes->clear();
    auto broken = [why](const std::string& what) {
        *why = what;
        return ReadResult::kBroken;
    };
    if (size < 0) return broken("cannot be read");
    std::uint64_t want = static_cast<std::uint64_t>(size);
    if (want > limit)
        return broken("larger than the " + std::to_string(limit >> 20) + " MiB a file may have");
    if (want > SIZE_MAX) return broken("too large to read into memory");
    try {
        bytes->resize(static_cast<std::size_t>(want));
    } catch (const std::bad_alloc&) {
        return broken("too large to read into memory");
    } catch (const std::length_error&) {
        return broken("too large to read into memory");
    }
    // at most 16 MiB a call, which any system's read takes
    constexpr std::size_t kPiece = std::size_t{1} << 24;
    std::size_t got = 0;
    while (got < bytes->size()) {
        long long n = file.Read(bytes->data() + got, std::min(bytes->size() - got, kPiece), why);
        if (n < 0) {
            *bytes = {};
            return ReadResult::kBroken;
        }
        if (n == 0) break;  // shorter than it was a moment ago
        got += static_cast<std::size_t>(n);
    }
    bytes->resize(got);
    return ReadResult::kRead;
}

void SayOnce(const char* path, const std::string& why) {
    if (!FirstTime(path)) return;
    SayLine(std::string("pinchwell: ") + path + ": " + why);
}

void SayLine(const std::string& line) {
    if (sink != nullptr) {
        sink(line.c_str());
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

void SendLinesTo(void (*to)(const char* line)) { sink = to; }

void ForgetWhatWasSaid() { Said() = {}; }

bool ReadPicture(const char* path, std::vector<unsigned char>* bytes) {
    std::string why;
    ReadResult r = ReadWholeFile(path, kFileSizeLimit, bytes, &why);
    if (r != ReadResult::kRead) {
        SayUnread(path, r, why);
        return false;
    }
    why = CheckPng(bytes->data(), bytes->size());
    if (why.empty()) return true;
    SayOnce(path, why);
    *bytes = {};
    return false;
}

SoundKind ReadSound(const char* path, std::vector<unsigned char>* bytes) {
    std::string why;
    ReadResult r = ReadWholeFile(path, kFileSizeLimit, bytes, &why);
    if (r != ReadResult::kRead) {
        SayUnread(path, r, why);
        return SoundKind::kNone;
    }
    SoundKind kind = CheckSound(bytes->data(), bytes->size(), &why);
    if (kind != SoundKind::kNone) return kind;
    SayOnce(path, why);
    *bytes = {};
    return SoundKind::kNone;
}

bool FileIsThere(const char* path) {
    std::string why;
    ReadResult r = FindFile(path, &why);
    if (r == ReadResult::kRead) return true;
    SayUnread(path, r, why);
    return false;
}

}  // namespace pw::core
