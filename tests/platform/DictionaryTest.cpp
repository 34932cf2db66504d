// The dictionary on the machine: what a phrase leads to (its own entry, its base forms,
// collocations, odd input), how an entry reads, and the database missing or arriving late.
#include "platform/dictionary/Dictionary.h"
#include "platform/dictionary/SortedLines.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace nolby;
using FoundKind = Dictionary::Found::Kind;

namespace {

// The database scripts/setup installs.
const Dictionary& installed() {
    static const Dictionary dictionary(Dictionary::kStandardFolder);
    return dictionary;
}

// "headword: part part | headword: part" for what was found.
std::string summary(const Dictionary::Found& found) {
    std::string out;
    for (const Dictionary::Entry& e : found.entries) {
        if (!out.empty()) out += " | ";
        out += e.headword + ":";
        for (const Dictionary::Meaning& m : e.meanings) out += std::string(" ") + Dictionary::name(m.part);
    }
    return out;
}

}  // namespace

TEST(Dictionary, WhatAPhraseLeadsTo) {
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(Dictionary::kStandardFolder) / "index.noun"))
        << "the dictionary is missing: scripts/setup installs it (" << Dictionary::kPackage << ")";
    struct Case {
        const char* phrase;
        FoundKind kind;
        const char* shown;  // the phrase as looked up
        const char* entries;
    };
    const Case cases[] = {
        // Inflections lead to their base forms, after the phrase's own entry.
        {"running", FoundKind::entries, "running", "running: noun adjective | run: verb"},
        {"mice", FoundKind::entries, "mice", "mouse: noun"},
        {"better", FoundKind::entries, "better", "better: noun verb adjective adverb | good: adjective | well: adjective adverb"},
        {"ran", FoundKind::entries, "ran", "run: verb"},
        {"geese", FoundKind::entries, "geese", "goose: noun"},
        {"happiest", FoundKind::entries, "happiest", "happy: adjective"},
        {"boxesful", FoundKind::entries, "boxesful", "boxful: noun"},
        // Several parts of speech under one headword.
        {"light", FoundKind::entries, "light", "light: noun verb adjective adverb"},
        // Collocations, their inflections and spellings.
        {"ice cream", FoundKind::entries, "ice cream", "ice cream: noun"},
        {"ice creams", FoundKind::entries, "ice creams", "ice cream: noun"},
        {"Ice-Cream", FoundKind::entries, "Ice-Cream", "ice cream: noun"},
        {"attorneys general", FoundKind::entries, "attorneys general", "attorney general: noun"},
        {"looked up", FoundKind::entries, "looked up", "look up: verb"},
        {"point of view", FoundKind::entries, "point of view", "point of view: noun"},
        // The dictionary's own spelling of the headword.
        {"einstein", FoundKind::entries, "einstein", "Einstein: noun"},
        // Punctuation and typography around and inside the phrase.
        {"\u201Crunning!\u201D", FoundKind::entries, "running", "running: noun adjective | run: verb"},
        {"(mice),", FoundKind::entries, "mice", "mouse: noun"},
        {"cat\u2019s", FoundKind::entries, "cat\u2019s", "cat: noun verb"},
        {"o\u2019clock", FoundKind::entries, "o\u2019clock", "o'clock: adverb"},
        {"caf\u00E9", FoundKind::entries, "caf\u00E9", "cafe: noun"},
        {"  ice \t\n cream  ", FoundKind::entries, "ice cream", "ice cream: noun"},
        // Nothing to find.
        {"", FoundKind::noEntry, "", ""},
        {"   ", FoundKind::noEntry, "", ""},
        {"?!\u2026", FoundKind::noEntry, "", ""},
        {"xylophonically", FoundKind::noEntry, "xylophonically", ""},
        {"the red car", FoundKind::noEntry, "the red car", ""},
        {"\u65E5\u672C\u8A9E", FoundKind::noEntry, "\u65E5\u672C\u8A9E", ""},
        {"\u043F\u0440\u0438\u0432\u0435\u0442", FoundKind::noEntry, "\u043F\u0440\u0438\u0432\u0435\u0442", ""},
        {"one two three four five six seven eight nine", FoundKind::noEntry, "one two three four five six seven eight nine", ""},
        {"\xFF\xFE", FoundKind::noEntry, "\uFFFD\uFFFD", ""},
    };
    for (const Case& c : cases) {
        const Dictionary::Found found = installed().lookUp(c.phrase);
        EXPECT_EQ(found.kind, c.kind) << c.phrase;
        EXPECT_EQ(found.phrase, c.shown) << c.phrase;
        EXPECT_EQ(summary(found), c.entries) << c.phrase;
    }
}

