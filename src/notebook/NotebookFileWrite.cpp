// Writing the notebook file: fields in declaration order, optionals only when present.
#include "notebook/JsonText.h"
#include "notebook/NotebookFile.h"
#include "notebook/StrokeSamples.h"

#include <algorithm>
#include <cmath>

namespace nolby {

namespace {

// A required number that is not finite is written as the field's default.
double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// Used by writeOptRect to leave out the whole rectangle, rather than write some of its members as
// defaults, when any of the four members is NaN or infinite.
bool finiteRect(const Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h);
}

void writeUuid(JsonText& j, const char* key, const Uuid& id) { j.key(key); j.string(id.string()); }
void writeString(JsonText& j, const char* key, std::string_view s) { j.key(key); j.string(s); }
// Required numbers always get their key; a NaN or infinite value is written as the fallback, 0
// unless the caller gives one, so a NaN text width is written as 0.
void writeNumber(JsonText& j, const char* key, double v, double fallback = 0) {
    j.key(key);
    j.number(finiteOr(v, fallback));
}
void writeInt(JsonText& j, const char* key, int64_t v) { j.key(key); j.integer(v); }
// A date is written as its count of seconds from referenceSeconds, so a date that yields a
// non-finite count is written as 0.
void writeDate(JsonText& j, const char* key, Date d) { writeNumber(j, key, referenceSeconds(d)); }

// An absent optional writes neither key nor value, so a reader sees the key missing rather than
// null.
void writeOptString(JsonText& j, const char* key, const std::optional<std::string>& s) {
    if (s) writeString(j, key, *s);
}
void writeOptInt(JsonText& j, const char* key, const std::optional<int64_t>& v) {
    if (v) writeInt(j, key, *v);
}
// [[x, y], [width, height]]; a rectangle with a non-finite member is left out.
void writeOptRect(JsonText& j, const char* key, const std::optional<Rect>& r) {
    if (!r || !finiteRect(*r)) return;
    j.key(key);
    j.beginArray();
    // The members are written as they are, since the check above has already proven all four
    // finite.
    j.beginArray(); j.number(r->x); j.number(r->y); j.endArray();
    j.beginArray(); j.number(r->w); j.number(r->h); j.endArray();
    j.endArray();
}

void writeText(JsonText& j, const TextItem& t) {
    j.beginObject();
    writeUuid(j, "id", t.id);
    writeNumber(j, "x", t.x);
    writeNumber(j, "y", t.y);
    writeNumber(j, "width", t.width);
    writeString(j, "text", t.text);
    writeString(j, "color", t.color);
    writeNumber(j, "size", t.size);
    writeDate(j, "created", t.created);
    writeOptInt(j, "turn", t.turn);
    // The flag is always written, false included, unlike the optional fields around it.
    j.key("spoken");
    j.boolean(t.spoken);
    writeOptRect(j, "anchor", t.anchor);
    writeOptString(j, "about", t.about);
    j.endObject();
}

void writeStroke(JsonText& j, const StrokeItem& s) {
    j.beginObject();
    writeUuid(j, "id", s.id);
    j.key("pts");
    j.beginArray();
    // Nearly every stroke holds finite samples only: written as they are, without a copy.
    if (std::all_of(s.pts.begin(), s.pts.end(), [](float v) { return std::isfinite(v); }))
        for (float v : s.pts) j.number(v);
    else
        for (float v : finiteSamples(s.pts)) j.number(v);
    j.endArray();
    writeString(j, "color", s.color);
    writeNumber(j, "width", s.width);
    writeString(j, "tool", s.tool);
    writeDate(j, "created", s.created);
    writeOptInt(j, "turn", s.turn);
    j.endObject();
}

void writeBlock(JsonText& j, const BlockItem& b) {
    j.beginObject();
    writeUuid(j, "id", b.id);
    writeString(j, "json", b.json);
    writeNumber(j, "dx", b.dx);
    writeNumber(j, "y", b.y);
    // The optional height is left out both when absent and when not finite, where a required
    // number would be written as 0 instead.
    if (b.h && std::isfinite(*b.h)) writeNumber(j, "h", *b.h);
    j.key("seed");
    j.unsignedInteger(b.seed);
    writeOptInt(j, "turn", b.turn);
    writeDate(j, "created", b.created);
    writeOptString(j, "image", b.image);
    writeOptRect(j, "box", b.box);
    j.endObject();
}

// {"text":{"_0":{...}}} and likewise "stroke" and "block".
void writeItem(JsonText& j, const PageItem& item) {
    // The key comes from the variant's index, so this array's order has to follow the order of
    // PageItem's alternatives: a value at index 1 writes "stroke".
    static constexpr const char* caseKeys[] = {"text", "stroke", "block"};
    j.beginObject();
    j.key(caseKeys[item.value.index()]);
    j.beginObject();
    j.key("_0");
    // Anything that is neither a note nor a stroke is taken to be a block.
    if (const TextItem* t = item.text()) writeText(j, *t);
    else if (const StrokeItem* s = item.stroke()) writeStroke(j, *s);
    else writeBlock(j, *item.block());
    j.endObject();
    j.endObject();
}

void writePage(JsonText& j, const Page& p) {
    j.beginObject();
    writeUuid(j, "id", p.id);
    j.key("items");
    j.beginArray();
    for (const PageItem& item : p.items) writeItem(j, item);
    j.endArray();
    // Absent carry leaves the key out; present, it is written whether true or false.
    if (p.carry) {
        j.key("carry");
        j.boolean(*p.carry);
    }
    j.endObject();
}

void writeTurn(JsonText& j, const Turn& t) {
    j.beginObject();
    writeDate(j, "at", t.at);
    writeString(j, "read", t.read);
    writeString(j, "kind", t.kind);
    writeString(j, "reply", t.reply);
    writeInt(j, "page", t.page);
    j.endObject();
}

// About as much text as the notebook takes, rather more than less: every number at its longest
// ("-1.1754944e-38,"), strings with room for escapes, each item's keys, id and date. Taken at
// once, a file of tens of megabytes is written without being copied as it grows.
size_t roomFor(const Notebook& n) {
    // A string counts its length, a quarter more for escapes and 3 for its quotes and comma: a
    // 40-byte string counts 40 + 10 + 3 = 53.
    auto text = [](const std::string& s) { return s.size() + s.size() / 4 + 3; };
    auto optText = [&](const std::optional<std::string>& s) { return s ? text(*s) : 0; };
    // The fixed 1024 covers the top-level keys, ids, dates and plain numbers.
    size_t bytes = 1024 + text(n.title) + text(n.learner) + optText(n.plan) + optText(n.next) + optText(n.from) +
                   optText(n.passage);
    if (n.review)
        for (const std::string& r : *n.review) bytes += text(r);
    for (const Turn& t : n.turns) bytes += 128 + text(t.read) + text(t.kind) + text(t.reply);
    for (const Page& p : n.pages) {
        bytes += 96;
        for (const PageItem& item : p.items) {
            // The 320 per item covers its keys, id, date and numbers, before the text each kind
            // carries.
            bytes += 320;
            if (const TextItem* t = item.text()) bytes += text(t->text) + text(t->color) + optText(t->about);
            else if (const StrokeItem* s = item.stroke()) bytes += 16 * s->pts.size() + text(s->color) + text(s->tool);
            else bytes += text(item.block()->json) + optText(item.block()->image);
        }
    }
    // Too high a count costs only unused memory; too low a count makes the text grow, and be
    // copied, while it is written.
    return bytes;
}

void writePages(JsonText& j, const Notebook& n) {
    j.key("pages");
    j.beginArray();
    for (const Page& p : n.pages) writePage(j, p);
    j.endArray();
}

// Next to the id, so a reader that wants only which version a file is finds it early.
void writeRevision(JsonText& j, const Revision& revision) {
    // The revision's id is always written; the ancestor list is left out when empty rather than
    // written as [].
    writeUuid(j, "rev", revision.id);
    if (revision.ancestors.empty()) return;
    j.key("revs");
    j.beginArray();
    for (const Uuid& r : revision.ancestors) j.string(r.string());
    j.endArray();
}

}  // namespace

