/*
 * Computes a 64-bit digest in two 64-bit lanes, each taking eight bytes of every sixteen-byte
 * block, and mixes the lanes together at the end. add() accepts pieces of any size: bytes short of
 * a block wait in carry_, so the result depends only on the concatenation of the pieces. finish()
 * pads the tail with zeros and must come after the last add().
 */
#include "platform/ContentDigest.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

namespace nolby {

// Size and seed both enter the starting state. Inputs that differ only by trailing zero bytes pad
// alike, but their different lengths make them start apart.
ContentDigest::ContentDigest(uint64_t size, uint64_t seed)
    : a_(size ^ 0x9E3779B97F4A7C15ull ^ seed), b_((~size ^ std::rotl(seed, 17)) * 0xC2B2AE3D27D4EB4Full) {}

void ContentDigest::add(std::string_view bytes) {
    // A block left partly filled by an earlier add() is completed first.
    if (carried_) {
        const size_t take = std::min(bytes.size(), sizeof carry_ - carried_);
        std::memcpy(carry_ + carried_, bytes.data(), take);
        carried_ += take;
        bytes.remove_prefix(take);
        if (carried_ < sizeof carry_) return;
        block(carry_);
        carried_ = 0;
    }
    for (; bytes.size() >= sizeof carry_; bytes.remove_prefix(sizeof carry_)) block(bytes.data());
    std::memcpy(carry_, bytes.data(), bytes.size());
    carried_ = bytes.size();
}

uint64_t ContentDigest::finish() {
    // When the length is an exact multiple of 16, a whole zero block is still processed.
    std::memset(carry_ + carried_, 0, sizeof carry_ - carried_);
    block(carry_);
    uint64_t z = a_ ^ std::rotl(b_, 32);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void ContentDigest::block(const char* at) {
    uint64_t w0 = 0, w1 = 0;
    // memcpy reads each eight-byte word without any alignment requirement on `at`.
    std::memcpy(&w0, at, 8);
    std::memcpy(&w1, at + 8, 8);
    a_ = std::rotl(a_ ^ w0, 29) * 0x9E3779B97F4A7C15ull;
    b_ = std::rotl(b_ ^ w1, 31) * 0xFF51AFD7ED558CCDull;
}

uint64_t ContentDigest::of(std::string_view bytes, uint64_t seed) {
    ContentDigest digest(bytes.size(), seed);
    digest.add(bytes);
    return digest.finish();
}

std::string ContentDigest::text(uint64_t digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    // Digits are filled from the last one, so 0xff becomes "00000000000000ff".
    for (int i = 15; i >= 0; --i, digest >>= 4) out[size_t(i)] = digits[digest & 15];
    return out;
}

bool ContentDigest::parse(std::string_view text, uint64_t& digest) {
    if (text.size() != 16) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    // from_chars also accepts upper-case digits, which the loop above has already refused.
    return std::from_chars(text.data(), text.data() + text.size(), digest, 16).ec == std::errc();
}

}  // namespace nolby
