// Base forms, after WordNet's own account of its morphology (morphy(7), wndb(5)): a word in
// its part of speech's exception list has the bases listed there and no others; any other
// word loses the first of the part's endings that leaves a word of the index; collocations
// are taken whole, as a verb and its preposition, or word by word. The index is asked for
// each result under the spellings it may hold it as.
#include "platform/dictionary/DictionaryFiles.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

namespace nolby::wordnet {

namespace {

struct Detach {
    std::string_view suffix, ending;
};

// In the order they are tried.
constexpr Detach kNounDetach[] = {{"s", ""},    {"ses", "s"}, {"xes", "x"},   {"zes", "z"},
                                  {"ches", "ch"}, {"shes", "sh"}, {"men", "man"}, {"ies", "y"}};
constexpr Detach kVerbDetach[] = {{"s", ""},  {"ies", "y"}, {"es", "e"},  {"es", ""},
                                  {"ed", "e"}, {"ed", ""},   {"ing", "e"}, {"ing", ""}};
constexpr Detach kAdjectiveDetach[] = {{"er", ""}, {"est", ""}, {"er", "e"}, {"est", "e"}};

// The words after which a verb's collocation is a verb and its preposition.
constexpr std::string_view kPrepositions[] = {"to",   "at",   "of",   "on",   "off",  "in",   "out",    "up",
                                              "down", "from", "with", "into", "for",  "about", "between"};

// An exception line lists a handful of bases at most.
constexpr size_t kMostListed = 8;

std::span<const Detach> detachOf(Part part) {
    switch (part) {
    case Part::noun: return kNounDetach;
    case Part::verb: return kVerbDetach;
    case Part::adjective: return kAdjectiveDetach;
    case Part::adverb: break;
    }
    return {};
}

void addOnce(std::vector<std::string>& list, std::string item) {
    if (!item.empty() && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(std::move(item));
}

bool isBreak(char c) { return c == '_' || c == '-'; }

// The bases the part's exception list gives a word, in the list's order; none when the word
// is not listed. ("inflection base [base...]", the inflection at times on two lines.)
std::vector<std::string> listed(const Dictionary::Files& files, std::string_view word, Part part) {
    std::vector<std::string> out;
    for (std::string_view line : files.exceptions[size_t(part)].find(word)) {
        size_t at = line.find(' ');
        while (at != std::string_view::npos && out.size() < kMostListed) {
            const size_t start = at + 1;
            at = line.find(' ', start);
            addOnce(out, std::string(line.substr(start, at == std::string_view::npos ? at : at - start)));
        }
    }
    return out;
}

// The key's spellings that the part's index holds, in the order tried, up to `most` of them.
std::vector<std::string> heldSpellings(const Dictionary::Files& files, std::string_view key, Part part, size_t most) {
    std::vector<std::string> out;
    for (std::string& s : spellings(key)) {
        if (out.size() >= most) break;
        if (files.index[size_t(part)].contains(s)) addOnce(out, std::move(s));
    }
    return out;
}

// Whether the index holds the key, under any of its spellings, in the part.
bool defined(const Dictionary::Files& files, std::string_view key, Part part) { return !heldSpellings(files, key, part, 1).empty(); }

// The word with the first of the part's endings detached that leaves a lemma; none for an
// adverb (adverbs have only their exception list). A noun in "ss" ("glass") or of two
// letters is no plural; a noun in "ful" is inflected before it ("boxesful" is "boxful").
std::optional<std::string> detached(const Dictionary::Files& files, std::string_view word, Part part) {
    std::string_view stem = word, after;
    if (part == Part::noun) {
        if (word.size() > 3 && word.ends_with("ful")) {
            stem = word.substr(0, word.size() - 3);
            after = "ful";
        } else if (word.ends_with("ss") || word.size() <= 2) {
            return std::nullopt;
        }
    }
    for (const Detach& d : detachOf(part)) {
        if (stem.size() <= d.suffix.size() || !stem.ends_with(d.suffix)) continue;
        std::string base = std::string(stem.substr(0, stem.size() - d.suffix.size())) + std::string(d.ending);
        if (base != stem && defined(files, base, part)) return base + std::string(after);
    }
    return std::nullopt;
}

// One word of a collocation as morphology takes it: its first listed base, else its first
// detachment; none when neither changes it.
std::optional<std::string> wordBase(const Dictionary::Files& files, std::string_view word, Part part) {
    if (std::vector<std::string> bases = listed(files, word, part); !bases.empty()) return std::move(bases.front());
    return detached(files, word, part);
}

// Whether a word after a verb's first is a preposition ("look_up", "ask_for_it").
bool hasPreposition(std::string_view key) {
    for (size_t at = key.find('_'); at != std::string_view::npos; at = key.find('_', at + 1)) {
        const size_t end = std::min(key.find('_', at + 1), key.size());
        const std::string_view word = key.substr(at + 1, end - at - 1);
        if (std::find(std::begin(kPrepositions), std::end(kPrepositions), word) != std::end(kPrepositions)) return true;
    }
    return false;
}

// A verb with a preposition: its first word the verb, taken to its base forms (the listed
// one, then each ending detached) with the rest of the phrase as it stands, or with its
// last word, taken as a noun, at its base form ("asking for it", "looked up").
std::optional<std::string> prepositional(const Dictionary::Files& files, std::string_view key) {
    const size_t first = key.find('_'), last = key.rfind('_');
    const std::string_view verb = key.substr(0, first), rest = key.substr(first);
    std::optional<std::string> withNoun;
    if (first != last)
        if (std::optional<std::string> noun = wordBase(files, key.substr(last + 1), Part::noun))
            withNoun = std::string(key.substr(first, last + 1 - first)) + *noun;
    if (verb.empty() || !std::all_of(verb.begin(), verb.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        }))
        return std::nullopt;
    std::vector<std::string> verbs;
    if (std::vector<std::string> bases = listed(files, verb, Part::verb); !bases.empty() && bases.front() != verb)
        verbs.push_back(bases.front());
    for (const Detach& d : kVerbDetach)
        if (verb.size() > d.suffix.size() && verb.ends_with(d.suffix))
            verbs.push_back(std::string(verb.substr(0, verb.size() - d.suffix.size())) + std::string(d.ending));
    for (const std::string& v : verbs) {
        if (v == verb) continue;
        if (defined(files, v + std::string(rest), Part::verb)) return v + std::string(rest);
        if (withNoun && defined(files, v + *withNoun, Part::verb)) return v + *withNoun;
    }
    if (withNoun && std::string(verb) + *withNoun != key) return std::string(verb) + *withNoun;
    return std::nullopt;
}

// A collocation word by word, each word at its base form where it has one, the breaks
// between them kept.
std::string wordByWord(const Dictionary::Files& files, std::string_view key, Part part) {
    std::string out;
    size_t start = 0;
    for (size_t i = 0; i <= key.size(); ++i) {
        if (i < key.size() && !isBreak(key[i])) continue;
        const std::string_view word = key.substr(start, i - start);
        if (std::optional<std::string> base = wordBase(files, word, part)) out += *base;
        else out += word;
        if (i < key.size()) out += key[i];
        start = i + 1;
    }
    return out;
}

}  // namespace

std::vector<std::string> spellings(std::string_view key) {
    std::vector<std::string> out;
    const std::string k(key);
    auto swapped = [&](char from, char to) {
        std::string s = k;
        std::replace(s.begin(), s.end(), from, to);
        return s;
    };
    auto without = [&](auto drop) {
        std::string s = k;
        s.erase(std::remove_if(s.begin(), s.end(), drop), s.end());
        return s;
    };
    addOnce(out, k);
    addOnce(out, swapped('_', '-'));
    addOnce(out, swapped('-', '_'));
    addOnce(out, without(isBreak));
    addOnce(out, without([](char c) { return c == '.'; }));
    return out;
}

std::vector<std::string> lemmas(const Dictionary::Files& files, std::string_view key, Part part) {
    return heldSpellings(files, key, part, SIZE_MAX);
}

std::vector<std::string> baseForms(const Dictionary::Files& files, std::string_view key, Part part) {
    if (key.empty()) return {};
    // Listed: those bases alone (a word listed as its own base is listed to keep the rules off it).
    if (std::vector<std::string> bases = listed(files, key, part); !bases.empty()) {
        if (bases.front() == key) return {};
        std::erase(bases, std::string(key));
        return bases;
    }
    const bool collocation = std::any_of(key.begin(), key.end(), isBreak);
    if (!collocation || part != Part::verb)
        if (std::optional<std::string> base = detached(files, key, part)) return {std::move(*base)};
    if (!collocation) return {};
    if (part == Part::verb && key.find('_') != std::string_view::npos && hasPreposition(key)) {
        std::optional<std::string> base = prepositional(files, key);
        return base ? std::vector<std::string>{std::move(*base)} : std::vector<std::string>();
    }
    std::string base = wordByWord(files, key, part);
    if (base != key && defined(files, base, part)) return {std::move(base)};
    return {};
}

}  // namespace nolby::wordnet
