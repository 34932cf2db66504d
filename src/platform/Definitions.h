#pragma once
// Looking a word up. The sheet hands a phrase to its Definitions to show, with where the
// phrase's text sits: the app shows our own definition panel there, from the dictionary on
// the machine (ui/sheet/DefinitionPopup); tests record what was looked up. DictionaryPage
// is the panel's one action when the dictionary has no entry: the phrase's page of a web
// dictionary in the browser, at an address kept as a pattern in the user's settings ("{}"
// stands for the phrase), so a learner may choose another dictionary.

#include "platform/Geometry.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nolby {

class Defaults;

class Definitions {
public:
    virtual ~Definitions() = default;
    // Shows the definition of a phrase whose text is set at `size` on the baseline that
    // starts at `at` (points of the view that shows the sheet).
    virtual void show(const std::string& phrase, Point at, double size) = 0;
    // Puts a definition that shows away (the sheet moved under it).
    virtual void close() {}
};

class DictionaryPage final {
public:
    static constexpr std::string_view addressKey = "LookUpAddress";
    static constexpr std::string_view defaultAddress = "https://en.wiktionary.org/wiki/{}";

    // Told once whether a browser took the address (false: there is none to take it).
    using Opened = std::function<void(bool opened)>;
    // `open` hands an address to the browser and tells `Opened` how that went; `defaults`
    // may be null (the default address).
    DictionaryPage(std::shared_ptr<Defaults> defaults, std::function<void(const std::string&, Opened)> open)
        : defaults_(std::move(defaults)), open_(std::move(open)) {}

    // The address for a phrase: the pattern with "{}" replaced by the phrase, percent-encoded
    // (UTF-8 bytes); a pattern without "{}" gets the phrase at its end.
    static std::string address(std::string_view pattern, std::string_view phrase);
    // Opens the page, then tells `done` (if any) whether a browser took it; nothing at all
    // for an empty phrase.
    void open(const std::string& phrase, Opened done = {}) const;

private:
    std::shared_ptr<Defaults> defaults_;
    std::function<void(const std::string&, Opened)> open_;
};

class DefinitionsRecorder final : public Definitions {
public:
    struct Shown {
        std::string phrase;
        Point at;
        double size = 0;
    };
    void show(const std::string& phrase, Point at, double size) override { shown.push_back({phrase, at, size}); }
    void close() override { ++closes; }
    std::vector<Shown> shown;
    int closes = 0;
};

}  // namespace nolby
