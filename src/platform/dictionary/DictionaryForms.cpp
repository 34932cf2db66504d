// Base forms, after WordNet's own account of its morphology: an inflected word is looked
// for in its part of speech's exception list, then stripped by the rules of detachment, and
// each result counts only when the index holds it.
#include "platform/dictionary/DictionaryFiles.h"

#include <algorithm>
#include <span>

namespace nolby::wordnet {

namespace {

struct Detach {
    std::string_view suffix, ending;
};

constexpr Detach kNounDetach[] = {{"s", ""},    {"ses", "s"}, {"xes", "x"},   {"zes", "z"},
                                  {"ches", "ch"}, {"shes", "sh"}, {"men", "man"}, {"ies", "y"}};
constexpr Detach kVerbDetach[] = {{"s", ""},  {"ies", "y"}, {"es", "e"},  {"es", ""},
                                  {"ed", "e"}, {"ed", ""},   {"ing", "e"}, {"ing", ""}};
constexpr Detach kAdjectiveDetach[] = {{"er", ""}, {"est", ""}, {"er", "e"}, {"est", "e"}};

std::span<const Detach> detachOf(Part part) {
    switch (part) {
    case Part::noun: return kNounDetach;
    case Part::verb: return kVerbDetach;
    case Part::adjective: return kAdjectiveDetach;
    case Part::adverb: break;
    }
    return {};
}

// A word of a collocation offers at most this many forms, and a collocation at most this
// many combinations of them: enough for every entry, and a bound on odd input.
constexpr size_t kFormsPerWord = 4;
constexpr size_t kCombinations = 256;

void addOnce(std::vector<std::string>& list, std::string item) {
    if (!item.empty() && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(std::move(item));
}

// What a single word may be an inflection of, not yet checked against the index: the
// exception list's base forms first, then the word with each matching ending detached.
std::vector<std::string> inflectedFrom(const Dictionary::Files& files, std::string_view word, Part part) {
    std::vector<std::string> out;
    const size_t p = size_t(part);
    for (std::string_view line : files.exceptions[p].find(word)) {
        // "inflection base [base...]"
        size_t at = line.find(' ');
        while (at != std::string_view::npos) {
            const size_t start = at + 1;
            at = line.find(' ', start);
            addOnce(out, std::string(line.substr(start, at == std::string_view::npos ? at : at - start)));
        }
    }
    // Nouns in "ss" ("glass") are not plurals, and two letters are too few to detach from.
    if (part == Part::noun && (word.ends_with("ss") || word.size() <= 2)) return out;
    for (const Detach& d : detachOf(part))
        if (word.size() > d.suffix.size() && word.ends_with(d.suffix))
            addOnce(out, std::string(word.substr(0, word.size() - d.suffix.size())) + std::string(d.ending));
    return out;
}

std::vector<std::string> singleWord(const Dictionary::Files& files, std::string_view word, Part part) {
    const SortedLines& index = files.index[size_t(part)];
    std::vector<std::string> out;
    if (index.contains(word)) addOnce(out, std::string(word));
    for (std::string& form : inflectedFrom(files, word, part))
        if (index.contains(form)) addOnce(out, std::move(form));
    // "boxesful" is a form of "boxful": the part before "ful" is inflected.
    if (part == Part::noun && word.size() > 3 && word.ends_with("ful"))
        for (const std::string& form : inflectedFrom(files, word.substr(0, word.size() - 3), part))
            if (index.contains(form + "ful")) addOnce(out, form + "ful");
    return out;
}

std::vector<std::string> collocation(const Dictionary::Files& files, std::string_view key, Part part) {
    const SortedLines& index = files.index[size_t(part)];
    std::vector<std::string> out;
    if (index.contains(key)) addOnce(out, std::string(key));
    // Irregular collocations ("customs duties") are listed whole.
    for (std::string& form : inflectedFrom(files, key, part))
        if (form.find_first_of("_-") != std::string::npos && index.contains(form)) addOnce(out, std::move(form));

    // Each word as it is or as one of its base forms, the breaks between them kept.
    std::vector<std::vector<std::string>> choices;
    std::vector<char> breaks;
    size_t start = 0;
    for (size_t i = 0; i <= key.size(); ++i) {
        if (i < key.size() && key[i] != '_' && key[i] != '-') continue;
        const std::string_view word = key.substr(start, i - start);
        std::vector<std::string> forms{std::string(word)};
        for (std::string& f : inflectedFrom(files, word, part)) {
            if (forms.size() == kFormsPerWord) break;
            addOnce(forms, std::move(f));
        }
        choices.push_back(std::move(forms));
        if (i < key.size()) breaks.push_back(key[i]);
        start = i + 1;
    }
    std::vector<size_t> pick(choices.size(), 0);
    for (size_t tried = 0; tried < kCombinations; ++tried) {
        std::string candidate;
        for (size_t w = 0; w < choices.size(); ++w) {
            candidate += choices[w][pick[w]];
            if (w < breaks.size()) candidate += breaks[w];
        }
        if (index.contains(candidate)) addOnce(out, std::move(candidate));
        // The next combination, the last word's forms turning fastest.
        size_t w = choices.size();
        while (w > 0 && ++pick[w - 1] == choices[w - 1].size()) pick[--w] = 0;
        if (w == 0) break;
    }
    return out;
}

}  // namespace

std::vector<std::string> spellings(std::string_view key) {
    std::vector<std::string> out;
    auto without = [](std::string s, char c) {
        s.erase(std::remove(s.begin(), s.end(), c), s.end());
        return s;
    };
    auto swapped = [](std::string s, char from, char to) {
        std::replace(s.begin(), s.end(), from, to);
        return s;
    };
    const std::string k(key);
    addOnce(out, k);
    addOnce(out, swapped(k, '-', '_'));
    addOnce(out, swapped(k, '_', '-'));
    addOnce(out, without(k, '-'));
    addOnce(out, without(k, '.'));
    if (k.ends_with("'s")) addOnce(out, k.substr(0, k.size() - 2));
    else if (k.ends_with("s'")) addOnce(out, k.substr(0, k.size() - 1));
    return out;
}

std::vector<std::string> baseForms(const Dictionary::Files& files, std::string_view key, Part part) {
    if (key.empty()) return {};
    if (key.find_first_of("_-") == std::string_view::npos) return singleWord(files, key, part);
    return collocation(files, key, part);
}

}  // namespace nolby::wordnet