TEST(Dictionary, AnEntryReads) {
    const Dictionary::Found run = installed().lookUp("run");
    ASSERT_EQ(summary(run), "run: noun verb");
    const Dictionary::Meaning& noun = run.entries[0].meanings[0];
    ASSERT_EQ(noun.senses.size(), 16u);
    EXPECT_EQ(noun.senses[0], (Dictionary::Sense{"a score in baseball made by a runner touching all four bases safely",
                                                 "\u201Cthe Yankees scored 3 runs in the bottom of the 9th\u201D",
                                                 {"tally"}}));
    const Dictionary::Meaning& verb = run.entries[0].meanings[1];
    ASSERT_EQ(verb.senses.size(), 41u);
    // The database's "--" and straight apostrophes, set properly.
    EXPECT_EQ(verb.senses[0].gloss, "move fast by using one\u2019s feet, with one foot off the ground at any given time");
    EXPECT_EQ(verb.senses[0].example, "\u201CDon\u2019t run\u2014you\u2019ll be out of breath\u201D");
    // Definitions of several clauses keep them; synonyms are spelled as phrases.
    EXPECT_EQ(verb.senses[1].gloss, "flee; take to one\u2019s heels; cut and run");
    EXPECT_EQ(verb.senses[1].synonyms.front(), "scat");
    EXPECT_NE(std::find(verb.senses[1].synonyms.begin(), verb.senses[1].synonyms.end(), "turn tail"),
              verb.senses[1].synonyms.end());
    // An example that names its source; a sense without an example.
    const Dictionary::Found change = installed().lookUp("permutation");
    ASSERT_EQ(summary(change), "permutation: noun");
    EXPECT_EQ(change.entries[0].meanings[0].senses[2].example,
              "\u201Cthe permutations\u2026taking place in the physical world\u201D \u2014 Henry Miller");
    EXPECT_EQ(installed().lookUp("heterotroph").entries[0].meanings[0].senses[0].example, "");
    // An adjective's syntactic marker ("galore(ip)") is not part of the word.
    const Dictionary::Found abounding = installed().lookUp("abounding");
    ASSERT_EQ(summary(abounding), "abounding: adjective | abound: verb");
    EXPECT_EQ(abounding.entries[0].meanings[0].senses[0].synonyms, (std::vector<std::string>{"galore"}));
}

TEST(Dictionary, MissingThenInstalled) {
    test::TempFolder folder;
    Dictionary dictionary(folder.path);  // touches nothing yet
    EXPECT_EQ(dictionary.lookUp("run").kind, FoundKind::noDictionary);
    EXPECT_EQ(dictionary.lookUp("").kind, FoundKind::noEntry);  // nothing to look up at all
    // The package arrives while the app runs: the next look-up finds it.
    for (const auto& file : std::filesystem::directory_iterator(Dictionary::kStandardFolder))
        std::filesystem::create_symlink(file.path(), folder.path / file.path().filename());
    EXPECT_EQ(summary(dictionary.lookUp("mice")), "mouse: noun");
}

TEST(Dictionary, ThreadsLookUpAtOnceFromTheFirst) {
    const char* const words[] = {"running", "mice", "better", "ice creams", "xylophonically", "run"};
    std::vector<std::string> expected;
    for (const char* w : words) expected.push_back(summary(installed().lookUp(w)));
    // A fresh dictionary: the threads race to open it.
    const Dictionary dictionary(Dictionary::kStandardFolder);
    std::vector<std::vector<std::string>> seen(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round)
                for (const char* w : words) seen[t].push_back(summary(dictionary.lookUp(w)));
        });
    for (std::thread& t : threads) t.join();
    for (const std::vector<std::string>& s : seen)
        for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i], expected[i % expected.size()]);
}

TEST(Dictionary, SortedLinesFindEveryLineOfAKey) {
    const std::string text =
        "  1 a licence line\n"
        "  2 another\n"
        "a 1\n"
        "axes axe\n"
        "axes axis\n"
        "ice 2\n"
        "ice-cream_cake 3\n"
        "ice_cream 4\n"
        "zebra 5";  // no final line feed
    const SortedLines lines(text);
    using V = std::vector<std::string_view>;
    EXPECT_EQ(lines.find("a"), (V{"a 1"}));
    EXPECT_EQ(lines.find("axes"), (V{"axes axe", "axes axis"}));
    EXPECT_EQ(lines.find("ice"), (V{"ice 2"}));
    EXPECT_EQ(lines.find("ice_cream"), (V{"ice_cream 4"}));
    EXPECT_EQ(lines.find("zebra"), (V{"zebra 5"}));
    for (const char* absent : {"", "1", "b", "ic", "ice-cream", "zz", "licence"}) EXPECT_EQ(lines.find(absent), V{}) << absent;
    EXPECT_EQ(lines.lineAt(text.find("ice 2")), "ice 2");
    EXPECT_EQ(lines.lineAt(text.find("ice 2") + 1), "");
    EXPECT_EQ(lines.lineAt(text.size()), "");
}
