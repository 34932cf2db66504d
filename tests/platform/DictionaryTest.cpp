// The dictionary on the machine: what a phrase leads to (its own entry, its base forms,
// collocations, odd input), how an entry reads, and the database missing or arriving late.
#include "platform/dictionary/Dictionary.h"
#include "platform/dictionary/SortedLines.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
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

// "lemma/part/senses ..." for what was found, sorted, as WordNet's own `wn WORD -over` gives
// them (scripts/dictionary-agreement compares the two over many words).
std::string leads(const Dictionary::Found& found) {
    std::vector<std::string> out;
    for (const Dictionary::Entry& e : found.entries)
        for (const Dictionary::Meaning& m : e.meanings)
            out.push_back(e.headword + "/" + Dictionary::name(m.part) + "/" + std::to_string(m.senses.size()));
    std::sort(out.begin(), out.end());
    std::string joined;
    for (const std::string& l : out) joined += (joined.empty() ? "" : " ") + l;
    return joined;
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The installed database in a folder of its own with one file replaced, the others linked.
struct DamagedCopy {
    test::TempFolder folder;
    DamagedCopy(const std::string& name, const std::string& text) {
        for (const auto& file : std::filesystem::directory_iterator(Dictionary::kStandardFolder))
            if (file.path().filename() != name) std::filesystem::create_symlink(file.path(), folder.path / file.path().filename());
        std::ofstream(folder.path / name, std::ios::binary) << text;
    }
};

// A line's fields, split at spaces.
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string f; in >> f;) out.push_back(f);
    return out;
}
std::string joined(const std::vector<std::string>& fields) {
    std::string out;
    for (const std::string& f : fields) out += (out.empty() ? "" : " ") + f;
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

// Base forms as WordNet's own search finds them (each row as `wn WORD -over` gives it): a
// word in the exception list has only the bases listed there; the first ending that leaves
// a lemma is the only one; every spelling is tried in every part of speech; full stops and
// apostrophes at a phrase's ends are tried back.
TEST(Dictionary, BaseFormsAsWordNetFindsThem) {
    struct Case {
        const char* phrase;
        const char* shown;  // the phrase as the panel shows it
        const char* leads;
    };
    const Case cases[] = {
        // Listed as their own base, to keep the rules off them: not "see", "fee", "be", "dye".
        {"seed", "seed", "seed/noun/5 seed/verb/8"},
        {"feed", "feed", "feed/noun/1 feed/verb/11"},
        {"bed", "bed", "bed/noun/8 bed/verb/5"},
        {"popes", "popes", "pope/noun/2"},
        {"testes", "testes", "testis/noun/1"},
        {"after", "after", "after/adjective/1 after/adverb/2"},
        {"dying", "dying", "die/verb/11 dying/adjective/2 dying/noun/1"},
        // The first ending that leaves a lemma, and only that one: not "hop", "din", "wag", "fin", "cod".
        {"hoping", "hoping", "hope/verb/3"},
        {"dining", "dining", "dine/verb/2 dining/noun/1"},
        {"waged", "waged", "wage/verb/1"},
        {"fines", "fines", "fine/noun/1 fine/verb/1"},
        {"coder", "coder", "coder/noun/1"},
        // Every spelling in every part of speech; a sense shared by two spellings shows once.
        {"pre-empt", "pre-empt", "pre-empt/noun/1 preempt/verb/4"},
        {"x ray", "x ray", "X ray/noun/2 x-ray/verb/2"},
        {"cast-iron", "cast-iron", "cast iron/noun/1 cast-iron/adjective/1"},
        {"re-trod", "re-trod", "retread/verb/2"},
        {"et cetera", "et cetera", "etcetera/adverb/1 etcetera/noun/1"},
        // The longest lemmas have nine words.
        {"first epistle of Paul the apostle to the Corinthians", "first epistle of Paul the apostle to the Corinthians",
         "First Epistle of Paul the Apostle to the Corinthians/noun/1"},
        // Full stops and apostrophes at the ends tried back.
        {"a.m.", "a.m.", "Am/noun/3 a.m./adjective/1 a.m./adverb/1"},
        {"Mrs.", "Mrs.", "Mrs./noun/1"},
        {"(Mrs.),", "Mrs.", "Mrs./noun/1"},
        {"i.e.", "i.e.", "IE/noun/1 i.e./adverb/1"},
        {"e.g.", "e.g.", "e.g./adverb/1"},
        {"etc.", "etc.", "etc./adverb/1"},
        {"Dr.", "Dr.", "Dr./noun/2"},
        {"'tween", "'tween", "'tween/adverb/1"},
        {"\u2018tween", "\u2018tween", "'tween/adverb/1"},
        {"maitre d'", "maitre d'", "maitre d'/noun/1"},
        // A full stop that ends a sentence is not the word's.
        {"running.", "running", "run/verb/41 running/adjective/6 running/noun/5"},
        // Our own, beyond WordNet's: possessives.
        {"children's", "children's", "child/noun/4"},
    };
    for (const Case& c : cases) {
        const Dictionary::Found found = installed().lookUp(c.phrase);
        EXPECT_EQ(found.phrase, c.shown) << c.phrase;
        EXPECT_EQ(leads(found), c.leads) << c.phrase;
    }
}

// What a phrase is folded to before it is looked up: compatibility forms, case, letters the
// database writes out, and the characters that show nothing.
TEST(Dictionary, PhrasesFoldedAsTheDatabaseSpells) {
    const std::pair<const char*, const char*> cases[] = {
        {"\uFB01ne", "fine: noun verb adjective adverb"},             // the "fi" ligature
        {"\uFF32\uFF35\uFF2E", "run: noun verb"},                     // full-width letters
        {"Gau\u00DF", "gauss: noun"},
        {"encyclop\u00E6dia", "encyclopaedia: noun"},
        {"\u0152dipus", "Oedipus: noun"},
        {"man\u0153uvre", "manoeuvre: noun verb"},
        {"run\u200B", "run: noun verb"},                                // a zero-width space
        {"\u00ADrun", "run: noun verb"},                                // a soft hyphen
        {"ru\u00ADn", "run: noun verb"},
        {"\u200Bice\u00A0cream\u2060", "ice cream: noun"},
        {"run\x07\x1B", "run: noun verb"},                             // controls
    };
    for (const auto& [phrase, expected] : cases) EXPECT_EQ(summary(installed().lookUp(phrase)), expected) << phrase;
    EXPECT_EQ(Dictionary::trimmed("\u200B run\u00AD \x1B"), "run");
}

// A damaged, cut or hostile database: each look-up gives the entries it can still read, or
// none, and never reads beyond a file or without bound ("mouse" is four noun senses and two
// verb senses; "better" is in every part of speech).
TEST(Dictionary, ADamagedDatabaseGivesWhatItCanStillRead) {
    namespace fs = std::filesystem;
    const fs::path installedFolder = Dictionary::kStandardFolder;
    const std::string index = fileText(installedFolder / "index.noun"), data = fileText(installedFolder / "data.noun");
    const size_t mouseAt = index.find("\nmouse n ") + 1;
    const std::string mouseLine = index.substr(mouseAt, index.find('\n', mouseAt) - mouseAt);
    std::vector<std::string> mouse = fieldsOf(mouseLine);
    ASSERT_EQ(mouse.size(), 14u);  // mouse n 4 4 @ ~ %p + 4 1, then four offsets
    const std::vector<size_t> senses = {std::stoul(mouse[10]), std::stoul(mouse[11]), std::stoul(mouse[12]),
                                        std::stoul(mouse[13])};
    auto indexWithMouse = [&](const std::vector<std::string>& fields) {
        return index.substr(0, mouseAt) + joined(fields) + "  " + index.substr(mouseAt + mouseLine.size());
    };
    auto dataWithLine = [&](size_t offset, const std::function<std::string(std::vector<std::string>)>& change) {
        const size_t end = data.find('\n', offset);
        return data.substr(0, offset) + change(fieldsOf(data.substr(offset, end - offset))) + data.substr(end);
    };

    struct Case {
        const char* what;
        std::string file, text;
        const char* phrase;
        const char* leads;
    };
    std::vector<Case> cases;
    // A synset's word count so large that counting its fields wraps round, and one beyond
    // its line (in the last of the synsets in the file, so that the others keep their offsets).
    const size_t last = *std::max_element(senses.begin(), senses.end());
    cases.push_back({"a wrapping word count", "data.noun", dataWithLine(last, [](std::vector<std::string> f) {
                         f[3] = "8000000000000001";
                         return joined(f);
                     }), "mouse", "mouse/noun/3 mouse/verb/2"});
    cases.push_back({"a word count beyond the line", "data.noun", dataWithLine(last, [](std::vector<std::string> f) {
                         f[3] = "ff";
                         return joined(f);
                     }), "mouse", "mouse/noun/3 mouse/verb/2"});
    // Counts in the index beyond its fields, and offsets beyond the data file.
    mouse[2] = "18446744073709551615";
    cases.push_back({"a sense count beyond the line", "index.noun", indexWithMouse(mouse), "mouse", "mouse/noun/4 mouse/verb/2"});
    mouse[3] = "9223372036854775807";
    cases.push_back({"a pointer count beyond the line", "index.noun", indexWithMouse(mouse), "mouse", "mouse/verb/2"});
    mouse[3] = "4";
    mouse[11] = "99999999999999999999";
    mouse[12] = "18446744073709551615";
    mouse[13] = std::to_string(data.size() + 1);
    cases.push_back({"offsets past the end", "index.noun", indexWithMouse(mouse), "mouse", "mouse/noun/1 mouse/verb/2"});
    // A synset's line longer than any of the database's: not read.
    mouse = fieldsOf(mouseLine);
    mouse[10] = std::to_string(data.size());
    cases.push_back({"a line too long", "data.noun", data + std::to_string(data.size()) + " 05 n 01 mouse 0 000 | " + std::string(100000, 'x') + "\n",
                     "", ""});
    const std::string longData = cases.back().text;
    cases.pop_back();
    // Cut short inside one of the synsets' lines.
    cases.push_back({"cut short in a line", "data.noun", data.substr(0, last + 20), "mouse", "mouse/noun/3 mouse/verb/2"});
    // One key on every line, one line of no line feeds, bytes that are no text, nothing.
    std::string crowd = index.substr(0, index.find("\na") + 1);
    while (crowd.size() < (size_t(8) << 20)) crowd += mouseLine + "\n";
    cases.push_back({"one key on every line", "index.noun", crowd, "mouse", "mouse/noun/4 mouse/verb/2"});
    cases.push_back({"no line feed", "index.noun", std::string(size_t(8) << 20, 'a'), "mouse", "mouse/verb/2"});
    std::string noise(size_t(1) << 20, '\0');
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 2654435761u) >> 13);
    cases.push_back({"no text", "data.noun", noise, "mouse", "mouse/verb/2"});
    cases.push_back({"an empty index", "index.adj", "", "better", "better/adverb/2 better/noun/4 better/verb/3 well/adverb/13"});
    std::string listed;
    while (listed.size() < (size_t(4) << 20)) listed += "mice mouse\n";
    cases.push_back({"an inflection on every line", "noun.exc", listed, "mice", "mouse/noun/4"});
    std::string bases = "mice";
    for (int i = 0; i < 1000; ++i) bases += " mouse";
    cases.push_back({"an exception line too long", "noun.exc", bases + "\n", "mice", ""});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DamagedCopy copy(c.file, c.text);
        const Dictionary dictionary(copy.folder.path);
        const Dictionary::Found found = dictionary.lookUp(c.phrase);
        EXPECT_EQ(leads(found), c.leads);
        EXPECT_EQ(found.kind, *c.leads ? FoundKind::entries : FoundKind::noEntry);
    }
    {
        SCOPED_TRACE("a line too long");
        test::TempFolder folder;
        for (const auto& file : fs::directory_iterator(installedFolder))
            if (file.path().filename() != "data.noun" && file.path().filename() != "index.noun")
                fs::create_symlink(file.path(), folder.path / file.path().filename());
        std::ofstream(folder.path / "data.noun", std::ios::binary) << longData;
        std::ofstream(folder.path / "index.noun", std::ios::binary) << indexWithMouse(mouse);
        EXPECT_EQ(leads(Dictionary(folder.path).lookUp("mouse")), "mouse/noun/3 mouse/verb/2");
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
    const SortedLines lines(text, SortedLines::kShortLines);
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
