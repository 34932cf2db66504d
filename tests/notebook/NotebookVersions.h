#pragma once
// Versions of one small notebook for the merge's and the trail's tests: notes named by
// their text, edits by name, and a line that shows what a version holds.

#include "notebook/Notebook.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace nolby::test {

inline TextItem note(std::string text, double y) {
    TextItem t;
    t.x = 20;
    t.y = y;
    t.width = 300;
    t.text = std::move(text);
    t.color = "ink";
    t.size = 17;
    t.created = dateFromReference(1000);
    return t;
}

// "Tides: a@10,b@40,c@70|d@10": the title, then each page's notes (text, a turn after
// '#', height after '@'), pages apart by '|'; a stroke shows as '~'.
inline std::string describe(const Notebook& nb) {
    std::string out = nb.title + ":";
    for (size_t p = 0; p < nb.pages.size(); ++p) {
        out += p ? "|" : " ";
        for (size_t i = 0; i < nb.pages[p].items.size(); ++i) {
            const PageItem& item = nb.pages[p].items[i];
            if (i) out += ",";
            const TextItem* t = item.text();
            if (!t) {
                out += "~";
                continue;
            }
            out += t->text;
            if (t->turn) out += "#" + std::to_string(*t->turn);
            out += "@" + std::to_string(int(t->y));
        }
    }
    return out;
}

inline TextItem* findNote(Notebook& nb, std::string_view text) {
    for (Page& page : nb.pages)
        for (PageItem& item : page.items)
            if (auto* t = std::get_if<TextItem>(&item.value); t && t->text == text) return t;
    return nullptr;
}

inline TextItem& noteNamed(Notebook& nb, std::string_view text) {
    TextItem* t = findNote(nb, text);
    if (!t) ADD_FAILURE() << "no note " << text;
    static TextItem none;
    return t ? *t : none;
}

inline void removeNote(Notebook& nb, std::string_view text) {
    for (Page& page : nb.pages)
        std::erase_if(page.items, [&](const PageItem& item) { return item.text() && item.text()->text == text; });
}

inline void addNote(Notebook& nb, size_t page, size_t index, std::string text, double y) {
    auto& items = nb.pages.at(page).items;
    items.insert(items.begin() + std::ptrdiff_t(std::min(index, items.size())), PageItem(note(std::move(text), y)));
}

// "Tides": page 1 holds a, b and c, page 2 holds d.
inline Notebook tides() {
    Notebook nb;
    nb.title = "Tides";
    nb.updated = dateFromReference(2000);
    nb.pages = {Page{}, Page{}};
    nb.pages[0].items = {note("a", 10), note("b", 40), note("c", 70)};
    nb.pages[1].items = {note("d", 10)};
    return nb;
}

}  // namespace nolby::test
