/*
 * Turns a dictionary look-up into the ordered, typed lines that the definition panel sets. The
 * phrase always comes first. After it come either the message lines and the search offer, or each
 * entry walked in order, with its headword, parts of speech and senses flattened into lines.
 * samePhrase folds case and the curly apostrophe, so a headword equal to the phrase is dropped.
 */
#include "sheet/DefinitionLines.h"

#include "platform/Unicode.h"

namespace nolby {

namespace {

// Whether a headword is the phrase itself, but for case and the apostrophe's shape ("Shaded"
// is "shaded", "o’clock" "o'clock"): then it is not named again.
bool samePhrase(const std::string& headword, const std::string& phrase) {
    auto plain = [](const std::string& s) {
        std::string out;
        // Lowercases first, then maps U+2019 to a straight apostrophe while re-encoding, so
        // "O’Clock" and "o'clock" both become "o'clock".
        for (char32_t c : unicode::toUtf32(unicode::lowercased(s))) unicode::appendUtf8(out, c == U'\u2019' ? U'\'' : c);
        return out;
    };
    return plain(headword) == plain(phrase);
}

}  // namespace

DefinitionText DefinitionText::of(const Dictionary::Found& found) {
    using Kind = DefinitionLine::Kind;
    DefinitionText t;
    // An empty phrase yields no lines at all, not even the phrase line, and no search offer.
    if (found.phrase.empty()) return t;
    t.lines.push_back({Kind::phrase, found.phrase});
    switch (found.kind) {
    case Dictionary::Found::Kind::noEntry:
        t.lines.push_back({Kind::message, kNoEntry});
        t.search = true;
        return t;
    case Dictionary::Found::Kind::noDictionary:
        t.lines.push_back({Kind::message, kNoDictionary});
        t.lines.push_back({Kind::message, kInstall});
        t.search = true;
        return t;
    case Dictionary::Found::Kind::entries:
        break;
    }
    for (const Dictionary::Entry& entry : found.entries) {
        if (!samePhrase(entry.headword, found.phrase)) t.lines.push_back({Kind::headword, entry.headword});
        for (const Dictionary::Meaning& meaning : entry.meanings) {
            t.lines.push_back({Kind::part, Dictionary::name(meaning.part)});
            // Numbering restarts at 1 for each part of speech, so every meaning of an entry begins
            // at 1.
            int number = 0;
            for (const Dictionary::Sense& sense : meaning.senses) {
                t.lines.push_back({Kind::sense, sense.gloss, ++number});
                if (!sense.example.empty()) t.lines.push_back({Kind::example, sense.example});
                if (!sense.synonyms.empty()) {
                    std::string list;
                    // Joins with a comma and a space, with none before the first item: ["a", "b"]
                    // gives "Synonyms: a, b".
                    for (const std::string& s : sense.synonyms) list += (list.empty() ? "" : ", ") + s;
                    t.lines.push_back({Kind::synonyms, kSynonyms + list});
                }
            }
        }
    }
    return t;
}

}  // namespace nolby
