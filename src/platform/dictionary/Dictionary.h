#pragma once
// The English dictionary on the learner's own machine: WordNet's database as Debian's
// "wordnet-base" package lays it out in /usr/share/wordnet (its index, data and exception
// files), read in place by our own small reader. Nothing is sent anywhere.
//
// A look-up finds the phrase itself and its base forms ("mice" is a form of "mouse",
// "better" of "good", "ice creams" of "ice cream") in each part of speech, and gives one
// entry per headword: for each part of speech its senses in the dictionary's order (most
// frequent first), each with its definition, a usage example where the dictionary has one,
// and the other words of that sense.
//
// Making a Dictionary touches no file: the database is mapped on the first look-up (and
// again at a later one while it is missing), so it costs the app's start nothing. The
// files are mapped, not read: a look-up touches a few pages of each. Any thread may look
// up at once.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace nolby {

class Dictionary {
public:
    // Where Debian's package puts the database, and the package's name.
    static constexpr const char* kStandardFolder = "/usr/share/wordnet";
    static constexpr const char* kPackage = "wordnet-base";
    // The environment variable that names another folder (tests point it at an empty one).
    static constexpr const char* kFolderVariable = "NOLBY_DICTIONARY";

    enum class PartOfSpeech { noun, verb, adjective, adverb };

    struct Sense {
        std::string gloss;                  // the definition
        std::string example;                // in quotation marks; empty when there is none
        std::vector<std::string> synonyms;  // the other words of this sense
        bool operator==(const Sense&) const = default;
    };
    // The senses of a headword in one part of speech.
    struct Meaning {
        PartOfSpeech part = PartOfSpeech::noun;
        std::vector<Sense> senses;
        bool operator==(const Meaning&) const = default;
    };
    struct Entry {
        std::string headword;  // as the dictionary spells it ("ice cream", "Einstein")
        std::vector<Meaning> meanings;
        bool operator==(const Entry&) const = default;
    };
    struct Found {
        enum class Kind { entries, noEntry, noDictionary };
        Kind kind = Kind::noEntry;
        std::string phrase;          // what was looked up, trimmed (see trimmed()), with the marks that found it
        std::vector<Entry> entries;  // the phrase's own entry first, then its base forms'
    };

    explicit Dictionary(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // NOLBY_DICTIONARY when it is set and not empty, else the standard folder.
    static std::filesystem::path standardFolder();
    // The process's dictionary at the standard folder, made on first use.
    static std::shared_ptr<Dictionary> standard();

    const std::filesystem::path& folder() const { return folder_; }
    // Looks the phrase up. An empty phrase (or one of only punctuation), one of more than
    // twelve words or 100 bytes, and one of letters the dictionary does not hold have no
    // entry. Without the database: noDictionary. A damaged database gives the entries it
    // can still read, or none; a look-up reads a bounded part of it, whatever its files hold.
    //
    // Compatibility forms are read as the letters they stand for ("ﬁ", full-width letters),
    // case is folded ("ß" is "ss"), accents are dropped and "æ", "œ" written out, as the
    // database spells its lemmas. Full stops and apostrophes at the phrase's ends are tried
    // back ("Mrs.", "e.g.", "'tween"); a possessive leads to its noun.
    Found lookUp(std::string_view phrase) const;

    // The phrase without white space and punctuation at its ends, runs of white space
    // inside it as one space, and without the characters that show nothing (controls,
    // zero-width spaces, soft hyphens).
    static std::string trimmed(std::string_view phrase);
    // "noun", "verb", "adjective", "adverb".
    static const char* name(PartOfSpeech part);

    struct Files;
    // Looks the phrase up in database files already open (see DictionaryFiles.h).
    static Found lookUpIn(const Files& files, std::string_view phrase);

private:
    // The mapped database; null while it is missing.
    std::shared_ptr<const Files> files() const;

    std::filesystem::path folder_;
    mutable std::mutex mutex_;
    mutable std::shared_ptr<const Files> files_;
};

}  // namespace nolby
