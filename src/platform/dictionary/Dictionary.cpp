#include "platform/dictionary/Dictionary.h"

#include "platform/Unicode.h"
#include "platform/dictionary/DictionaryFiles.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <tuple>

namespace nolby {

namespace {

using Part = Dictionary::PartOfSpeech;
// A lemma of the index in one part of speech, and the byte offsets of its synsets in that
// part's data file, in sense order.
struct Lead {
    std::string lemma;
    Part part = Part::noun;
    std::vector<size_t> offsets;
};

// No file of the database comes near this; a larger one is not what we think it is.
constexpr size_t kMostFileBytes = size_t(64) << 20;
constexpr size_t kMostKeyBytes = 100;
// The database's longest lemmas have nine words
// ("first_epistle_of_paul_the_apostle_to_the_corinthians").
constexpr size_t kMostWords = 12;
// A synset's line is rarely longer.
constexpr size_t kSynsetBytes = 1024;
// The most a look-up reads of the data files: the longest entries ("break" and its forms)
// read under 40 KB. A damaged index that points at the same long lines over and over gets
// no further.
constexpr size_t kMostSynsetBytes = size_t(1) << 20;
// At most this many marks tried back at each end ("e.g." has one at its end).
constexpr size_t kMostMarks = 3;

std::string asciiLowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

bool allAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Characters that show nothing: controls other than white space, and the default-ignorable
// ones (zero-width space, soft hyphen, joiners, the byte-order mark).
bool invisible(char32_t c) {
    if (unicode::isWhitespace(c)) return false;
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || unicode::isIgnorable(c);
}

// Marks the database spells some lemmas with at their ends ("a.m.", "'tween", "maitre d'"),
// tried back when the phrase has them there.
bool endMark(char32_t c) { return c == U'.' || c == U'\'' || c == U'\u2019' || c == U'\u2018' || c == U'\u02BC'; }

// A phrase cleaned for looking up: invisible characters gone, white space at its ends gone
// and inside it one space; [core, coreEnd) is the phrase without punctuation at its ends.
struct Cleaned {
    std::u32string text;
    size_t core = 0, coreEnd = 0;

    explicit Cleaned(std::string_view phrase) {
        bool space = false;
        for (char32_t c : unicode::toUtf32(phrase)) {
            if (invisible(c)) continue;
            if (unicode::isWhitespace(c)) {
                space = !text.empty();
                continue;
            }
            if (space) text += U' ';
            space = false;
            text += c;
        }
        coreEnd = text.size();
        auto edge = [&](size_t i) { return unicode::isPunctuation(text[i]) || text[i] == U' '; };
        while (core < coreEnd && edge(core)) ++core;
        while (coreEnd > core && edge(coreEnd - 1)) --coreEnd;
    }
    // The core with `before` marks put back in front of it and `after` behind it.
    std::string with(size_t before, size_t after) const {
        return unicode::toUtf8(std::u32string_view(text).substr(core - before, coreEnd - core + before + after));
    }
    // How many end marks stand right before and right after the core (a few at most).
    size_t marksBefore() const {
        size_t n = 0;
        while (n < kMostMarks && n < core && endMark(text[core - 1 - n])) ++n;
        return n;
    }
    size_t marksAfter() const {
        size_t n = 0;
        while (n < kMostMarks && coreEnd + n < text.size() && endMark(text[coreEnd + n])) ++n;
        return n;
    }
};

// Letters with accents as the plain letters the database spells them with ("café" is
// "cafe"): decomposed, the marks dropped.
std::string withoutMarks(std::string_view s) {
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(error);
    if (U_FAILURE(error) || !nfd) return std::string(s);
    const icu::UnicodeString decomposed =
        nfd->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size()))), error);
    if (U_FAILURE(error)) return std::string(s);
    std::string out;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        if (u_charType(c) != U_NON_SPACING_MARK) unicode::appendUtf8(out, char32_t(c));
    }
    return out;
}

