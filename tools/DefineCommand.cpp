// nolby-ink define WORD...: the definition panel's text for a phrase, from the dictionary on
// this machine, one line each for the phrase, every headword, part of speech, sense,
// example and list of synonyms.
#include "Commands.h"

#include "platform/Unicode.h"
#include "platform/dictionary/Dictionary.h"
#include "sheet/DefinitionLines.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace nolby::tools {

namespace {

// The most of an argument an error message repeats.
constexpr size_t kShownCharacters = 60;

// Text as a terminal may safely show it: controls and the characters that reorder or hide
// text (escape sequences, bidirectional overrides, zero-width spaces, line separators) as escapes,
// and no more than `most` characters, a cut marked with an ellipsis.
std::string escaped(std::string_view text, size_t most = std::string_view::npos) {
    std::string out;
    size_t count = 0;
    for (char32_t c : unicode::toUtf32(text)) {
        if (count++ == most) return out + "\u2026";
        char escape[16];
        if (c < 0x20 || c == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02x", unsigned(c));
            out += escape;
        } else if ((c >= 0x80 && c <= 0x9F) || unicode::isIgnorable(c) || c == 0x2028 || c == 0x2029) {
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
            out += escape;
        } else if (c == U'\\') {
            out += "\\\\";
        } else {
            unicode::appendUtf8(out, c);
        }
    }
    return out;
}

const char* indentOf(DefinitionLine::Kind kind) {
    switch (kind) {
    case DefinitionLine::Kind::part:
    case DefinitionLine::Kind::sense: return "  ";
    case DefinitionLine::Kind::example:
    case DefinitionLine::Kind::synonyms: return "     ";
    case DefinitionLine::Kind::phrase:
    case DefinitionLine::Kind::headword:
    case DefinitionLine::Kind::message: break;
    }
    return "";
}

// For each phrase on standard input, one a line: the phrase, a tab, then what it leads to,
// each "lemma/part/senses" (the lemma in lower case, words apart), sorted and apart by
// spaces. scripts/dictionary-agreement sets this beside what WordNet's own `wn` finds.
int printLemmas() {
    const Dictionary dictionary(Dictionary::standardFolder());
    std::string phrase;
    for (int c = std::getchar(); c != EOF; c = std::getchar()) {
        if (c != '\n') {
            phrase += char(c);
            continue;
        }
        std::vector<std::string> leads;
        for (const Dictionary::Entry& entry : dictionary.lookUp(phrase).entries)
            for (const Dictionary::Meaning& meaning : entry.meanings)
                leads.push_back(unicode::lowercased(entry.headword) + "/" + Dictionary::name(meaning.part) + "/" +
                                std::to_string(meaning.senses.size()));
        std::sort(leads.begin(), leads.end());
        std::string line = escaped(phrase) + "\t";
        for (size_t i = 0; i < leads.size(); ++i) line += (i ? " " : "") + escaped(leads[i]);
        std::printf("%s\n", line.c_str());
        phrase.clear();
    }
    return 0;
}

}  // namespace

int defineCommand(const Args& args) {
    if (args.size() == 1 && args[0] == "--lemmas") return printLemmas();
    if (args.empty()) return 2;
    std::string phrase;
    for (const std::string& word : args) phrase += (phrase.empty() ? "" : " ") + word;
    const Dictionary::Found found = Dictionary(Dictionary::standardFolder()).lookUp(phrase);
    const DefinitionText text = DefinitionText::of(found);
    if (text.lines.empty()) {
        std::fprintf(stderr, "define: nothing to look up in \"%s\"\n", escaped(phrase, kShownCharacters).c_str());
        return 2;
    }
    for (const DefinitionLine& line : text.lines) {
        std::printf("%s", indentOf(line.kind));
        if (line.kind == DefinitionLine::Kind::sense) std::printf("%d. ", line.number);
        std::printf("%s\n", escaped(line.text).c_str());
    }
    return found.kind == Dictionary::Found::Kind::entries ? 0 : 1;
}

}  // namespace nolby::tools
