// The dictionary's readers on any bytes. The first line is a key and a phrase, the rest a
// file's text: searched for the key (every line found holds it as its first field and lies
// within the text), read as an index line, a data line and a gloss; then the text stands
// for every file of a database (index, data and exception list of each part of speech) and
// the phrase is looked up in it, and in the database installed on the machine. No crash, no
// read outside the input, nothing unbounded.
#include "FuzzSupport.h"
#include "platform/dictionary/DictionaryFiles.h"

#include <string>
#include <string_view>

using namespace nolby;
using namespace nolby::fuzz;

namespace {

void requireSound(const Dictionary::Found& found) {
    require(found.kind != Dictionary::Found::Kind::entries || !found.entries.empty());
    for (const Dictionary::Entry& e : found.entries) {
        require(!e.headword.empty() && !e.meanings.empty());
        for (const Dictionary::Meaning& m : e.meanings) require(m.senses.size() <= wordnet::kMostSenses);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), std::min<size_t>(size, 1 << 16));
    const size_t feed = input.find('\n');
    const std::string_view key = input.substr(0, feed);
    const std::string_view text = feed == std::string_view::npos ? std::string_view() : input.substr(feed + 1);

    const SortedLines lines(text, SortedLines::kShortLines);
    for (std::string_view line : lines.find(key)) {
        require(SortedLines::key(line) == key);
        require(line.data() >= text.data() && line.data() + line.size() <= text.data() + text.size());
    }
    for (size_t offset : wordnet::synsetOffsets(text)) {
        const std::string_view line = lines.lineAt(offset);
        require(line.empty() || (line.data() == text.data() + offset && line.find('\n') == std::string_view::npos));
    }
    if (const std::optional<wordnet::Synset> synset = wordnet::synset(text)) {
        require(synset->words.size() <= 0xFF);
        const wordnet::Gloss gloss = wordnet::gloss(synset->gloss);
        require(gloss.example.empty() || gloss.example.rfind("\u201C", 0) == 0);
    }
    (void)wordnet::spellings(key);

    Dictionary::Files files;
    for (size_t p = 0; p < Dictionary::Files::kParts; ++p) {
        files.index[p] = SortedLines(text, SortedLines::kShortLines);
        files.data[p] = SortedLines(text, SortedLines::kLongLines);
        files.exceptions[p] = SortedLines(text, SortedLines::kShortLines);
    }
    requireSound(Dictionary::lookUpIn(files, key));

    static const Dictionary installed(Dictionary::standardFolder());
    requireSound(installed.lookUp(key));
    return 0;
}
