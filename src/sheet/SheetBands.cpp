#include "sheet/SheetBands.h"

#include "ink/blocks/Blocks.h"

#include <algorithm>
#include <cmath>

namespace nolby::SheetBands {

namespace {

// A handwritten character's advance, as a share of the writing's size, on average over
// ordinary prose: enough to guess how many lines a note wraps to.
constexpr double kGuessAdvance = 0.5;
// The handwriting's own line height, as a share of its size.
constexpr double kGuessLineHeight = 1.42;

Rect guessNote(const TextItem& note) {
    const double size = note.size > 0 ? note.size : NotebookModel::noteSize;
    // Characters (not bytes) and the lines the text breaks itself.
    double chars = 0, breaks = 0;
    for (const char c : note.text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
        if (c == '\n') ++breaks;
    }
    const double width = note.width > size ? note.width : size;
    const double lines = std::max(1.0, std::ceil(chars * kGuessAdvance * size / width) + breaks);
    Rect r{note.x, note.y, width, lines * kGuessLineHeight * size};
    if (note.anchor && std::isfinite(note.anchor->x) && std::isfinite(note.anchor->y))
        r = r.united(note.anchor->insetBy(-8, -7));  // the ring around the words it is about
    return r;
}

Rect guessStroke(const StrokeItem& stroke) {
    Rect r = Rect::null();
    for (size_t i = 0; i + 2 < stroke.pts.size(); i += 3) {
        const double x = stroke.pts[i], y = stroke.pts[i + 1];
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        r = r.united(Rect{x, y, 0, 0});
    }
    const double w = std::isfinite(stroke.width) ? std::max(stroke.width, 0.0) : 0;
    return r.isNull() ? r : r.insetBy(-w, -w);
}

Rect guessBlock(const BlockItem& block, double pageW) {
    if (block.box) return *block.box;
    const double h = block.h && *block.h > 0 ? *block.h : 0;
    return Rect{Blocks::kMargin, block.y, pageW - 2 * Blocks::kMargin, h};
}

}  // namespace

Rect guess(const PageItem& item, double pageW) {
    Rect r = Rect::null();
    if (const TextItem* note = item.text()) r = guessNote(*note);
    else if (const StrokeItem* stroke = item.stroke()) r = guessStroke(*stroke);
    else if (const BlockItem* block = item.block()) r = guessBlock(*block, pageW);
    if (r.isNull() || !std::isfinite(r.minY()) || !std::isfinite(r.maxY())) return Rect::null();
    return r;
}

Rect of(NotebookModel& model, const PageItem& item, bool exact, bool& guessed) {
    if (exact) return model.inkBounds(item);
    if (std::optional<Rect> known = model.knownInkBounds(item)) return *known;
    guessed = true;
    return guess(item, model.nb->pageW);
}

}  // namespace nolby::SheetBands
