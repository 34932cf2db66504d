// nolby-ink define prints what the definition panel shows for a phrase, from the dictionary
// scripts/setup installs (or none, from an empty folder).
#include "TempFolder.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace nolby;

TEST(DefineCommand, PrintsThePanelsText) {
    const test::TempFolder empty;
    struct Case {
        QStringList words;
        bool installed;
        int status;
        const char* out;
    };
    const Case cases[] = {
        {{"ice", "creams"}, true, 0,
         "ice creams\n"
         "ice cream\n"
         "  noun\n"
         "  1. frozen dessert containing cream and sugar and flavoring\n"
         "     Synonyms: icecream\n"},
        // The phrase's own entry (not named again for its capital), then its base form's
        // under its headword.
        {{"Oxen"}, true, 0,
         "Oxen\n"
         "  noun\n"
         "  1. domesticated bovine animals as a group regardless of sex or age\n"
         "     \u201Cso many head of cattle\u201D\n"
         "     Synonyms: cattle, cows, kine, Bos taurus\n"
         "ox\n"
         "  noun\n"
         "  1. an adult castrated bull of the genus Bos; especially Bos taurus\n"
         "  2. any of various wild bovines especially of the genera Bos or closely related Bibos\n"
         "     Synonyms: wild ox\n"},
        {{"xylophonically"}, true, 1, "xylophonically\nNo entry in the dictionary.\n"},
        {{"run"}, false, 1,
         "run\nThe dictionary is not installed on this computer.\nDebian\u2019s \u201Cwordnet-base\u201D package holds it.\n"},
        // Asked how to use it, not what "help" means.
        {{"--help"}, true, 0, "usage: nolby-ink define WORD... | --lemmas   (the definition panel's text for the phrase)\n"},
        {{"ice", "--help"}, true, 0, "usage: nolby-ink define WORD... | --lemmas   (the definition panel's text for the phrase)\n"},
        {{"?!"}, true, 2, ""},
        {{}, true, 2, ""},
    };
    for (const Case& c : cases) {
        QProcess ink;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("NOLBY_DICTIONARY");
        if (!c.installed) env.insert("NOLBY_DICTIONARY", QString::fromStdString(empty.path.string()));
        ink.setProcessEnvironment(env);
        ink.start(QCoreApplication::applicationDirPath() + "/nolby-ink", QStringList{"define"} + c.words);
        ASSERT_TRUE(ink.waitForFinished(30000));
        EXPECT_EQ(ink.exitCode(), c.status) << c.words.join(' ').toStdString();
        EXPECT_EQ(ink.readAllStandardOutput().toStdString(), c.out) << c.words.join(' ').toStdString();
    }
}

TEST(DefineCommand, ErrorsShowTheArgumentEscapedAndCut) {
    const std::pair<QString, std::string> cases[] = {
        // An escape, a bell, a bidirectional override: none reaches the terminal as it is.
        {QString::fromUtf8("\x1B(\x07?!\u202E"), "define: nothing to look up in \"\\x1b(\\x07?!\\u202e\"\n"},
        // A hundred thousand characters of it: sixty, then a mark of the cut.
        {QString(100000, QChar('!')), "define: nothing to look up in \"" + std::string(60, '!') + "\u2026\"\n"},
    };
    for (const auto& [argument, said] : cases) {
        QProcess ink;
        ink.start(QCoreApplication::applicationDirPath() + "/nolby-ink", {"define", argument});
        ASSERT_TRUE(ink.waitForFinished(30000));
        EXPECT_EQ(ink.exitCode(), 2);
        const std::string err = ink.readAllStandardError().toStdString();
        EXPECT_EQ(err.substr(0, err.find('\n') + 1), said);  // then the command's usage
    }
}
