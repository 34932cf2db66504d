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

// The database's name for a part of speech in its file names: "noun", "verb", "adj", "adv".
const char* stem(Part part);

// The keys a phrase's key (lower case, words joined by "_") is tried as, first to last, no
// repeats: as it is; with hyphens as word breaks, and word breaks as hyphens; without
// hyphens; without full stops ("oct." is "oct"); without a possessive ending ("cat's").
std::vector<std::string> spellings(std::string_view key);

// The index's lemmas for a key in one part of speech, no repeats: the key itself when the
// index holds it, then the base forms its exception list gives, then those the rules of
// detachment give. A key of several words also tries each word's own forms.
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
