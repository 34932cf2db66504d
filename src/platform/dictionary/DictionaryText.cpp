// Reading the database's lines: an index line's synset offsets, a data line's words and
// gloss, and the gloss split into its definition and an example, set with proper dashes,
// quotation marks and apostrophes.
#include "platform/dictionary/DictionaryFiles.h"

#include <algorithm>
#include <charconv>

namespace nolby::wordnet {

namespace {

// The fields of a line one after another, split at spaces (the format's only separator):
// no more of a line is split than a reader asks for.
class Fields {
public:
    explicit Fields(std::string_view line) : rest_(line) {}
    std::optional<std::string_view> next() {
        while (!rest_.empty() && rest_.front() == ' ') rest_.remove_prefix(1);
        if (rest_.empty()) return std::nullopt;
        const size_t end = std::min(rest_.find(' '), rest_.size());
        const std::string_view field = rest_.substr(0, end);
        rest_.remove_prefix(end);
        return field;
    }
    // Passes over `count` fields; false when the line has fewer.
    bool skip(size_t count) {
        for (size_t i = 0; i < count; ++i)
            if (!next()) return false;
        return true;
    }
    // What follows the fields read so far.
    std::string_view rest() const { return rest_; }

private:
    std::string_view rest_;
};

std::optional<size_t> number(std::string_view text, int base = 10) {
    size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string_view trimmedSpaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// The gloss's parts, split at the semicolons that stand outside quotation marks.
std::vector<std::string_view> glossParts(std::string_view raw) {
    std::vector<std::string_view> out;
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i <= raw.size(); ++i) {
        if (i < raw.size() && raw[i] == '"') quoted = !quoted;
        if (i == raw.size() || (raw[i] == ';' && !quoted)) {
            if (std::string_view part = trimmedSpaces(raw.substr(start, i - start)); !part.empty()) out.push_back(part);
            start = i + 1;
        }
    }
    return out;
}

// "\"the text\"- Source" as “the text” — Source.
std::string example(std::string_view part) {
    const size_t close = part.rfind('"');
    std::string_view text = close > 0 ? part.substr(1, close - 1) : part.substr(1);
    std::string out = "\u201C" + typeset(trimmedSpaces(text)) + "\u201D";
    if (close > 0) {
        std::string_view source = trimmedSpaces(part.substr(close + 1));
        if (source.starts_with('-')) source = trimmedSpaces(source.substr(1));
        if (!source.empty()) out += " \u2014 " + typeset(source);
    }
    return out;
}

}  // namespace

const char* stem(Part part) {
    switch (part) {
    case Part::noun: return "noun";
    case Part::verb: return "verb";
    case Part::adjective: return "adj";
    case Part::adverb: return "adv";
    }
    return "noun";
}

std::vector<size_t> synsetOffsets(std::string_view indexLine) {
    // lemma pos synset_cnt p_cnt [ptr_symbol...] sense_cnt tagsense_cnt synset_offset...
    Fields f(indexLine);
    std::vector<size_t> out;
    if (!f.skip(2)) return out;
    const std::optional<std::string_view> synsetField = f.next(), pointerField = f.next();
    const std::optional<size_t> synsets = synsetField ? number(*synsetField) : std::nullopt;
    const std::optional<size_t> pointers = pointerField ? number(*pointerField) : std::nullopt;
    // Every count is checked against the fields there are, one by one, never added up.
    if (!synsets || !pointers || !f.skip(*pointers) || !f.skip(2)) return out;
    const size_t wanted = std::min(*synsets, kMostSenses);
    while (out.size() < wanted) {
        const std::optional<std::string_view> field = f.next();
        if (!field) break;
        if (std::optional<size_t> offset = number(*field)) out.push_back(*offset);
    }
    return out;
}

std::optional<Synset> synset(std::string_view line) {
    // synset_offset lex_filenum ss_type w_cnt word lex_id [word lex_id...] p_cnt [ptr...] [frames...] | gloss
    Fields f(line);
    if (!f.skip(3)) return std::nullopt;
    const std::optional<std::string_view> countField = f.next();
    const std::optional<size_t> count = countField ? number(*countField, 16) : std::nullopt;
    // Two hexadecimal digits: a synset holds at most 255 words.
    if (!count || *count > 0xFF) return std::nullopt;
    Synset s;
    for (size_t i = 0; i < *count; ++i) {
        const std::optional<std::string_view> field = f.next();
        if (!field || !f.next()) return std::nullopt;  // the word, then its lex_id
        std::string_view word = *field;
        // An adjective's syntactic marker: "galore(ip)", "outback(a)".
        if (word.ends_with(')'))
            if (const size_t open = word.rfind('('); open != std::string_view::npos && open > 0)
                word = word.substr(0, open);
        s.words.emplace_back(word);
    }
    const std::string_view rest = f.rest();
    if (const size_t bar = rest.find(" | "); bar != std::string_view::npos)
        s.gloss = std::string(trimmedSpaces(rest.substr(bar + 3)));
    return s;
}

Gloss gloss(std::string_view raw) {
    Gloss g;
    std::string definition;
    for (std::string_view part : glossParts(raw)) {
        if (part.front() == '"') {
            if (g.example.empty()) g.example = example(part);
        } else {
            if (!definition.empty()) definition += "; ";
            definition += part;
        }
    }
    g.definition = typeset(definition);
    return g;
}

std::string typeset(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            out += "\u2014";
            while (i + 1 < text.size() && text[i + 1] == '-') ++i;
        } else if (c == '.' && text.substr(i, 3) == "...") {
            out += "\u2026";
            i += 2;
        } else if (c == '`') {
            out += "\u2018";
        } else if (c == '\'') {
            out += "\u2019";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace nolby::wordnet