// Compatibility forms as the letters they stand for (the "ﬁ" ligature, full-width letters),
// then case folded ("ß" is "ss").
std::string folded(std::string_view s) {
    UErrorCode error = U_ZERO_ERROR;
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size())));
    if (const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(error); nfkc && U_SUCCESS(error)) {
        icu::UnicodeString normal = nfkc->normalize(text, error);
        if (U_SUCCESS(error)) text = normal;
    }
    text.foldCase();
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The phrase as the index spells its lemmas: lower case, ASCII, words joined by "_"; empty
// when it cannot be one.
std::string indexKey(std::string_view phrase) {
    if (phrase.size() > 4 * kMostKeyBytes) return {};
    std::string key;
    for (char32_t c : unicode::toUtf32(folded(phrase))) {
        switch (c) {
        case U'\u2018': case U'\u2019': case U'\u02BC': key += '\''; break;  // typographic apostrophes
        case U'\u2010': case U'\u2011': key += '-'; break;                     // hyphens
        case U' ': key += '_'; break;
        // Letters that no accent makes: the database writes them out.
        case U'\u00E6': key += "ae"; break;
        case U'\u0153': key += "oe"; break;
        case U'\u00F8': key += 'o'; break;
        case U'\u0142': key += 'l'; break;
        case U'\u0131': key += 'i'; break;
        default: unicode::appendUtf8(key, c);
        }
    }
    if (!allAscii(key)) key = withoutMarks(key);
    if (!allAscii(key) || key.size() > kMostKeyBytes) return {};
    if (size_t(std::count(key.begin(), key.end(), '_')) + 1 > kMostWords) return {};
    return key;
}

// Every (lemma, part of speech) a key leads to, as WordNet's own search finds them: in each
// part, the key under each of its spellings, then each of its base forms under theirs. The
// spellings of one word that share senses ("ice cream" and "icecream") give each sense once,
// under the first of them: a later one brings only senses of its own, or nothing.
std::vector<Lead> leadsOf(const Dictionary::Files& files, std::string_view key) {
    std::vector<Lead> leads;
    auto add = [&](std::string_view word, Part part) {
        std::vector<size_t> given;
        for (std::string& lemma : wordnet::lemmas(files, word, part)) {
            if (std::any_of(leads.begin(), leads.end(), [&](const Lead& l) { return l.lemma == lemma && l.part == part; }))
                continue;
            std::vector<size_t> offsets = wordnet::synsetOffsets(files.index[size_t(part)].first(lemma));
            std::erase_if(offsets, [&](size_t o) { return std::find(given.begin(), given.end(), o) != given.end(); });
            if (offsets.empty()) continue;
            given.insert(given.end(), offsets.begin(), offsets.end());
            leads.push_back({std::move(lemma), part, std::move(offsets)});
        }
    };
    for (Part part : wordnet::kParts) {
        add(key, part);
        for (const std::string& base : wordnet::baseForms(files, key, part)) add(base, part);
    }
    return leads;
}

// The senses of a headword in one part of speech, from its synsets' lines: its own word
// dropped from each synset's words (and kept as the headword's spelling). Reads no more
// than `budget` bytes of lines, and takes off what it read.
Dictionary::Meaning meaningOf(const Dictionary::Files& files, Part part, const std::string& lemma,
                              const std::vector<size_t>& offsets, std::string* headword, size_t& budget) {
    Dictionary::Meaning meaning;
    meaning.part = part;
    const size_t p = size_t(part);
    for (size_t offset : offsets) {
        const std::string_view line = files.data[p].lineAt(offset);
        if (line.size() > budget) break;
        budget -= line.size();
        // A data line starts with its own offset: anything else is not the synset asked for.
        const std::string_view stated = SortedLines::key(line);
        size_t at = 0;
        const auto [end, error] = std::from_chars(stated.data(), stated.data() + stated.size(), at);
        if (line.empty() || error != std::errc() || end != stated.data() + stated.size() || at != offset) continue;
        const std::optional<wordnet::Synset> synset = wordnet::synset(line);
        if (!synset) continue;
        const wordnet::Gloss gloss = wordnet::gloss(synset->gloss);
        Dictionary::Sense sense{gloss.definition, gloss.example, {}};
        for (const std::string& word : synset->words) {
            std::string shown = word;
            std::replace(shown.begin(), shown.end(), '_', ' ');
            if (asciiLowered(word) == lemma) {
                if (headword && headword->empty()) *headword = shown;
                continue;
            }
            if (std::find(sense.synonyms.begin(), sense.synonyms.end(), shown) == sense.synonyms.end())
                sense.synonyms.push_back(std::move(shown));
        }
        meaning.senses.push_back(std::move(sense));
    }
    return meaning;
}

