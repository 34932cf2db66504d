/*
 * Checks the demo tutor, which writes its replies from the app's context text alone. Each context
 * goes through Demo::read into a Context, then Demo::lines turns that into one string per object,
 * and each string is parsed as a J whose kind is under "t". The tests check which kinds appear and
 * in what order, the fields they carry, and, through expectEveryLineDraws, that blocks lay out,
 * the plan's doodle draws and marks draw against a box. Demo::reply is also checked on a request
 * body, on an empty object and on a very large question.
 */
#include "DemoTutor.h"
#include "LargeQuestion.h"

#include "ink/Faces.h"
#include "ink/J.h"
#include "ink/blocks/Blocks.h"
#include "ink/fig/Fig.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <set>

using namespace nolby;
namespace Demo = nolby::service::DemoTutor;

namespace {

// A first-turn context with one typed question from u1. The FIRST-turn line is what makes the demo
// open with a plan, and the quoted question is echoed in the read line and gives the plan its
// topic.
const std::string kFirst =
    "This is the FIRST turn of a new notebook: send a plan.\n\n"
    "Their new writing since your last reply:\n"
    "  u1 typed at 10,56 on page 1: “What is photosynthesis?”\n"
    "Your reply starts just below their writing, at the end of the sheet.\n"
    "Time: Saturday 10 AM\nMode: lesson\n";

// A turn-2 context whose only new writing is the learner's answer to the demo's question about one
// half plus one half. The mark's verdict depends on that answer.
std::string second(const std::string& answer) {
    return "Notebook: “Photosynthesis”, turn 2.\n"
           "Plan: 1. Say it in your own words (current)  2. Work one example  3. Check yourself\n\n"
           "Their new writing since your last reply:\n"
           "  u1 typed at 10,140 on page 1: “" + answer +
           "”, their answer to your question “What is $\\frac{1}{2} + \\frac{1}{2}$?”\n"
           "Your reply starts just below their writing, at the end of the sheet.\nTime: Saturday 10 AM\nMode: lesson\n";
}

std::vector<J> objects(const std::string& context) {
    std::vector<J> out;
    for (const std::string& line : Demo::lines(Demo::read(context))) {
        std::optional<J> j = J::parse(line);
        // A line that fails to parse is reported with its text and then dropped, so the counts
        // compared later would also disagree.
        EXPECT_TRUE(j) << line;
        if (j) out.push_back(*j);
    }
    return out;
}

std::vector<std::string> kinds(const std::vector<J>& objects) {
    std::vector<std::string> out;
    // A missing "t" gives an empty kind.
    for (const J& j : objects) out.push_back(j.str("t", ""));
    return out;
}

// Returns the first object of the kind, or null. Callers that dereference without an ASSERT first
// rely on the kind being present.
const J* find(const std::vector<J>& objects, const std::string& kind) {
    for (const J& j : objects)
        if (j.str("t", "") == kind) return &j;
    return nullptr;
}

// Every line the demo writes must draw: blocks lay out into ink of some height, the plan's
// doodle draws as a figure, a mark draws at a box.
void expectEveryLineDraws(const std::vector<J>& objects) {
    // Faces are registered before any layout. The seed starts at 7 and goes up once per object, so
    // each line lays out with its own seed and the same one on every run.
    Faces::registerFrom();
    const Blocks blocks{{400, 869}, Color::hex(0x1971c2)};
    uint64_t seed = 7;
    for (const J& j : objects) {
        const std::string kind = j.str("t", "");
        ++seed;
        // Every block kind must lay out into at least one op and a positive height.
        if (Blocks::isBlock(kind)) {
            Laid laid = blocks.lay(j, seed);
            EXPECT_FALSE(laid.ops.empty()) << j.line();
            EXPECT_GT(laid.height, 0) << j.line();
        } else if (kind == "plan") {
            Fig fig(seed, 0, 0, 1, 100, 12.5, 1.55);
            fig.draw(*j.arr("doodle"));
            EXPECT_FALSE(fig.ops.empty()) << j.line();
        } else if (kind == "mark") {
            // A mark must give drawing ops against a fixed box.
            EXPECT_FALSE(blocks.mark(j, {60, 200, 40, 20}, seed).empty()) << j.line();
        } else {
            // Any other kind must be one of these listed controls, which this check accepts
            // without drawing them. An unknown kind fails here.
            EXPECT_TRUE((std::set<std::string>{"read", "step", "next", "learner", "wait", "reviewed", "cover"}.count(kind)))
                << j.line();
        }
    }
}

}  // namespace

