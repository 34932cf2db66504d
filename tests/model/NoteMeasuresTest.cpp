/*
 * Checks the static measures of NotebookModel against fixed numbers: how a note's text is written
 * with the passage it is about, how tall an open note is, where its first baseline and caret fall,
 * the answer room kept beside a question block, and how text is trimmed. The helper editing builds
 * one open note at (28, 100), and the tests add their expected offsets to that origin.
 */
#include "model/NotebookModel.h"

#include "ink/Hand.h"
#include "platform/Unicode.h"

#include <gtest/gtest.h>

using namespace nolby;

namespace {

// Builds an open note with a fixed id at x 28, y 100, in a column 300 wide unless a width is
// given.
NotebookModel::Editing editing(std::string text, double width = 300, std::optional<std::string> about = std::nullopt) {
    NotebookModel::Editing e;
    e.id = *Uuid::parse("11111111-2222-4333-8444-555555555555");
    e.x = 28;
    e.y = 100;
    e.width = width;
    e.text = std::move(text);
    e.about = std::move(about);
    return e;
}

}  // namespace

TEST(NoteMeasures, NoteText) {
    struct Case {
        const char* text;
        std::optional<std::string> about;
        const char* written;
    };
    // The about text becomes a grey quote before an arrow. Outer parentheses and markup characters
    // drop away, leaving plain words. Empty or "()" gives an arrow alone. Five words stay whole,
    // even with a double space, while six are cut to four and an ellipsis.
    const Case cases[] = {
        {"why?", std::nullopt, "why?"},
        {"why?", std::string("(halves)"), "{grey:\u201chalves\u201d \u2192} why?"},
        {"why?", std::string("{red:*a* `b`}: $c$ ~d~ _e_"), "{grey:\u201creda b c d e\u201d \u2192} why?"},
        {"why?", std::string(""), "{grey:\u2191} why?"},
        {"why?", std::string("()"), "{grey:\u2191} why?"},
        {"why?", std::string("one two  three four five"), "{grey:\u201cone two  three four five\u201d \u2192} why?"},
        {"why?", std::string("one two three four five six"), "{grey:\u201cone two three four\u2026\u201d \u2192} why?"},
    };
    // Streaming the expected text names the failing case in the test output.
    for (const Case& c : cases) EXPECT_EQ(NotebookModel::noteText(c.text, c.about), c.written) << c.written;
}

TEST(NoteMeasures, EditingHeightIsWholeLines) {
    using M = NotebookModel;
    // Heights come in whole lines of 24.14, so three lines make 72.42. The wrapped case need only
    // exceed two lines, 48.28.
    EXPECT_NEAR(M::editingHeight(editing("")), 24.14, 1e-12);
    EXPECT_NEAR(M::editingHeight(editing("short")), 24.14, 1e-12);
    EXPECT_NEAR(M::editingHeight(editing("one\ntwo\nthree")), 72.42, 1e-12);
    // A long text wraps in a narrow column.
    EXPECT_GT(M::editingHeight(editing("a rather long note that must wrap onto several lines", 120)), 48.3);
}

TEST(NoteMeasures, FirstBaselineIsTheFirstLineOfANote) {
    Hand hand(1);
    // The model's first baseline must equal the y of the first line that Hand writes for a line at
    // the origin, size 17.
    auto r = hand.write("x", 0, 0, 100, 17);
    EXPECT_EQ(NotebookModel::firstBaseline(), r.lines.at(0).y);
}

TEST(NoteMeasures, CaretFollowsTheText) {
    using M = NotebookModel;

    // An empty note: the caret stands at the column start on the first baseline.
    Rect empty = M::caret(editing(""));
    // The caret sits 1.5 right of the column start. Its top is 13.6 above the baseline and its
    // height is 17.34, so it reaches 3.74 below the baseline.
    EXPECT_DOUBLE_EQ(empty.x, 28 + 1.5);
    EXPECT_DOUBLE_EQ(empty.y, 100 + NotebookModel::firstBaseline() - 13.6);
    EXPECT_EQ(empty.w, 0);
    EXPECT_DOUBLE_EQ(empty.h, 17.34);

    Rect word = M::caret(editing("halves"));
    Rect spaced = M::caret(editing("halves "));
    EXPECT_GT(word.x, 28 + 20);
    // One space adds 5.1 to the caret's x.
    EXPECT_NEAR(spaced.x - word.x, 5.1, 1e-9);  // a trailing space: one space further
    EXPECT_DOUBLE_EQ(spaced.y, word.y);

    // A trailing line break: the start of the next line.
    Rect broken = M::caret(editing("halves\n"));
    EXPECT_DOUBLE_EQ(broken.x, 28 + 1.5);
    // A trailing break returns the caret to x 29.5, one line height lower.
    EXPECT_DOUBLE_EQ(broken.y, word.y + 24.14);
}

