// Searching the web for a phrase opens the dictionary's page at the address the settings hold.
#include "platform/Definitions.h"
#include "platform/Defaults.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

using namespace nolby;

// Checks how a phrase becomes an address, then how the page object opens it under the settings it
// reads.
TEST(Definitions, TheDictionaryPageForAPhrase) {
    // Phrases are percent-encoded as UTF-8 bytes: a space becomes %20, é becomes %C3%A9, and ? and
    // & are encoded too.
    const std::pair<const char*, const char*> cases[] = {
        {"entropy", "https://en.wiktionary.org/wiki/entropy"},
        {"kinetic energy", "https://en.wiktionary.org/wiki/kinetic%20energy"},
        {"caf\u00E9?&", "https://en.wiktionary.org/wiki/caf%C3%A9%3F%26"},
    };
    for (const auto& [phrase, url] : cases)
        EXPECT_EQ(DictionaryPage::address(DictionaryPage::defaultAddress, phrase), url);
    // A base without {} gets the encoded phrase appended at its end.
    EXPECT_EQ(DictionaryPage::address("https://d.example/?q=", "a b"), "https://d.example/?q=a%20b");

    // The process id keeps parallel runs from sharing one defaults file.
    const auto folder = std::filesystem::temp_directory_path() / ("nolby-definitions-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto defaults = std::make_shared<Defaults>(folder / "defaults.json");
    std::vector<std::string> opened;
    // Every address is recorded, and done gets false for any address containing heat.
    DictionaryPage page(defaults, [&](const std::string& url, const DictionaryPage::Opened& done) {
        opened.push_back(url);
        done(url.find("heat") == std::string::npos);
    });
    page.open("entropy");
    // An empty phrase opens nothing, so only two addresses get recorded.
    page.open("");
    // The new template takes effect on the next open, with the encoded phrase put where {} stands.
    defaults->set(DictionaryPage::addressKey, std::string("https://d.example/{}/en"));
    std::vector<bool> told;
    page.open("heat", [&](bool ok) { told.push_back(ok); });
    EXPECT_EQ(opened, (std::vector<std::string>{"https://en.wiktionary.org/wiki/entropy", "https://d.example/heat/en"}));
    EXPECT_EQ(told, std::vector<bool>{false});  // the browser's answer comes back
    std::filesystem::remove_all(folder);

    DefinitionsRecorder recorder;
    // The third argument comes back as the recorded entry's size.
    recorder.show("x", {3, 4}, 34);
    ASSERT_EQ(recorder.shown.size(), 1u);
    EXPECT_EQ(recorder.shown[0].size, 34);
}
