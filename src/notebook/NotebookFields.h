#pragma once
// The notebook's own fields that a merge takes one by one: a hash of each for a print, and
// how to take it from one version into another. Not here: the id (the notebook's identity),
// pages, turns, lastPage (where the learner is reading) and updated (when, not what).

#include "notebook/ContentHasher.h"
#include "notebook/Notebook.h"

#include <array>
#include <cstdint>

namespace nolby {

struct NotebookField {
    uint64_t (*hash)(const Notebook&);
    void (*take)(Notebook& to, const Notebook& from);
    bool learnersWriting;  // a clash over it loses what the learner wrote
};

namespace detail {

template <auto Member>
uint64_t hashField(const Notebook& nb) {
    ContentHasher h;
    h.combine(nb.*Member);
    return h.finalize();
}

template <auto Member>
void takeField(Notebook& to, const Notebook& from) {
    to.*Member = from.*Member;
}

template <auto Member>
constexpr NotebookField field(bool learnersWriting = false) {
    return {&hashField<Member>, &takeField<Member>, learnersWriting};
}

}  // namespace detail

inline constexpr std::array<NotebookField, 18> notebookFields = {
    detail::field<&Notebook::title>(true),
    detail::field<&Notebook::color>(),
    detail::field<&Notebook::created>(),
    detail::field<&Notebook::pageW>(),
    detail::field<&Notebook::pageH>(),
    detail::field<&Notebook::plan>(),
    detail::field<&Notebook::step>(),
    detail::field<&Notebook::mode>(),
    detail::field<&Notebook::learner>(),
    detail::field<&Notebook::pace>(),
    detail::field<&Notebook::issue>(),
    detail::field<&Notebook::next>(),
    detail::field<&Notebook::verdict>(),
    detail::field<&Notebook::misses>(),
    detail::field<&Notebook::review>(),
    detail::field<&Notebook::parent>(),
    detail::field<&Notebook::from>(),
    detail::field<&Notebook::passage>(),
};

// Every member of Notebook, in order: those above, and those the merge takes otherwise (the
// id, pages, turns, lastPage, updated). A member added to Notebook stops the build here
// ("wrong number of structured bindings") until it is added above or named among the others,
// so no new field is silently taken from one side only. (NotebookFieldsTest checks that the
// entries above carry every field a notebook's file holds.)
inline void everyNotebookMember(const Notebook& nb) {
    [[maybe_unused]] const auto& [id, title, color, created, updated, pageW, pageH, pages, plan, step, mode, learner,
                                  pace, turns, lastPage, issue, next, verdict, misses, review, parent, from,
                                  passage] = nb;
    static_assert(notebookFields.size() + 5 == 23, "every member but the five named apart has an entry above");
}

}  // namespace nolby
