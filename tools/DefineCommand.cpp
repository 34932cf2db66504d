// nolby-ink define WORD...: the definition panel's text for a phrase, from the dictionary on
// this machine, one line each for the phrase, every headword, part of speech, sense,
// example and list of synonyms.
#include "Commands.h"

#include "platform/dictionary/Dictionary.h"
#include "sheet/DefinitionLines.h"

#include <cstdio>

namespace nolby::tools {

namespace {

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

}  // namespace

int defineCommand(const Args& args) {
    if (args.empty()) return 2;
    std::string phrase;
    for (const std::string& word : args) phrase += (phrase.empty() ? "" : " ") + word;
    const Dictionary::Found found = Dictionary(Dictionary::standardFolder()).lookUp(phrase);
    const DefinitionText text = DefinitionText::of(found);
    if (text.lines.empty()) {
        std::fprintf(stderr, "define: nothing to look up in \"%s\"\n", phrase.c_str());
        return 2;
    }
    for (const DefinitionLine& line : text.lines) {
        std::printf("%s", indentOf(line.kind));
        if (line.kind == DefinitionLine::Kind::sense) std::printf("%d. ", line.number);
        std::printf("%s\n", line.text.c_str());
    }
    return found.kind == Dictionary::Found::Kind::entries ? 0 : 1;
}

}  // namespace nolby::tools
