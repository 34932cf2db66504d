#include "platform/dictionary/Dictionary.h"

#include "platform/Unicode.h"
#include "platform/dictionary/DictionaryFiles.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace nolby {

namespace {

// No file of the database comes near this; a larger one is not what we think it is.
constexpr size_t kMostFileBytes = size_t(64) << 20;
constexpr size_t kMostKeyBytes = 100;
constexpr size_t kMostWords = 8;
// A synset's line is rarely longer.
constexpr size_t kSynsetBytes = 1024;

std::string asciiLowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

bool allAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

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

// The phrase as the index spells its lemmas: lower case, ASCII, words joined by "_"; empty
// when it cannot be one.
std::string indexKey(const std::string& phrase) {
    std::string key;
    for (char32_t c : unicode::toUtf32(unicode::lowercased(phrase))) {
        switch (c) {
        case U'\u2018': case U'\u2019': case U'\u02BC': key += '\''; break;  // typographic apostrophes
        case U'\u2010': case U'\u2011': key += '-'; break;                     // hyphens
        case U' ': key += '_'; break;
        default: unicode::appendUtf8(key, c);
        }
    }
    if (!allAscii(key)) key = withoutMarks(key);
    if (!allAscii(key) || key.size() > kMostKeyBytes) return {};
    if (size_t(std::count(key.begin(), key.end(), '_')) + 1 > kMostWords) return {};
    return key;
}

// The byte offsets of a lemma's synsets in its part of speech's data file, in sense order.
std::vector<size_t> offsetsOf(const Dictionary::Files& files, Dictionary::PartOfSpeech part, const std::string& lemma) {
    const std::vector<std::string_view> lines = files.index[size_t(part)].find(lemma);
    return lines.empty() ? std::vector<size_t>() : wordnet::synsetOffsets(lines.front());
}

// The senses of a headword in one part of speech, from its synsets' lines: its own word
// dropped from each synset's words (and kept as the headword's spelling).
Dictionary::Meaning meaningOf(const Dictionary::Files& files, Dictionary::PartOfSpeech part, const std::string& lemma,
                              const std::vector<size_t>& offsets, std::string* headword) {
    Dictionary::Meaning meaning;
    meaning.part = part;
    const size_t p = size_t(part);
    for (size_t offset : offsets) {
        const std::string_view line = files.data[p].lineAt(offset);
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

}  // namespace

std::shared_ptr<const Dictionary::Files> Dictionary::Files::open(const std::filesystem::path& folder) {
    auto files = std::make_shared<Files>();
    files->mapped.reserve(3 * kParts);
    for (wordnet::Part part : wordnet::kParts) {
        const std::string stem = wordnet::stem(part);
        const size_t p = size_t(part);
        for (auto [name, lines] : {std::pair{"index." + stem, &files->index[p]},
                                   std::pair{"data." + stem, &files->data[p]},
                                   std::pair{stem + ".exc", &files->exceptions[p]}}) {
            std::optional<MappedFile> file = MappedFile::open(folder / name, kMostFileBytes);
            if (!file) return nullptr;
            *lines = SortedLines(file->bytes());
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
    const std::u32string text = unicode::toUtf32(phrase);
    auto edge = [](char32_t c) { return unicode::isWhitespace(c) || unicode::isPunctuation(c) || c == 0; };
    size_t begin = 0, end = text.size();
    while (begin < end && edge(text[begin])) ++begin;
    while (end > begin && edge(text[end - 1])) --end;
    std::string out;
    bool space = false;
    for (size_t i = begin; i < end; ++i) {
        const char32_t c = text[i];
        if (unicode::isWhitespace(c) || c == 0) {
            space = true;
            continue;
        }
        if (space) out += ' ';
        space = false;
        unicode::appendUtf8(out, c);
    }
    return out;
}

std::shared_ptr<const Dictionary::Files> Dictionary::files() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!files_) files_ = Files::open(folder_);
    return files_;
}

Dictionary::Found Dictionary::lookUp(std::string_view phrase) const {
    Found found;
    found.phrase = trimmed(phrase);
    if (found.phrase.empty()) return found;
    const std::shared_ptr<const Files> files = this->files();
    if (!files) {
        found.kind = Found::Kind::noDictionary;
        return found;
    }
    const std::string key = indexKey(found.phrase);
    if (key.empty()) return found;

    // Every (lemma, part of speech) the phrase leads to, in the first of its spellings that
    // leads anywhere: the phrase's own lemma first, then its base forms, each part of speech
    // in the dictionary's order.
    std::vector<std::pair<std::string, PartOfSpeech>> leads;
    for (const std::string& spelling : wordnet::spellings(key)) {
        for (PartOfSpeech part : wordnet::kParts)
            for (std::string& lemma : wordnet::baseForms(*files, spelling, part))
                if (std::find(leads.begin(), leads.end(), std::pair{lemma, part}) == leads.end())
                    leads.emplace_back(std::move(lemma), part);
        if (leads.empty()) continue;
        std::stable_partition(leads.begin(), leads.end(), [&](const auto& lead) { return lead.first == spelling; });
        break;
    }

    // The synsets lie all over the data files: while these are not in memory, the pages of
    // every synset the entries need are read together rather than one after another.
    std::vector<std::vector<size_t>> offsets;
    for (const auto& [lemma, part] : leads) {
        offsets.push_back(offsetsOf(*files, part, lemma));
        for (size_t offset : offsets.back()) MappedFile::prefetch(files->data[size_t(part)].bytesAt(offset, kSynsetBytes));
    }
    std::vector<std::string> lemmas;
    for (size_t i = 0; i < leads.size(); ++i) {
        const auto& [lemma, part] = leads[i];
        const size_t at = size_t(std::find(lemmas.begin(), lemmas.end(), lemma) - lemmas.begin());
        if (at == lemmas.size()) {
            lemmas.push_back(lemma);
            found.entries.emplace_back();
        }
        Entry& entry = found.entries[at];
        Meaning meaning = meaningOf(*files, part, lemma, offsets[i], &entry.headword);
        if (!meaning.senses.empty()) entry.meanings.push_back(std::move(meaning));
    }
    for (size_t i = 0; i < found.entries.size(); ++i) {
        Entry& entry = found.entries[i];
        std::sort(entry.meanings.begin(), entry.meanings.end(),
                  [](const Meaning& a, const Meaning& b) { return a.part < b.part; });
        if (entry.headword.empty()) {
            entry.headword = lemmas[i];
            std::replace(entry.headword.begin(), entry.headword.end(), '_', ' ');
        }
    }
    std::erase_if(found.entries, [](const Entry& e) { return e.meanings.empty(); });
    found.kind = found.entries.empty() ? Found::Kind::noEntry : Found::Kind::entries;
    return found;
}

}  // namespace nolby