TEST(DemoTutor, ItsFirstTwoRepliesUseEveryBlockKindAndTheControlsAndAllOfItDraws) {
    std::vector<J> first = objects(kFirst);
    // The first reply plus the reply to the answer "1" must between them use all seventeen kinds
    // listed below.
    std::vector<J> then = objects(second("1"));
    expectEveryLineDraws(first);
    expectEveryLineDraws(then);
    std::set<std::string> used;
    for (const auto* list : {&first, &then})
        for (const std::string& k : kinds(*list)) used.insert(k);
    for (const char* k : {"h", "p", "math", "list", "quote", "note", "fig", "code", "ask", "aside", "sketch", "read", "plan",
                          "step", "next", "learner", "mark"})
        EXPECT_TRUE(used.count(k)) << k;
    const J* plan = find(first, "plan");
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->str("topic", ""), "Photosynthesis");
    // The plan's three steps and two doodle objects are exact counts for this context.
    EXPECT_EQ(plan->strs("steps").size(), 3u);
    EXPECT_EQ(plan->str("color", ""), "teal");
    EXPECT_EQ(plan->objs("doodle").size(), 2u);
    EXPECT_EQ(find(first, "read")->str("text", ""), "What is photosynthesis?");
    const J* mark = find(then, "mark");
    ASSERT_TRUE(mark);
    // The mark lands on u1, the writing that held the answer, and gives the verdict "right".
    EXPECT_EQ(mark->str("on", ""), "u1");
    EXPECT_EQ(mark->str("v", ""), "right");
}

TEST(DemoTutor, ReadsTheContextItIsSent) {
    // The answer to its question decides the verdict.
    const std::pair<std::string, std::string> verdicts[] = {{"1", "right"}, {"one whole", "right"}, {"2/2", "right"},
                                                             {"1/4", "wrong"}, {"12", "wrong"}, {"", "wrong"}};
    // Answers equal to one in several spellings are right. A quarter, twelve and an empty answer
    // are wrong.
    for (const auto& [answer, verdict] : verdicts) EXPECT_EQ(find(objects(second(answer)), "mark")->str("v", ""), verdict) << answer;

    // After time away it opens with one warm-up question on what was missed, and stops.
    const std::string warm = "Notebook: “Fractions”, turn 5.\n"
                             "Plan: 1. Halves ✓  2. Quarters (current)  3. Eighths\n\n"
                             "The notebook so far (oldest first):\n- they wrote “x” (answer); you wrote: y\n"
                             "(They're back after 45 minutes.)\n"
                             "Check-ins they missed or skipped before, waiting for a warm-up: r1 “What is half of 6?”\n"
                             "Warm up first: they're back, so open this turn with a friendly line and one quick `ask`.\n\n"
                             "No new writing: they tapped Next to carry on.\n";
    std::vector<J> w = objects(warm);
    expectEveryLineDraws(w);
    // After the break the reply is exactly read, p, ask, next, and the ask carries the question of
    // the missed check-in.
    EXPECT_EQ(kinds(w), (std::vector<std::string>{"read", "p", "ask", "next"}));
    EXPECT_NE(find(w, "ask")->str("text", "").find("What is half of 6?"), std::string::npos);

    // Next moves to the following step of the plan.
    const std::string next = "Notebook: “Fractions”, turn 3.\n"
                             "Plan: 1. Halves ✓  2. Quarters (current)  3. Eighths\n\n"
                             "No new writing: they tapped Next to carry on.\n";
    std::vector<J> n = objects(next);
    expectEveryLineDraws(n);
    // Step 2 is current, so Next moves to step 3: the step object's n is 3 and the heading names
    // that step.
    EXPECT_EQ(find(n, "step")->int_("n", 0), 3);
    EXPECT_EQ(find(n, "h")->str("text", ""), "Step 3: Eighths");

    Demo::Context c = Demo::read(next);
    EXPECT_FALSE(c.firstTurn);
    EXPECT_EQ(c.turn, 3);
    EXPECT_EQ(c.title, "Fractions");
    EXPECT_EQ(c.steps, (std::vector<std::string>{"Halves", "Quarters", "Eighths"}));
    // c.step is the current step's number counted from 1 (2 for Quarters), and the reply's step
    // object moves one past it. turn and title come from the Notebook line, and next comes from
    // the "No new writing" line.
    EXPECT_EQ(c.step, 2);
    EXPECT_TRUE(c.next);

    // A deep dive is titled by the chosen words.
    const std::string dive = "This is the FIRST turn of a new notebook: send a plan.\n"
                             "It is a DEEP DIVE: in their notebook “Cells” they chose “mitochondria”, and asked to go deeper.\n";
    // A deep dive takes its plan topic from the chosen words, with a capital first letter, not
    // from the notebook's title.
    EXPECT_EQ(find(objects(dive), "plan")->str("topic", ""), "Mitochondria");
}

