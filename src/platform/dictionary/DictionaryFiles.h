#pragma once
// Inside Dictionary: the mapped database files and the steps of a look-up over them (the
// spellings a phrase is tried as, its base forms, the synsets' lines and their glosses).

#include "platform/MappedFile.h"
#include "platform/dictionary/Dictionary.h"
#include "platform/dictionary/SortedLines.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nolby {

struct Dictionary::Files {
    static constexpr size_t kParts = 4;
    // Every file of the database, each line sorted by its first field except the data files,
    // whose lines are found by their byte offset.
    std::vector<MappedFile> mapped;
    std::array<SortedLines, kParts> index, data, exceptions;

    // Maps the eight index and data files and the four exception lists; null when any is
    // missing or unreadable.
    static std::shared_ptr<const Files> open(const std::filesystem::path& folder);
};

namespace wordnet {

using Part = Dictionary::PartOfSpeech;
inline constexpr std::array<Part, 4> kParts{Part::noun, Part::verb, Part::adjective, Part::adverb};
// No lemma of the database has more than 59 senses in one part of speech.
inline constexpr size_t kMostSenses = 128;

// The database's name for a part of speech in its file names: "noun", "verb", "adj", "adv".
const char* stem(Part part);

// The keys a key (lower case, words joined by "_") is looked for as in the index, first to
// last, no repeats: as it is; with "_" as hyphens; with hyphens as "_"; with neither ("et
// cetera" is "etcetera"); without full stops ("oct." is "oct").
std::vector<std::string> spellings(std::string_view key);

// The index's lemmas for a key in one part of speech: each of its spellings the index holds.
std::vector<std::string> lemmas(const Dictionary::Files& files, std::string_view key, Part part);

// What morphology makes of a key in one part of speech: the base forms to look for, first to
// last, not yet looked for (some may not be in the index). A key in the part's exception
// list has only the bases listed there; any other word loses the first of the part's endings
// that leaves a lemma; a collocation is an inflected collocation, a verb with a preposition
// after it ("looked up"), or a phrase of inflected words ("attorneys general").
std::vector<std::string> baseForms(const Dictionary::Files& files, std::string_view key, Part part);

// The byte offsets of a lemma's synsets in its part's data file, in sense order, read from
// its index line.
std::vector<size_t> synsetOffsets(std::string_view indexLine);

// One synset's line of a data file: its words (as the lexicographers spelled them, "_" for
// spaces, adjective markers such as "(a)" dropped) and its gloss.
struct Synset {
    std::vector<std::string> words;
    std::string gloss;
};
std::optional<Synset> synset(std::string_view line);

// A gloss split into its definition and its first usage example (in curly quotation
// marks, with its source after a dash when it names one), both typeset.
struct Gloss {
    std::string definition;
    std::string example;
};
Gloss gloss(std::string_view raw);

// The database's plain typing made typographic: "--" a dash, "`word'" in single quotation
// marks, apostrophes curly, "..." an ellipsis.
std::string typeset(std::string_view text);

}  // namespace wordnet
}  // namespace nolby
