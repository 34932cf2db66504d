#pragma once
// Which items of a notebook lie on the same paper: every pair of items on a page whose ink
// meets, by their ink rectangles or by their solid ink. The note being typed counts as an
// item of its page. Marks, dive holes, links and page-turn marks are drawn over other ink on
// purpose, and so is the ring of a margin note: they do not count. And which items the
// writer is still writing where they no longer stand.

#include "model/InkCache.h"
#include "model/NotebookModel.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace nolby::test {

// One item's ink on its page, named for a failure message.
struct Inked {
    std::string name;
    std::vector<InkOpRef> ops;
};

inline std::string pointText(double y) {
    char s[32];
    std::snprintf(s, sizeof s, "%.1f", y);
    return s;
}

// The counted items of a page, in page order, the note being typed last.
inline std::vector<Inked> inkedItems(NotebookModel& m, int page) {
    std::vector<Inked> out;
    for (const PageItem& item : m.nb->pages.at(page).items) {
        if (const BlockItem* b = item.block()) {
            const std::string kind = NotebookModel::kind(*b);
            if (kind == "mark" || kind == "hole" || kind == "link" || kind == "pto") continue;
            out.push_back({kind + " at " + pointText(b->y), m.entry(item).ops});
        } else if (const TextItem* t = item.text()) {
            TextItem bare = *t;
            bare.anchor.reset();
            out.push_back({"note \"" + t->text + "\" at " + pointText(t->y),
                           InkCache::build(PageItem(bare), m.geo(), m.accent(), {})});
        } else {
            out.push_back({"stroke", m.entry(item).ops});
        }
    }
    if (const auto& e = m.editing.get(); e && e->page == page) {
        TextItem typed;
        typed.id = e->id, typed.x = e->x, typed.y = e->y, typed.width = e->width, typed.text = e->text;
        typed.about = e->about, typed.size = NotebookModel::noteSize, typed.color = "learner";
        out.push_back({"open note at " + pointText(e->y), InkCache::build(PageItem(typed), m.geo(), m.accent(), {})});
    }
    return out;
}

inline Rect inkRect(const Inked& item) {
    Rect b = Rect::null();
    for (const InkOpRef& op : item.ops) b = b.united(op->bounds());
    return b;
}

// Every pair of items on a page whose ink rectangles share some area (edges that touch do
// not), with the rectangles' vertical extents.
inline std::vector<std::string> rectOverlaps(NotebookModel& m, int page) {
    const std::vector<Inked> items = inkedItems(m, page);
    std::vector<Rect> rects;
    for (const Inked& item : items) rects.push_back(inkRect(item));
    std::vector<std::string> out;
    for (size_t i = 0; i < items.size(); ++i)
        for (size_t j = i + 1; j < items.size(); ++j) {
            const Rect shared = rects[i].intersected(rects[j]);
            if (shared.isNull() || !(shared.width() > 0) || !(shared.height() > 0)) continue;
            out.push_back(items[i].name + " (" + pointText(rects[i].minY()) + "–" + pointText(rects[i].maxY()) + ") / " +
                          items[j].name + " (" + pointText(rects[j].minY()) + "–" + pointText(rects[j].maxY()) + ")");
        }
    return out;
}

// The solid ink of one item: its pixels at one a point where the ink covers at least half.
struct InkMask {
    int x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<uint8_t> solid;
    bool at(int x, int y) const { return x >= x0 && y >= y0 && x < x0 + w && y < y0 + h && solid[(y - y0) * w + x - x0]; }
};

inline InkMask maskOf(const std::vector<InkOpRef>& ops, const Geo& geo) {
    InkMask m;
    Rect b = Rect::null();
    for (const InkOpRef& op : ops) b = b.united(op->bounds());
    b = b.intersected({0, 0, geo.pageW, geo.pageH});
    if (b.isNull()) return m;
    m.x0 = static_cast<int>(std::floor(b.minX())), m.y0 = static_cast<int>(std::floor(b.minY()));
    m.w = static_cast<int>(std::ceil(b.maxX())) - m.x0, m.h = static_cast<int>(std::ceil(b.maxY())) - m.y0;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, m.w, m.h);
    cairo_t* cr = cairo_create(s);
    cairo_translate(cr, -m.x0, -m.y0);
    for (const InkOpRef& op : ops) op->draw(cr, 1);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    m.solid.resize(size_t(m.w) * m.h);
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) m.solid[y * m.w + x] = data[y * stride + x] >= 128;
    cairo_surface_destroy(s);
    return m;
}

// Every pair of items on a page whose solid ink meets, with the pixels they share.
inline std::vector<std::string> pixelOverlaps(NotebookModel& m, int page) {
    const std::vector<Inked> items = inkedItems(m, page);
    std::vector<InkMask> masks;
    for (const Inked& item : items) masks.push_back(maskOf(item.ops, m.geo()));
    std::vector<std::string> out;
    for (size_t i = 0; i < masks.size(); ++i)
        for (size_t j = i + 1; j < masks.size(); ++j) {
            const InkMask &a = masks[i], &b = masks[j];
            const int x0 = std::max(a.x0, b.x0), x1 = std::min(a.x0 + a.w, b.x0 + b.w);
            const int y0 = std::max(a.y0, b.y0), y1 = std::min(a.y0 + a.h, b.y0 + b.h);
            int shared = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) shared += a.at(x, y) && b.at(x, y);
            if (shared > 0) out.push_back(items[i].name + " / " + items[j].name + ": " + std::to_string(shared) + " px");
        }
    return out;
}

// Either measure over every page, each finding prefixed with its page.
template <class PerPage>
std::vector<std::string> onEveryPage(NotebookModel& m, PerPage perPage) {
    std::vector<std::string> out;
    for (int page = 0; page < static_cast<int>(m.nb->pages.size()); ++page)
        for (const std::string& o : perPage(m, page)) out.push_back("page " + std::to_string(page) + ": " + o);
    return out;
}

// Items whose writing is still under way somewhere else than where they stand: the writer
// writes a job's operations where they were when it was queued, so an item moved since
// would come out over whatever took its old place.
inline std::vector<std::string> writtenElsewhere(NotebookModel& m) {
    std::vector<std::string> out;
    for (const Scribe::Job& job : m.scribe->jobs())
        for (const Page& page : m.nb->pages)
            for (const PageItem& item : page.items) {
                if (item.id() != job.item) continue;
                const Rect written = inkRect({"", job.ops}), standing = inkRect({"", m.entry(item).ops});
                if (page.id != job.page) out.push_back("an item written on another page than its own");
                else if (std::fabs(written.minY() - standing.minY()) > 0.01)
                    out.push_back("an item written at " + pointText(written.minY()) + " stands at " + pointText(standing.minY()));
            }
    return out;
}

inline std::vector<std::string> rectOverlaps(NotebookModel& m) { return onEveryPage(m, [](NotebookModel& n, int p) { return rectOverlaps(n, p); }); }
inline std::vector<std::string> pixelOverlaps(NotebookModel& m) { return onEveryPage(m, [](NotebookModel& n, int p) { return pixelOverlaps(n, p); }); }

}  // namespace nolby::test
