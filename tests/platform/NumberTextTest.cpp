#include "platform/NumberText.h"
#include "support/DecimalComma.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>

using namespace nolby;

namespace {

// Every writer of the table below, as one line, so it can be compared under two locales.
std::string written() {
    std::string out;
    for (double v : {0.0, -0.0, 0.1, 12.3456, -2.5, 1e-7, 1e21, 400.0})
        out += NumberText::shortest(v) + "|" + NumberText::fixed(v, 1) + "|" + NumberText::trimmed(v, 4) + " ";
    out += NumberText::shortest(0x1.5c87fap-84f) + " " + NumberText::shortest(FLT_MAX);
    return out;
}

}  // namespace

TEST(NumberText, WritesWithAPointInEveryForm) {
    struct Case {
        double v;
        const char* shortest;
        const char* fixed1;
        const char* trimmed4;
    };
    const Case cases[] = {
        {0, "0", "0.0", "0"},
        {-0.0, "-0", "-0.0", "0"},
        {0.1, "0.1", "0.1", "0.1"},
        {12.3456, "12.3456", "12.3", "12.3456"},
        {12.34567, "12.34567", "12.3", "12.3457"},
        {-0.00001, "-1e-05", "-0.0", "0"},
        {1250, "1250", "1250.0", "1250"},
        {1e21, "1e+21", "1000000000000000000000.0", "1000000000000000000000"},
        {2.05, "2.05", "2.0", "2.05"},  // 2.05 is a little under 2.05 in binary
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NumberText::shortest(c.v), c.shortest) << c.v;
        EXPECT_EQ(NumberText::fixed(c.v, 1), c.fixed1) << c.v;
        EXPECT_EQ(NumberText::trimmed(c.v, 4), c.trimmed4) << c.v;
    }
    EXPECT_EQ(NumberText::shortest(0x1.5c87fap-84f), "7.038531e-26");
    EXPECT_EQ(NumberText::shortest(FLT_MAX), "3.4028235e+38");
}

TEST(NumberText, ParsesDecimalTextExactly) {
    struct Case {
        std::string text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"12.5", 12.5},
        {"-0", -0.0},
        {"1e3", 1000},
        {"+4", 4},
        {"1E-2", 0.01},
        {"1e400", std::nullopt},
        {"-1e400", std::nullopt},
        {std::string(400, '9'), std::nullopt},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"0.000e999999999999", 0.0},
        {"12,5", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x10", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"1e5e5", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<double> got = NumberText::parseDouble(c.text);
        ASSERT_EQ(got.has_value(), c.value.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(*got, *c.value) << c.text;
            EXPECT_EQ(std::signbit(*got), std::signbit(*c.value)) << c.text;
        }
    }
}

