// Launch arguments: each switch's cases as a table, read from a whole argument list (the
// program path first).
#include "app/LaunchArguments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace nolby {
namespace {

using Args = std::vector<std::string>;

// Tests LaunchArguments against whole argument lists. Most tests go through this helper, which
// puts a program path in front so the first real argument is read as a switch. Each result is
// compared field by field, or against a default-constructed LaunchArguments. Each switch gets a
// table of cases, and every loop streams the case's text or argument list into the failure message
// so a failing row can be found. Across the tables, text that a switch cannot accept leaves its
// field unset rather than ending the run.
LaunchArguments parsed(Args args) {
    args.insert(args.begin(), "/usr/bin/nolby");
    return LaunchArguments::parse(args);
}

TEST(LaunchArguments, NoArgumentsAndUnknownOnesLeaveEverythingUnset) {
    EXPECT_EQ(parsed({}), LaunchArguments{});
    // Double-dash and capitalised spellings of a real switch, a bare word and an unknown key are
    // all ignored, so nothing is set.
    EXPECT_EQ(parsed({"-bogus", "3", "--speed", "2", "-Speed", "2", "speed"}), LaunchArguments{});
    // The program path is never a key, even when it looks like one.
    EXPECT_EQ(LaunchArguments::parse(Args{"-replay"}), LaunchArguments{});
    // With a zero count and a null array there is nothing to read, and the result is still the
    // default.
    EXPECT_EQ(LaunchArguments::parse(0, nullptr), LaunchArguments{});
}

TEST(LaunchArguments, ValueIsTheArgumentAfterTheFirstExactKey) {
    struct Case {
        Args args;
        std::optional<std::string> value;
    };
    // Only the first "-page" counts, so "3" beats the later "5". A key in last place has no
    // following argument and gives nullopt. Any following argument is taken, even one that looks
    // like another switch.
    const Case cases[] = {
        {{"-page", "3"}, "3"},
        {{"-page", "3", "-page", "5"}, "3"},
        {{"-ask", "-page"}, std::nullopt},  // given last: no value
        {{"-Page", "3"}, std::nullopt},     // case-sensitive
        {{"-page", "-ask"}, "-ask"},        // the next argument, whatever it is
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        Args args = c.args;
        // value gets the list with a path in front, the same shape parse receives, so the first
        // case entry is treated as a key.
        args.insert(args.begin(), "nolby");
        EXPECT_EQ(LaunchArguments::value(args, "-page"), c.value) << ::testing::PrintToString(c.args);
    }
}

TEST(LaunchArguments, Appearance) {
    using A = LaunchArguments::Appearance;
    struct Case {
        Args args;
        std::optional<A> appearance;
    };
    // Only the exact word "light" picks light. Any other text after the key, including "Light" and
    // the empty string, falls to dark, while a missing value leaves appearance unset.
    const Case cases[] = {
        {{"-appearance", "light"}, A::light}, {{"-appearance", "dark"}, A::dark},
        {{"-appearance", "Light"}, A::dark},  {{"-appearance", ""}, A::dark},
        {{"-appearance"}, std::nullopt},      {{}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parsed(c.args).appearance, c.appearance) << ::testing::PrintToString(c.args);
}

TEST(LaunchArguments, OpenKeepsItsValueAsGiven) {
    // The value is stored as typed, whatever its form; only a missing value leaves open empty.
    for (std::string v : {"new", "newest", "title:Fractions", "6F9619FF-8B86-D011-B42D-00C04FC964FF", "whatever"})
        EXPECT_EQ(parsed({"-open", v}).open, v);
    EXPECT_EQ(parsed({"-open"}).open, std::nullopt);
}

TEST(LaunchArguments, PageIsASignedDecimalInteger) {
    struct Case {
        std::string text;
        std::optional<int> page;
    };
    // A sign and leading zeros are accepted ("007" gives 7). Surrounding spaces, fractions, hex
    // and a number beyond int range all leave page unset rather than being clipped or partly read.
    const Case cases[] = {
        {"3", 3},          {"+3", 3},         {"-2", -2},       {"0", 0},         {"007", 7},
        {"three", {}},     {"3.0", {}},       {" 3", {}},       {"3 ", {}},       {"", {}},
        {"+", {}},         {"0x10", {}},      {"99999999999", {}},  // too large for an int
    };
    for (const auto& c : cases) EXPECT_EQ(parsed({"-page", c.text}).page, c.page) << '"' << c.text << '"';
    EXPECT_EQ(parsed({"-page"}).page, std::nullopt);
}

TEST(LaunchArguments, SpeedTakesOnlyFiniteValuesAboveZero) {
    struct Case {
        std::string text;
        std::optional<double> speed;
    };
    // "1e999" overflows to infinity and so is refused like "inf". Zero and negatives are refused
    // too, and "2,5" is never read as 2.5.
    const Case cases[] = {
        {"2", 2.0},   {"0.25", 0.25}, {"1e2", 100.0}, {"0", {}},  {"-1", {}},     {"nan", {}},
        {"inf", {}},  {"1e999", {}},  {"fast", {}},   {"", {}},   {"2,5", {}},  // never a decimal comma
    };
    for (const auto& c : cases) EXPECT_EQ(parsed({"-speed", c.text}).speed, c.speed) << '"' << c.text << '"';
}

TEST(LaunchArguments, StallTakesFiniteMillisecondsAboveZero) {
    struct Case {
        std::string text;
        std::optional<double> stall;
    };
    // Same rule as speed: the value must be finite and strictly above zero.
    const Case cases[] = {{"40", 40.0}, {"12.5", 12.5}, {"0", {}}, {"-5", {}}, {"nan", {}}, {"long", {}}};
    for (const auto& c : cases) EXPECT_EQ(parsed({"-stall", c.text}).stall, c.stall) << '"' << c.text << '"';
}

TEST(LaunchArguments, LeafAndCurlAreHeldToZeroThroughOne) {
    struct Case {
        std::string text;
        std::optional<double> progress;
    };
    // Finite values outside the range are clamped, so 1.7 and 1e9 become 1 and -0.3 becomes 0.
    // NaN, infinity and non-numbers leave the field unset. leaf and curl share one table because
    // they follow the same rule.
    const Case cases[] = {
        {"0.5", 0.5}, {"0", 0.0},   {"1", 1.0},   {"1.7", 1.0},  {"-0.3", 0.0},
        {"1e9", 1.0}, {"nan", {}},  {"inf", {}},  {"half", {}},  {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parsed({"-leaf", c.text}).leaf, c.progress) << "leaf \"" << c.text << '"';
        EXPECT_EQ(parsed({"-curl", c.text}).curl, c.progress) << "curl \"" << c.text << '"';
    }
}

TEST(LaunchArguments, WriteTurnsBackslashNIntoLineBreaks) {
    struct Case {
        std::string text, note;
    };
    // Only a backslash followed by n becomes a line break. In "a\\nb" the second backslash pairs
    // with n, so the result is "a", a backslash, a break, then "b". A trailing lone backslash and
    // other escapes such as "\t" are kept as typed, and an empty value gives an empty note, not
    // nullopt.
    const Case cases[] = {
        {"one line", "one line"},
        {R"(first\nsecond\nthird)", "first\nsecond\nthird"},
        {R"(a\\nb)", "a\\\nb"},     // the backslash before "\n" stays
        {R"(ends with \)", R"(ends with \)"},
        {R"(\t stays)", R"(\t stays)"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(parsed({"-write", c.text}).write, c.note) << c.text;
    EXPECT_EQ(parsed({"-write"}).write, std::nullopt);
}

TEST(LaunchArguments, WriteAtIsTwoNumbersJoinedByAComma) {
    struct Case {
        std::string text;
        std::optional<Point> at;
    };
    // The text is split at commas and empty pieces are dropped, so ",40,,200," still gives two
    // numbers. Exactly two pieces must remain and each must parse as a finite number; the space in
    // "40, 200" spoils the second one.
    const Case cases[] = {
        {"40,200", Point{40, 200}},   {",40,,200,", Point{40, 200}},  // empty pieces dropped
        {"-3.5,1e2", Point{-3.5, 100}},
        {"40", {}},                   {"40,", {}},                    {"40,200,7", {}},
        {"40, 200", {}},              {"x,200", {}},                  {"40,nan", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parsed({"-writeAt", c.text}).writeAt, c.at) << '"' << c.text << '"';
}

TEST(LaunchArguments, FlagsCountWhereverTheyStand) {
    struct Case {
        Args args;
        bool replay, ask, quit;
    };
    // Flags take no value and count in any position; a capitalised form or a word without its dash
    // sets nothing.
    const Case cases[] = {
        {{"-replay"}, true, false, false},
        {{"-page", "2", "-ask"}, false, true, false},
        {{"-ask", "-replay", "-quit-after-shelf"}, true, true, true},
        {{"-Ask", "replay"}, false, false, false},
    };
    for (const auto& c : cases) {
        const auto a = parsed(c.args);
        EXPECT_EQ(a.replay, c.replay) << ::testing::PrintToString(c.args);
        EXPECT_EQ(a.ask, c.ask) << ::testing::PrintToString(c.args);
        EXPECT_EQ(a.quitAfterShelf, c.quit) << ::testing::PrintToString(c.args);
    }
}

// The switches of the benchmarks: the caret in an inactive window, whole frames as before,
// and the frame log; none is ever a "--learn" topic.
TEST(LaunchArguments, CaretWholeFramesAndTheFrameLogAreFlags) {
    // "-open new" comes first to show the flags are still found after a key and its value.
    const auto a = parsed({"-open", "new", "-caret", "-whole-frames", "-log-frames"});
    EXPECT_TRUE(a.caret);
    EXPECT_TRUE(a.wholeFrames);
    EXPECT_TRUE(a.logFrames);
    EXPECT_FALSE(parsed({"-Caret", "caret"}).caret);
    // After "--learn", a switch of the program is not taken as the topic, so learn holds an empty
    // Learn rather than "-caret".
    EXPECT_EQ(parsed({"--learn", "-caret"}).learn, LaunchArguments::Learn{});
    // A capitalised or shortened spelling matches neither "-whole-frames" nor "-log-frames".
    EXPECT_FALSE(parsed({"-Whole-frames", "-log-frame"}).wholeFrames);
    EXPECT_FALSE(parsed({"-log-frame"}).logFrames);
    EXPECT_EQ(parsed({"--learn", "-log-frames"}).learn, LaunchArguments::Learn{});
}

// "-warmup" is read here and handed to the tutor through the app's context.
TEST(LaunchArguments, WarmupIsAFlag) {
    EXPECT_TRUE(parsed({"-open", "newest", "-warmup"}).warmup);
    EXPECT_FALSE(parsed({"-open", "newest"}).warmup);
    EXPECT_FALSE(parsed({"-Warmup"}).warmup);
}

// "-gateway-at" takes an http(s) address; anything else leaves the usual one, and it is never
// a "--learn" topic.
TEST(LaunchArguments, GatewayAtTakesAnHttpAddressOnly) {
    struct Case {
        Args args;
        std::optional<std::string> gatewayAt;
    };
    // Only an http address is taken; a bare host and port, or another scheme, leaves gatewayAt
    // unset. The localhost case shows a trailing slash being added.
    const Case cases[] = {
        {{"-gateway-at", "http://127.0.0.1:9100/"}, "http://127.0.0.1:9100/"},
        {{"-gateway-at", "http://localhost:9100"}, "http://localhost:9100/"},
        {{"-gateway-at", "127.0.0.1:9100"}, std::nullopt},
        {{"-gateway-at", "ftp://127.0.0.1/"}, std::nullopt},
        {{"-gateway-at"}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parsed(c.args).gatewayAt, c.gatewayAt) << ::testing::PrintToString(c.args);
    // As with the other switches, "-gateway-at" after "--learn" is not read as the topic.
    EXPECT_EQ(parsed({"--learn", "-gateway-at", "http://127.0.0.1:9100/"}).learn, LaunchArguments::Learn{});
}

TEST(LaunchArguments, AboutAndTheWholeSetTogether) {
    // Setting everything at once checks that switches do not disturb one another. "-curl 2" is
    // clamped to 1 and the "\n" in write's value becomes a line break.
    const auto a = parsed({"-open", "newest", "-page", "2", "-speed", "3", "-write", R"(x\ny)", "-writeAt", "40,200",
                           "-about", "mitochondria", "-ask", "-leaf", "0.4", "-curl", "2"});
    EXPECT_EQ(a.open, "newest");
    EXPECT_EQ(a.page, 2);
    EXPECT_EQ(a.speed, 3.0);
    EXPECT_EQ(a.write, "x\ny");
    EXPECT_EQ(a.writeAt, (Point{40, 200}));
    EXPECT_EQ(a.about, "mitochondria");
    EXPECT_TRUE(a.ask);
    EXPECT_EQ(a.leaf, 0.4);
    EXPECT_EQ(a.curl, 1.0);
    EXPECT_FALSE(a.replay);
    // learn is an optional, and with no "--learn" it holds nothing, so EXPECT_FALSE passes.
    EXPECT_FALSE(a.learn);
}

TEST(LaunchArguments, LearnTakesTheNextArgumentTrimmed) {
    using L = LaunchArguments::Learn;
    struct Case {
        Args args;
        std::optional<L> learn;
    };
    // "--learn" takes the next argument trimmed. A blank topic gives a Learn holding an empty
    // string, while a missing topic, or one of the program's switches, gives a default Learn. "-5
    // mod 3" is kept because it is not a known switch, and the single-dash "-learn" is unknown, so
    // learn stays unset.
    const Case cases[] = {
        {{"--learn", "photosynthesis"}, L{"photosynthesis"}},
        {{"--learn", "  why is the sky blue?\n"}, L{"why is the sky blue?"}},
        {{"--learn", "   "}, L{""}},                 // blank: the shortcut ignores it
        {{"--learn"}, L{}},                          // no topic: the app asks for one
        {{"--learn", "-speed", "2"}, L{}},           // a switch of ours is not a topic
        {{"-speed", "2", "--learn", "-5 mod 3"}, L{"-5 mod 3"}},
        {{"-learn", "x"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parsed(c.args).learn, c.learn) << ::testing::PrintToString(c.args);
}

}  // namespace
}  // namespace nolby