// The entries the leads give, one per lemma in the order they came, the key's own first.
std::vector<Dictionary::Entry> entriesOf(const Dictionary::Files& files, std::vector<Lead> leads, std::string_view key) {
    const std::vector<std::string> own = wordnet::spellings(key);
    std::stable_partition(leads.begin(), leads.end(), [&](const Lead& lead) {
        return std::find(own.begin(), own.end(), lead.lemma) != own.end();
    });
    // The synsets lie all over the data files: while these are not in memory, the pages of
    // every synset the entries need are read together rather than one after another.
    for (const Lead& lead : leads)
        for (size_t offset : lead.offsets) MappedFile::prefetch(files.data[size_t(lead.part)].bytesAt(offset, kSynsetBytes));
    std::vector<Dictionary::Entry> entries;
    std::vector<std::string> lemmas;
    size_t budget = kMostSynsetBytes;
    for (const Lead& lead : leads) {
        const size_t at = size_t(std::find(lemmas.begin(), lemmas.end(), lead.lemma) - lemmas.begin());
        if (at == lemmas.size()) {
            lemmas.push_back(lead.lemma);
            entries.emplace_back();
        }
        Dictionary::Entry& entry = entries[at];
        Dictionary::Meaning meaning = meaningOf(files, lead.part, lead.lemma, lead.offsets, &entry.headword, budget);
        if (!meaning.senses.empty()) entry.meanings.push_back(std::move(meaning));
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        Dictionary::Entry& entry = entries[i];
        std::sort(entry.meanings.begin(), entry.meanings.end(),
                  [](const Dictionary::Meaning& a, const Dictionary::Meaning& b) { return a.part < b.part; });
        if (entry.headword.empty()) {
            entry.headword = lemmas[i];
            std::replace(entry.headword.begin(), entry.headword.end(), '_', ' ');
        }
    }
    std::erase_if(entries, [](const Dictionary::Entry& e) { return e.meanings.empty(); });
    return entries;
}

// Whether a lemma keeps the marks a key was tried with at its ends ("a.m." does; "running",
// found for "running." without its full stop, does not).
bool keepsMarks(std::string_view lemma, std::string_view key, size_t before, size_t after) {
    if (lemma.empty() || key.empty()) return false;
    return (before == 0 || lemma.front() == key.front()) && (after == 0 || lemma.back() == key.back());
}

