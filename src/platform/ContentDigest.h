#pragma once
// The one digest of a file's content: which version of a notebook file a run knows, what came
// out of a save's exchange, what a hand-over was made from, the id of a copy. 64 bits over the
// length and the bytes, taken sixteen bytes at a time in two lanes (a save compares a file as
// large as a notebook gets with what it expects there, so this runs at the speed of memory),
// fed in pieces of any size. The same on every run and machine.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nolby {

class ContentDigest {
public:
    // `size`: how many bytes will be added in all; `seed`: another digest of the same bytes.
    explicit ContentDigest(uint64_t size, uint64_t seed = 0);
    void add(std::string_view bytes);
    uint64_t finish();

    static uint64_t of(std::string_view bytes, uint64_t seed = 0);
    // Sixteen lower-case hexadecimal digits, as file names carry a digest; and back (none for
    // anything else).
    static std::string text(uint64_t digest);
    static bool parse(std::string_view text, uint64_t& digest);

private:
    void block(const char* at);
    uint64_t a_, b_;
    char carry_[16] = {};
    size_t carried_ = 0;
};

}  // namespace nolby