std::string NotebookFile::encode(const Notebook& n, const Revision* revision) {
    JsonText j;
    // Each uuid is given 40 bytes, the revision's own plus one per ancestor, so three ancestors
    // add 160.
    j.reserve(roomFor(n) + (revision ? 40 * (1 + revision->ancestors.size()) : 0));
    j.beginObject();
    writeUuid(j, "id", n.id);
    if (revision) writeRevision(j, *revision);
    writeString(j, "title", n.title);
    writeString(j, "color", n.color);
    writeDate(j, "created", n.created);
    writeDate(j, "updated", n.updated);
    // NaN or infinite page sizes are written as 400 and 869, not as 0.
    writeNumber(j, "pageW", n.pageW, 400);
    writeNumber(j, "pageH", n.pageH, 869);
    writePages(j, n);
    writeOptString(j, "plan", n.plan);
    writeInt(j, "step", n.step);
    writeString(j, "mode", n.mode);
    writeString(j, "learner", n.learner);
    writeInt(j, "pace", n.pace);
    j.key("turns");
    j.beginArray();
    for (const Turn& t : n.turns) writeTurn(j, t);
    j.endArray();
    writeInt(j, "lastPage", n.lastPage);
    writeOptInt(j, "issue", n.issue);
    writeOptString(j, "next", n.next);
    writeOptString(j, "verdict", n.verdict);
    writeOptInt(j, "misses", n.misses);
    if (n.review) {
        j.key("review");
        j.beginArray();
        for (const std::string& r : *n.review) j.string(r);
        j.endArray();
    }
    if (n.parent) writeUuid(j, "parent", *n.parent);
    writeOptString(j, "from", n.from);
    writeOptString(j, "passage", n.passage);
    j.endObject();
    return j.take();
}

// Returns the first limit the notebook breaks, checked in this order, as a reason a sentence can
// include; within every limit it returns nullopt.
std::optional<std::string> NotebookFile::unreadable(const Notebook& n, size_t bytes) {
    auto most = [](size_t bound, const char* what) {
        return "it has more " + std::string(what) + " than a notebook file may hold (" + std::to_string(bound) + ")";
    };
    if (bytes > maxBytes)
        return "it is larger than a notebook file may be (" + std::to_string(maxBytes >> 20) + " MB)";
    if (n.pages.size() > maxPages) return most(maxPages, "pages");
    if (n.turns.size() > maxTurns) return most(maxTurns, "turns");
    // A notebook without a review list is within this limit.
    if (n.review && n.review->size() > maxReview) return most(maxReview, "ideas to review");
    for (const Page& page : n.pages) {
        if (page.items.size() > maxItemsPerPage) return most(maxItemsPerPage, "items on a page");
        for (const PageItem& item : page.items)
            if (const StrokeItem* stroke = item.stroke(); stroke && stroke->pts.size() > maxStrokeNumbers)
                return most(maxStrokeNumbers / 3, "points in a pen stroke");
    }
    return std::nullopt;
}

}  // namespace nolby