TEST(NoteMeasures, AnswerRoomOfAQuestion) {
    struct Case {
        const char* json;
        std::optional<double> h;
        std::optional<Rect> room;
    };
    // With width 400, the room spans x 27, width 346. Its height is a share of 352, ending at the
    // block's y plus h. A plain question takes 12% (42.24). Space 100 is capped at 60% (211.2),
    // space 2 is floored at 28.9, and the string "30" counts as 30% (105.6).
    const Geo geo{400, 869};
    const Case cases[] = {
        {R"({"t":"ask","text":"?"})", 100, Rect{27, 200 + 100 - 42.24, 346, 42.24}},  // 12 % of 352
        {R"({"t":"ask","space":100})", 300, Rect{27, 200 + 300 - 211.2, 346, 211.2}},  // taken as 60
        {R"({"t":"ask","space":2})", 100, Rect{27, 200 + 100 - 28.9, 346, 28.9}},     // never below 28.9
        {R"({"t":"ask","space":"30"})", 200, Rect{27, 200 + 200 - 105.6, 346, 105.6}},
        {R"({"t":"ask"})", std::nullopt, std::nullopt},  // stored without a height
        {R"({"t":"p"})", 100, std::nullopt},
        {R"(nonsense)", 100, std::nullopt},
    };
    for (const Case& c : cases) {
        BlockItem b;
        b.json = c.json;
        b.y = 200;
        b.h = c.h;
        auto r = NotebookModel::room(b, geo);
        // ASSERT stops the test before r is dereferenced when presence differs; continue skips
        // rooms expected absent.
        ASSERT_EQ(r.has_value(), c.room.has_value()) << c.json;
        if (!r) continue;
        EXPECT_NEAR(r->x, c.room->x, 1e-9) << c.json;
        EXPECT_NEAR(r->y, c.room->y, 1e-9) << c.json;
        EXPECT_NEAR(r->w, c.room->w, 1e-9) << c.json;
        EXPECT_NEAR(r->h, c.room->h, 1e-9) << c.json;
    }
}

// Trimming takes white space of any script off both ends and repairs bytes that are not UTF-8,
// exactly as decoding the whole text, trimming it and encoding it again does.
TEST(NoteMeasures, TrimmedAsTheWholeTextDecoded) {
    auto reference = [](std::string_view text) {
        std::u32string u = unicode::toUtf32(text);
        // Working on code points lets a multi-byte space count at either end while inner spaces
        // stay.
        size_t b = 0, e = u.size();
        while (b < e && unicode::isWhitespace(u[b])) ++b;
        while (e > b && unicode::isWhitespace(u[e - 1])) --e;
        return unicode::toUtf8(std::u32string_view(u).substr(b, e - b));
    };
    const std::string cases[] = {
        "", " ", "\n\t \r", "word", "  two words  ", "\u3000full width\u3000", "\u00a0no-break\u00a0",
        "\u2028line\u2029", "\u200bzero width\u200b", "caf\u00e9 ", " \U0001F600", "\U0001F600 \u3000",
        "a\xff" "b", " \xff ", "\xc3", "end \xe2\x82", "\xed\xa0\x80 surrogate", " \xf4\x90\x80\x80", "\xc0\xaf slash",
        "mid \u3000 dle", "\xe2\x80\x83" "em\xe2\x80\x83", std::string("nul\0inside ", 11)};
    for (const std::string& text : cases) EXPECT_EQ(NotebookModel::trimmed(text), reference(text)) << text;
}