TEST(DemoTutor, WritingByHandAloneIsTickedAndAnsweredThenTheLessonGoesOn) {
    const std::string drawn = "Notebook: “Fractions”, turn 3.\n"
                              "Plan: 1. Halves ✓  2. Quarters (current)  3. Eighths\n\n"
                              "Their new writing since your last reply:\n"
                              "  u1 a pen stroke at 10,56 on page 1, 12×3 units — see `new`\n"
                              "  u2 a pen stroke at 14,60 on page 1, 30×2 units (highlighter) — see `new`\n"
                              "Your reply starts just below their writing, at the end of the sheet.\n";
    std::vector<J> d = objects(drawn);
    expectEveryLineDraws(d);
    // Two strokes with no question pending: a read of kind "sketch", a mark on the first stroke
    // with an empty verdict, and a paragraph giving the count. The lesson then carries on with
    // step, h, ask and next.
    EXPECT_EQ(kinds(d), (std::vector<std::string>{"read", "mark", "p", "step", "h", "ask", "next"}));
    EXPECT_EQ(find(d, "read")->str("kind", ""), "sketch");
    EXPECT_EQ(find(d, "mark")->str("on", ""), "u1");
    EXPECT_EQ(find(d, "mark")->str("v", ""), "");  // no verdict: nothing was asked
    EXPECT_NE(find(d, "p")->str("text", "").find("the 2 strokes you drew"), std::string::npos);
    EXPECT_EQ(objects(drawn).size(), d.size());  // the same every time
    // On the second turn too, before the example goes on.
    const std::string early = "Notebook: “Fractions”, turn 2.\n\nTheir new writing since your last reply:\n"
                              "  u1 a pen stroke at 10,56 on page 1, 12×3 units — see `new`\n";
    std::vector<J> e = objects(early);
    expectEveryLineDraws(e);
    const std::vector<std::string> k = kinds(e);
    ASSERT_GE(k.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(k.begin(), k.begin() + 4), (std::vector<std::string>{"read", "mark", "p", "step"}));
    // With a single stroke the paragraph uses the singular.
    EXPECT_NE(find(e, "p")->str("text", "").find("the stroke you drew"), std::string::npos);
}

TEST(DemoTutor, ARequestBodyGetsLinesThatEachHoldOneObject) {
    // Shaped like an app request: one user message whose content holds a text block with the
    // first-turn context.
    const nlohmann::json body = {{"messages", {{{"role", "user"}, {"content", {{{"type", "text"}, {"text", kFirst}}}}}}}};
    const std::string text = Demo::reply(body);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text, Demo::reply(body));  // deterministic
    size_t lines = 0;
    // Walks the reply one newline at a time. Because the text ends in a newline, every line is
    // counted and every line must parse.
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1, ++lines)
        EXPECT_TRUE(J::parse(text.substr(at, end - at))) << text.substr(at, end - at);
    // The line count must match the objects built straight from the context, so reply and lines
    // agree.
    EXPECT_EQ(lines, objects(kFirst).size());
    EXPECT_EQ(J::parse(text.substr(0, text.find('\n')))->str("t", ""), "read");
    // A bare request without the app's context still gets the opening lesson.
    EXPECT_NE(Demo::reply(nlohmann::json::object()).find("\"t\":\"plan\""), std::string::npos);
}

// A question of any size is echoed by its start alone, so the reply stays small and keeps its
// shape: the plan is still titled from the question.
TEST(DemoTutor, AHugeQuestionIsEchoedByItsStartAndTheReplyStaysSmall) {
    // An 8 MiB question (8 << 20 bytes) must still give a reply under 16 KiB (16 << 10).
    const std::string question = nolby::testing::largeQuestion(8u << 20);
    const std::string context = nolby::testing::firstTurnContext(question);
    EXPECT_LT(Demo::reply(nolby::testing::lessonWith(context)).size(), 16u << 10);
    const std::vector<J> first = objects(context);
    EXPECT_EQ(kinds(first), kinds(objects(kFirst)));
    const std::string echo = find(first, "read")->str("text", "");
    EXPECT_LE(echo.size(), 2000u + std::string("…").size());
    // Sizes are in bytes, and the ellipsis is several bytes long. The echo is at most 2000 bytes
    // of the question plus the ellipsis, and it is exactly the question's start followed by that
    // ellipsis.
    EXPECT_EQ(echo, question.substr(0, echo.size() - std::string("…").size()) + "…");
    EXPECT_EQ(find(first, "plan")->str("topic", "").rfind("Photosynthesis", 0), 0u);
}
