#include "notebook/Revision.h"

#include "platform/ContentDigest.h"

#include <algorithm>

namespace nolby {

Revision Revision::madeFrom(const Uuid& id, const std::vector<Revision>& parents) {
    Revision out;
    out.id = id;
    const auto take = [&](const Uuid& r) {
        if (out.ancestors.size() >= kept || r == id) return;
        if (std::find(out.ancestors.begin(), out.ancestors.end(), r) == out.ancestors.end()) out.ancestors.push_back(r);
    };
    for (const Revision& p : parents) take(p.id);
    // A generation at a time: a merge's two sides both keep their nearest ancestors.
    size_t deepest = 0;
    for (const Revision& p : parents) deepest = std::max(deepest, p.ancestors.size());
    for (size_t depth = 0; depth < deepest; ++depth)
        for (const Revision& p : parents)
            if (depth < p.ancestors.size()) take(p.ancestors[depth]);
    return out;
}

Revision Revision::ofContent(std::string_view bytes) {
    Revision out;
    // A version 8 (made, not drawn) UUID, as copies' ids are made from what they hold; seeded
    // apart from those, so a revision never equals a notebook's id made from the same bytes.
    for (uint64_t half = 0; half < 2; ++half) {
        const uint64_t bits = ContentDigest::of(bytes, 0x5245560000000000ull + half);
        for (int i = 0; i < 8; ++i) out.id.bytes[size_t(half * 8 + i)] = uint8_t(bits >> (8 * i));
    }
    out.id.bytes[6] = uint8_t((out.id.bytes[6] & 0x0F) | 0x80);
    out.id.bytes[8] = uint8_t((out.id.bytes[8] & 0x3F) | 0x80);
    return out;
}

bool Revision::descendsFrom(const Uuid& r) const {
    return std::find(ancestors.begin(), ancestors.end(), r) != ancestors.end();
}

bool Revision::names(const Uuid& r) const { return id == r || descendsFrom(r); }

}  // namespace nolby
