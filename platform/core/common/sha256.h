// sha256.h -- SHA-256 (FIPS 180-4), for naming what a demo was played with
// and for knowing a kept game again. Never included by the game.
#ifndef PINCHWELL_CORE_SHA256_H
#define PINCHWELL_CORE_SHA256_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace pw::core {

class Sha256 {
public:
    Sha256();
    void Add(const void* bytes, std::size_t size);
    void Add(const std::string& text) { Add(text.data(), text.size()); }
    // The digest, in hex, of the first `bytes` bytes (at most 32). Ends
    // the hash: nothing more may be added.
    std::string Hex(std::size_t bytes = 32);

private:
    void Block(const unsigned char* block);
    std::uint32_t state_[8];
    unsigned char buffer_[64];
    std::size_t used_ = 0;
    std::uint64_t length_ = 0;
};

// The whole hash of text, in hex.
std::string Sha256Hex(const std::string& text, std::size_t bytes = 32);

}  // namespace pw::core

#endif