// The look-up of a phrase already cleaned (see Dictionary::lookUp()).
Dictionary::Found foundIn(const Dictionary::Files& files, const Cleaned& cleaned) {
    using Found = Dictionary::Found;
    Found found;
    found.phrase = cleaned.with(0, 0);
    if (found.phrase.empty()) return found;

    // The phrase with the full stops and apostrophes it has at its ends put back, the most
    // first, where that finds a lemma spelled with them ("Mrs.", "e.g.", "'tween"); else the
    // phrase without them.
    const size_t most = cleaned.marksBefore() + cleaned.marksAfter();
    for (size_t marks = most; marks > 0; --marks) {
        for (size_t before = std::min(marks, cleaned.marksBefore()); before + cleaned.marksAfter() >= marks; --before) {
            const size_t after = marks - before;
            const std::string shown = cleaned.with(before, after);
            const std::string key = indexKey(shown);
            std::vector<Lead> leads = key.empty() ? std::vector<Lead>() : leadsOf(files, key);
            const bool kept = std::any_of(leads.begin(), leads.end(),
                                          [&](const Lead& l) { return keepsMarks(l.lemma, key, before, after); });
            if (kept) {
                found.phrase = shown;
                found.entries = entriesOf(files, std::move(leads), key);
                break;
            }
            if (before == 0) break;
        }
        if (!found.entries.empty()) break;
    }
    if (found.entries.empty()) {
        const std::string key = indexKey(found.phrase);
        std::vector<Lead> leads = key.empty() ? std::vector<Lead>() : leadsOf(files, key);
        // Beyond the database's own morphology: a possessive is its noun's ("cat's", "boys'").
        std::string owner = key;
        if (leads.empty() && key.ends_with("'s")) owner = key.substr(0, key.size() - 2);
        else if (leads.empty() && key.ends_with("s'")) owner = key.substr(0, key.size() - 1);
        if (owner != key) leads = leadsOf(files, owner);
        if (!leads.empty()) found.entries = entriesOf(files, std::move(leads), owner);
    }
    found.kind = found.entries.empty() ? Found::Kind::noEntry : Found::Kind::entries;
    return found;
}

}  // namespace

std::shared_ptr<const Dictionary::Files> Dictionary::Files::open(const std::filesystem::path& folder) {
    auto files = std::make_shared<Files>();
    files->mapped.reserve(3 * kParts);
    for (wordnet::Part part : wordnet::kParts) {
        const std::string stem = wordnet::stem(part);
        const size_t p = size_t(part);
        for (auto [name, lines, longest] : {std::tuple{"index." + stem, &files->index[p], SortedLines::kShortLines},
                                            std::tuple{"data." + stem, &files->data[p], SortedLines::kLongLines},
                                            std::tuple{stem + ".exc", &files->exceptions[p], SortedLines::kShortLines}}) {
            std::optional<MappedFile> file = MappedFile::open(folder / name, kMostFileBytes);
            if (!file) return nullptr;
            *lines = SortedLines(file->bytes(), longest);
            files->mapped.push_back(std::move(*file));
        }
    }
    return files;
}

std::filesystem::path Dictionary::standardFolder() {
    if (const char* chosen = std::getenv(kFolderVariable); chosen && *chosen) return chosen;
    return kStandardFolder;
}

std::shared_ptr<Dictionary> Dictionary::standard() {
    static const std::shared_ptr<Dictionary> shared = std::make_shared<Dictionary>(standardFolder());
    return shared;
}

const char* Dictionary::name(PartOfSpeech part) {
    switch (part) {
    case PartOfSpeech::noun: return "noun";
    case PartOfSpeech::verb: return "verb";
    case PartOfSpeech::adjective: return "adjective";
    case PartOfSpeech::adverb: return "adverb";
    }
    return "noun";
}

std::string Dictionary::trimmed(std::string_view phrase) {
    const Cleaned cleaned(phrase);
    return cleaned.with(0, 0);
}

std::shared_ptr<const Dictionary::Files> Dictionary::files() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!files_) files_ = Files::open(folder_);
    return files_;
}

Dictionary::Found Dictionary::lookUp(std::string_view phrase) const {
    const Cleaned cleaned(phrase);
    Found found;
    found.phrase = cleaned.with(0, 0);
    if (found.phrase.empty()) return found;
    const std::shared_ptr<const Files> files = this->files();
    if (!files) {
        found.kind = Found::Kind::noDictionary;
        return found;
    }
    return foundIn(*files, cleaned);
}

Dictionary::Found Dictionary::lookUpIn(const Files& files, std::string_view phrase) { return foundIn(files, Cleaned(phrase)); }

}  // namespace nolby
