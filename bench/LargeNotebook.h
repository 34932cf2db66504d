#pragma once
// Large notebooks, made for the benches rather than kept in the repository: a learner's
// years in one lesson, as pages of handwriting (pen strokes with every sample the pen gave,
// their coordinates as a tablet reports them), of typed notes, and of mixed pages (notes,
// strokes and tutor blocks), grown to a size in bytes of its file. The same notebook every
// run: its samples and ids are drawn from a fixed seed.

#include "notebook/Notebook.h"
#include "notebook/NotebookFile.h"

#include <cstdint>
#include <string>

namespace nolby::bench {

enum class LargeShape { strokes, notes, mixed };

inline const char* shapeName(LargeShape shape) {
    switch (shape) {
    case LargeShape::strokes: return "strokes";
    case LargeShape::notes: return "notes";
    case LargeShape::mixed: return "mixed";
    }
    return "";
}

// SplitMix64: fixed draws for samples and ids.
struct Draws {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double unit() { return double(next() >> 11) * 0x1p-53; }
    Uuid id() {
        Uuid u;
        for (int half = 0; half < 2; ++half) {
            const uint64_t bits = next();
            for (int i = 0; i < 8; ++i) u.bytes[size_t(half * 8 + i)] = uint8_t(bits >> (8 * i));
        }
        u.bytes[6] = uint8_t((u.bytes[6] & 0x0F) | 0x40);
        u.bytes[8] = uint8_t((u.bytes[8] & 0x3F) | 0x80);
        return u;
    }
};

// A stroke of `samples` points wandering from (x, y), as a pen writes a word.
inline StrokeItem penStroke(Draws& d, double x, double y, int samples, Date when) {
    StrokeItem s{{}, "learner", 2.4, "pen"};
    s.id = d.id();
    s.created = when;
    s.turn = 3;
    s.pts.reserve(size_t(samples) * 3);
    for (int k = 0; k < samples; ++k) {
        x += 0.4 + 1.6 * d.unit();
        y += 3 * (d.unit() - 0.5);
        s.pts.push_back(float(x));
        s.pts.push_back(float(y));
        s.pts.push_back(float(0.2 + 0.8 * d.unit()));
    }
    return s;
}

inline TextItem typedNote(Draws& d, double y, const std::string& text, Date when) {
    TextItem t;
    t.id = d.id();
    t.x = 24;
    t.y = y;
    t.width = 540;
    t.text = text;
    t.color = "learner";
    t.size = 17;
    t.created = when;
    t.turn = 2;
    return t;
}

inline BlockItem tutorBlock(Draws& d, double y, int n, Date when) {
    BlockItem b;
    b.id = d.id();
    b.json = R"({"t":"p","text":"The numerator counts the parts we take, the denominator the parts the whole is cut )"
             R"(into: )" + std::to_string(n) + R"( quarters make )" + std::to_string(n) + R"(\/4.","size":18})";
    b.y = y;
    b.h = 36;
    b.seed = d.next();
    b.turn = 2;
    b.created = when;
    return b;
}

// One page of the shape; `n` numbers it.
inline Page largePage(Draws& d, LargeShape shape, int n) {
    Page page;
    page.id = d.id();
    const Date when = dateFromReference(780000000 + 60.0 * n);
    switch (shape) {
    case LargeShape::strokes:
        // 2,000 strokes of about 60 samples: a page written over edge to edge.
        for (int i = 0; i < 2000; ++i)
            page.items.emplace_back(penStroke(d, 20 + (i % 12) * 45, 60 + (i / 12) * 9.0, 40 + int(d.next() % 40), when));
        break;
    case LargeShape::notes: {
        std::string text;
        while (text.size() < 1000) text += "the tide comes in twice a day, {blue:pulled by the moon} ";
        for (int i = 0; i < 20; ++i) page.items.emplace_back(typedNote(d, 100 + 60 * i, text, when));
        break;
    }
    case LargeShape::mixed:
        for (int i = 0; i < 8; ++i)
            page.items.emplace_back(typedNote(d, 80 + 30 * i, "A note on fractions, $\\frac{3}{4}$, line " + std::to_string(i), when));
        for (int i = 0; i < 10; ++i) page.items.emplace_back(penStroke(d, 40, 400 + 20 * i, 60, when));
        for (int i = 0; i < 6; ++i) page.items.emplace_back(tutorBlock(d, 500 + 40 * i, n, when));
        break;
    }
    return page;
}

// A notebook of the shape whose file is at least `bytes` long.
inline Notebook largeNotebook(LargeShape shape, size_t bytes, uint64_t seed = 61) {
    Draws d{seed};
    Notebook n;
    n.id = d.id();
    n.title = std::string("A large notebook of ") + shapeName(shape);
    n.issue = 1;
    n.pageW = 600;
    n.pageH = 1600;
    n.created = dateFromReference(780000000);
    n.updated = dateFromReference(790000000);
    n.plan = R"({"steps":["Tides","The moon","Springs and neaps"],"art":"a harbour at low tide"})";
    n.pages.clear();
    const size_t page = NotebookFile::encode([&] {
        Notebook one = n;
        Draws probe{seed};
        one.pages = {largePage(probe, shape, 0)};
        return one;
    }()).size();
    const size_t pages = (bytes + page - 1) / page;
    for (size_t p = 0; p < pages; ++p) n.pages.push_back(largePage(d, shape, int(p)));
    n.lastPage = int64_t(n.pages.size()) - 1;
    return n;
}

}  // namespace nolby::bench