// Floats read as floats: reading through a double first would round twice.
TEST(NumberText, EveryFloatWrittenReadsBackToItself) {
    const float cases[] = {FLT_MAX, -FLT_MAX, FLT_MIN, -FLT_MIN, FLT_TRUE_MIN, -FLT_TRUE_MIN,
                           0x1.fffffcp-127f, 0x1.5c87fap-84f, 1.1f, 0.1f, 16777217.0f, 3.0e-39f};
    for (float f : cases) {
        std::string text = NumberText::shortest(f);
        std::optional<float> back = NumberText::parseFloat(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(*back, f) << text;
    }
    // The double nearest "7.038531e-26" rounds to the neighbour of the float written.
    EXPECT_NE(static_cast<float>(*NumberText::parseDouble("7.038531e-26")), 0x1.5c87fap-84f);
    EXPECT_FALSE(NumberText::parseFloat("3.4028236e38"));  // beyond the largest float
    EXPECT_EQ(*NumberText::parseFloat("1e-50"), 0.0f);
}

// Plain decimals take a shorter way than from_chars; it must give the very same float.
TEST(NumberText, PlainDecimalsReadAsFromCharsReadsThem) {
    const char* cases[] = {"0", "-0", "0.0", "-0.0", "1", "16777216", "16777217", "16777215.5", "0.1", "-0.1",
                           "403.17", "1.5e2", "007.25", "5.", ".5", "1..2", "-", "", "0.0000000001",
                           "0.00000000001", "123456789", "1234567.89", "3.4028235", "-99999.99", "0.30000001"};
    auto reference = [](std::string_view t) -> std::optional<float> {
        float v{};
        auto res = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
        if (t.empty() || res.ec != std::errc() || res.ptr != t.data() + t.size()) return std::nullopt;
        return v;
    };
    for (const char* text : cases) {
        const std::optional<float> got = NumberText::parseFloat(text), want = reference(text);
        ASSERT_EQ(got.has_value(), want.has_value()) << text;
        if (!got) continue;
        EXPECT_EQ(*got, *want) << text;
        EXPECT_EQ(std::signbit(*got), std::signbit(*want)) << text;
    }
    // Every float of up to seven digits with up to four after the point, as strokes hold them.
    std::mt19937 random(7);
    for (int i = 0; i < 200000; ++i) {
        const uint32_t m = random() % 10000000;
        const int point = int(random() % 5);
        std::string digits = std::to_string(m);
        if (point > 0) {
            digits.insert(0, std::string(size_t(std::max(0, point + 1 - int(digits.size()))), '0'));
            digits.insert(digits.size() - size_t(point), ".");
        }
        const std::string text = (random() % 2 ? "-" : "") + digits;
        const std::optional<float> got = NumberText::parseFloat(text), want = reference(text);
        ASSERT_TRUE(got && want && *got == *want) << text;
    }
}

// The way for plain decimals takes up to nineteen digits through a double: whatever the digits,
// it gives the float from_chars gives, ties and near-ties between two floats included.
TEST(NumberText, LongPlainDecimalsReadAsFromCharsReadsThem) {
    auto reference = [](std::string_view t) -> std::optional<float> {
        float v{};
        auto res = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
        if (t.empty() || res.ec != std::errc() || res.ptr != t.data() + t.size()) return std::nullopt;
        return v;
    };
    auto same = [&](const std::string& text) {
        const std::optional<float> got = NumberText::parseFloat(text), want = reference(text);
        return got.has_value() == want.has_value() && (!got || std::bit_cast<uint32_t>(*got) == std::bit_cast<uint32_t>(*want));
    };
    const char* cases[] = {
        "16777217",                 // halfway between two floats, exactly: ties to even
        "16777219",                 // halfway, the other way
        "16777217.000000001",       // just above halfway
        "16777216.999999999",       // just below
        // Each one's nearest double lies exactly halfway between two floats, though it does not.
        "0.03519417531788349", "-0.03519417531788349",
        "972.2788391113281", "-972.2788391113281",
        "0.006871993886306882", "-0.006871993886306882",
        "8.453559398651123", "-8.453559398651123",
        "0.01197391515597701", "-0.01197391515597701",
        "0.6022271811962128", "-0.6022271811962128",
        "0.100000001490116119384765625",  // a float's exact value, longer than nineteen digits
        "0.1000000014901161194",    // nineteen digits of it
        "9007199254740993",         // 2^53 + 1: no longer a double exactly
        "9007199254740992",         // 2^53
        "1.17549435e-38",           // the smallest normal float, with an exponent
        "0.0000000000000000000001", // beyond 22 digits after the point
        "0.000000000000000000001",  // 22
        "340282346638528859811704183484516925440",   // the largest float, written out
        "340282356779733661637539395458142568448",   // halfway to what would be the next
        "0.3333333432674407958984375", "0.33333334326744079589", "1234567890123456789", "12345678901234567890",
        "-0.000000000000000000000", "00000000000000000001.5", "4.5", "-737.9472656", "0.7345678913"};
    for (const char* text : cases) EXPECT_TRUE(same(text)) << text;
    // Decimals of up to nineteen digits with up to twenty-two after the point, and the
    // shortest text of floats drawn from every exponent.
    std::mt19937_64 random(61);
    for (int i = 0; i < 300000; ++i) {
        std::string digits = std::to_string(random() % 10000000000000000000ull).substr(0, 1 + random() % 19);
        const size_t point = random() % 24;
        if (point > 0) {
            if (digits.size() <= point) digits.insert(0, point + 1 - digits.size(), '0');
            digits.insert(digits.size() - point, ".");
        }
        const std::string text = (random() % 2 ? "-" : "") + digits;
        ASSERT_TRUE(same(text)) << text;
        const float f = std::bit_cast<float>(uint32_t(random()));
        if (std::isfinite(f)) {
            const std::string fixedText = NumberText::fixed(double(f), int(random() % 12));
            ASSERT_TRUE(same(fixedText)) << fixedText;
            ASSERT_TRUE(same(NumberText::shortest(f))) << NumberText::shortest(f);
        }
    }
}

TEST(NumberText, SameTextUnderADecimalCommaLocale) {
    const std::string plain = written();
    nolby::testing::DecimalComma comma;
    NOLBY_REQUIRE_DECIMAL_COMMA(comma);
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the locale did not take: " << comma.name();
    EXPECT_EQ(written(), plain);
    EXPECT_EQ(NumberText::parseDouble("12.5"), 12.5);
    EXPECT_FALSE(NumberText::parseDouble("12,5"));
}

TEST(NumberText, TellsNumbersAsJsonSpellsThemFromLooserOnes) {
    const std::pair<const char*, bool> cases[] = {
        {"0", true},      {"-0", true},     {"12", true},     {"-12.50", true}, {"0.5", true},
        {"1e5", true},    {"1E+5", true},   {"1e-05", true},  {"0e0", true},    {"-0.0E-0", true},
        {"", false},      {"-", false},     {"012", false},   {"-012", false},  {"00", false},
        {"1.", false},    {"2.e3", false},  {".5", false},    {"-.123", false}, {"+1", false},
        {"1e", false},    {"1e+", false},   {"1.5.2", false}, {"1e5e5", false}, {"--1", false},
        {"0x10", false},  {"1,5", false},   {" 1", false},    {"inf", false},   {"1-2", false},
    };
    for (const auto& [text, json] : cases) EXPECT_EQ(NumberText::isJsonNumber(text), json) << text;
}
