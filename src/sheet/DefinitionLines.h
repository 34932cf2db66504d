#pragma once
// What the definition panel says for a look-up, line by line: the phrase (the line that sits
// on the word), then each entry's headword where it is not the phrase itself (in any case), each part of
// speech, its numbered senses with their examples and synonyms; or why there is nothing to
// show. The panel sets each kind of line in its own style; `nolby-ink define` prints them.

#include "platform/dictionary/Dictionary.h"

#include <string>
#include <vector>

namespace nolby {

struct DefinitionLine {
    enum class Kind { phrase, headword, part, sense, example, synonyms, message };
    Kind kind = Kind::message;
    std::string text;
    int number = 0;  // a sense's number within its part of speech, from 1

    bool operator==(const DefinitionLine&) const = default;
};

struct DefinitionText {
    static constexpr const char* kNoEntry = "No entry in the dictionary.";
    static constexpr const char* kNoDictionary = "The dictionary is not installed on this computer.";
    static constexpr const char* kInstall = "Debian\u2019s \u201Cwordnet-base\u201D package holds it.";
    static constexpr const char* kSearch = "Search the Web";
    // Said in place of the button when no browser could take the search.
    static constexpr const char* kNoBrowser = "No web browser could open the search.";
    static constexpr const char* kSynonyms = "Synonyms: ";

    std::vector<DefinitionLine> lines;
    // Whether the panel offers to search the web for the phrase (there is no entry to show).
    bool search = false;

    // Nothing at all for an empty phrase.
    static DefinitionText of(const Dictionary::Found& found);
};

}  // namespace nolby
