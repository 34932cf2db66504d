/*
 * Builds the offline demo tutor's reply from the context text in a request. reply takes the first
 * text block of the request's messages, read scans it line by line into a Context (turn, plan,
 * items on the page, missed check-ins), and Writer turns that Context into JSON lines, one message
 * each. Which lines it writes depends on whether the turn is the first, an early one, a warm-up or
 * a later one. Every text kept from the context is capped by kept and every list by kListed, so
 * the work a request causes is bounded by its size.
 */
#include "DemoTutor.h"

#include "platform/Unicode.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace nolby::service::DemoTutor {

namespace {

using json = nlohmann::ordered_json;

// Curly quotes as the context writes them; each is three UTF-8 bytes, so offsets past one add
// kOpen.size(), not 1.
constexpr std::string_view kOpen = "“", kClose = "”";

// Bytes of each text read from the context that the demo keeps, and how many items, plan
// steps and check-ins: more than any lesson the app writes, and few enough that what a
// request costs is bounded by its size however it is made.
constexpr size_t kKept = 2000;
constexpr size_t kListed = 64;

// A text as the demo keeps it: whole, or a long one's first kKept bytes or fewer, cut between
// two characters, and "…". Only the bytes kept are looked at.
std::string kept(std::string_view text) {
    if (text.size() <= kKept) return std::string(text);
    // A little past the cut, so the last character before it is seen whole.
    const std::vector<size_t> bounds = unicode::graphemeBounds(text.substr(0, kKept + 64));
    // The last boundary at or before kKept wins; at starts at 0, so if no boundary lies within
    // kKept the result is only the ellipsis.
    size_t at = 0;
    for (const size_t b : bounds)
        if (b <= kKept) at = b;
    return std::string(text.substr(0, at)) + "…";
}

// substr clamps to the string's size, so a string shorter than prefix simply compares unequal.
bool starts(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The text between the first opening quote after `from` and the next closing quote.
std::optional<std::string> quoted(std::string_view line, size_t from = 0) {
    // The closing quote is looked for only after the opening one; a quote that is never closed
    // yields nothing.
    size_t a = line.find(kOpen, from);
    if (a == std::string_view::npos) return std::nullopt;
    a += kOpen.size();
    size_t b = line.find(kClose, a);
    if (b == std::string_view::npos) return std::nullopt;
    return kept(line.substr(a, b - a));
}

// Reads only the leading digits, stopping at the first other character, and caps at 1,000,000 each
// step so n * 10 cannot overflow; e.g. "12 of 30" gives 12 and "x" gives 0.
int number(std::string_view s) {
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        n = std::min(n * 10 + (c - '0'), 1'000'000);
    }
    return n;
}

// "Plan: 1. Halves ✓  2. Quarters (current)  3. Eighths".
void readPlan(std::string_view line, Context& c) {
    // Drops "Plan: " (six bytes), whose presence the caller has checked.
    line.remove_prefix(6);
    size_t at = 0;
    while (at < line.size() && c.steps.size() < kListed) {
        // Entries are split at two spaces; the last entry runs to the line's end, after which at
        // passes size and the loop ends.
        size_t end = line.find("  ", at);
        if (end == std::string_view::npos) end = line.size();
        std::string_view entry = line.substr(at, end - at);
        at = end + 2;
        size_t dot = entry.find(". ");
        // An entry without "N. " is skipped and adds no step.
        if (dot == std::string_view::npos) continue;
        std::string_view step = entry.substr(dot + 2);
        // The current step is 1-based: the third entry gives step 3, since two steps precede it.
        if (step.size() >= 10 && step.substr(step.size() - 10) == " (current)") {
            step.remove_suffix(10);
            c.step = static_cast<int>(c.steps.size()) + 1;
        } else if (step.size() >= 4 && step.substr(step.size() - 4) == " ✓") {
            // " ✓" is four bytes, a space and the mark's three. A ticked step moves the current
            // step to at least the one after it; e.g. "1. Halves ✓  2. Quarters" with no
            // "(current)" gives step 2.
            step.remove_suffix(4);
            c.step = std::max(c.step, static_cast<int>(c.steps.size()) + 2);
        }
        c.steps.push_back(kept(step));
    }
}

// "  u1 typed at 10,56 on page 1: “text”, their answer to your question “q”".
void readItem(std::string_view line, Context& c) {
    // Drops the two leading spaces; the id runs to the first space, or the whole line when there
    // is none, leaving rest empty.
    line.remove_prefix(2);
    Context::Item item;
    const std::string_view id = line.substr(0, line.find(' '));
    item.id = kept(id);
    std::string_view rest = line.substr(id.size());
    // Strokes are counted even once the list is full, so the count stays right past kListed items.
    if (starts(rest, " a pen stroke")) {
        item.stroke = true;
        ++c.strokes;
        if (c.items.size() < kListed) c.items.push_back(std::move(item));
        return;
    }
    if (c.items.size() >= kListed) return;
    // The text starts after ": “"; a line without it is dropped.
    const size_t open = rest.find(std::string(": ") + std::string(kOpen));
    if (open == std::string_view::npos) return;
    const size_t textAt = open + 2 + kOpen.size();
    static const std::string answerMark = std::string(kClose) + ", their answer to your question " + std::string(kOpen);
    static const std::string aboutMark = std::string(kClose) + ", about ";
    // An answer's text ends before the answer mark, and the question is the quoted text after it;
    // any other text ends before ", about " or, failing that, at the line's last closing quote.
    size_t end = rest.find(answerMark, textAt);
    if (end != std::string_view::npos) {
        item.answers = quoted(rest, end + kClose.size());
    } else {
        end = rest.find(aboutMark, textAt);
        if (end == std::string_view::npos) end = rest.rfind(kClose);
    }
    // end lies before textAt when the last closing quote comes before the text; such a line is
    // dropped.
    if (end == std::string_view::npos || end < textAt) return;
    item.text = kept(rest.substr(textAt, end - textAt));
    c.items.push_back(std::move(item));
}

std::string trimmed(std::string s) {
    const char* space = " \t\r\n";
    // The min covers an all-space string, which becomes empty; on an empty string find_last_not_of
    // gives npos, npos + 1 wraps to 0 and the second erase removes nothing.
    s.erase(0, std::min(s.find_first_not_of(space), s.size()));
    s.erase(s.find_last_not_of(space) + 1);
    return s;
}

// At most `count` user-perceived characters, cut at a word where one is near.
std::string cut(const std::string& text, size_t count) {
    // b.size() - 1 is taken as the number of characters, the bounds including both ends, so
    // b[count] is where the count-th character ends.
    std::vector<size_t> b = unicode::graphemeBounds(text);
    if (b.size() - 1 <= count) return text;
    std::string head = text.substr(0, b[count]);
    size_t space = head.rfind(' ');
    // Cuts back to a space only when it lies in the second half, so a long first word is not cut
    // to almost nothing; at 40 characters a space at byte 10 is ignored.
    if (space != std::string::npos && space > head.size() / 2) head.resize(space);
    return head + "…";
}

// A short title from a question: its polite opening and closing mark dropped.
std::string topicOf(const std::string& question) {
    std::string t = trimmed(question);
    while (!t.empty() && (t.back() == '?' || t.back() == '.' || t.back() == '!')) t.pop_back();
    // Tried in order and only the first match is dropped, so a longer opening comes before the
    // shorter one it starts with ("what is a " before "what is ").
    static const char* openings[] = {"can you explain ", "please explain ", "tell me about ", "teach me about ",
                                     "teach me ",        "explain ",        "what is a ",     "what is an ",
                                     "what is ",         "what are ",       "what's ",        "how does ",
                                     "how do ",          "why does ",       "why do ",        "why is "};
    // The openings are ASCII, so their byte length in the lowercased copy is also their length in
    // t.
    std::string lower = unicode::lowercased(t);
    for (const char* o : openings)
        if (starts(lower, o)) {
            t.erase(0, std::string_view(o).size());
            break;
        }
    t = trimmed(t);
    if (t.empty()) return "A first lesson";
    // Only an ASCII first letter is made capital; any other first character stays as it is.
    if (t[0] >= 'a' && t[0] <= 'z') t[0] = static_cast<char>(t[0] - 'a' + 'A');
    return cut(t, 40);
}

// Whether an answer to the demo's own question, ½ + ½, is one whole.
bool saysOne(const std::string& answer) {
    // Spaces go first, so "= 1" and "2 / 2" match as well.
    std::string a = unicode::lowercased(answer);
    std::erase(a, ' ');
    for (const char* right : {"one", "whole", "2/2", "\\frac{2}{2}", "1.0", "=1"})
        if (a.find(right) != std::string::npos) return true;
    // A bare 1, not the start of 12, 1/2 or 1.5.
    if (a.empty() || a[0] != '1') return false;
    // E.g. "1" and "1!" count as one; "12", "1/2", "1.5" and "1,5" do not.
    return a.size() == 1 || std::string_view("0123456789/.,").find(a[1]) == std::string_view::npos;
}

const std::string kAsk = "What is $\\frac{1}{2} + \\frac{1}{2}$?";
const std::vector<std::string> kSteps = {"Say it in your own words", "Work one example", "Check yourself"};

class Writer {
public:
    explicit Writer(const Context& c) : c_(c) {}

    // Exactly one kind of reply per call: a first turn wins over the turn number, and a turn
    // number of 2 or less goes to second() even when a warm-up is asked for.
    std::vector<std::string> reply() {
        if (c_.firstTurn) first();
        else if (c_.turn <= 2) second();
        else if (c_.warmUp) warmUp();
        else later();
        // out_ is moved out, so each Writer gives its lines once.
        return std::move(out_);
    }

private:
    // Compact JSON, one line per message; invalid UTF-8 in kept text is replaced instead of making
    // dump throw.
    void put(json line) { out_.push_back(line.dump(-1, ' ', false, json::error_handler_t::replace)); }

    // The first item that answers a question; readAndMark takes an answer before any typed
    // question.
    const Context::Item* answer() const {
        for (const auto& i : c_.items)
            if (i.answers) return &i;
        return nullptr;
    }
    const Context::Item* typed() const {
        for (const auto& i : c_.items)
            if (!i.stroke && !i.answers) return &i;
        return nullptr;
    }

    // The reading, and a mark with a verdict on an answer.
    void readAndMark() {
        if (const Context::Item* a = answer()) {
            put({{"t", "read"}, {"text", a->text}, {"kind", "answer"}});
            // An answer to the demo's own question is judged by saysOne; any other answer is right
            // when it has at least three characters, and otherwise is "partly" rather than
            // "wrong".
            const bool demoQuestion = a->answers->find("\\frac{1}{2} + \\frac{1}{2}") != std::string::npos;
            const bool right = demoQuestion ? saysOne(a->text) : unicode::graphemeCount(trimmed(a->text)) >= 3;
            const std::string verdict = right ? "right" : demoQuestion ? "wrong" : "partly";
            put({{"t", "mark"},
                 {"on", a->id},
                 {"kind", right ? "tick" : "wavy"},
                 {"c", right ? "green" : "orange"},
                 {"note", right ? "yes!" : "not quite"},
                 {"v", verdict}});
            right_ = right;
            answered_ = true;
        } else if (const Context::Item* t = typed()) {
            put({{"t", "read"}, {"text", t->text}, {"kind", "question"}});
        } else if (const size_t n = c_.strokes; n > 0) {
            // Writing by hand only: it is seen (ticked where it begins), if not read.
            put({{"t", "read"}, {"text", "a drawing"}, {"kind", "sketch"}});
            // Only listed items are searched: if every stroke fell past kListed items, no mark is
            // put.
            const auto first = std::find_if(c_.items.begin(), c_.items.end(), [](const Context::Item& i) { return i.stroke; });
            if (first != c_.items.end()) put({{"t", "mark"}, {"on", first->id}, {"kind", "tick"}, {"c", "green"}});
            put({{"t", "p"},
                 {"text", std::string(n == 1 ? "I can see the stroke you drew" : "I can see the " + std::to_string(n) + " strokes you drew") +
                              ". Offline I can't read handwriting, but with a key the gateway shows your page to the "
                              "tutor, who reads it and answers right here."}});
        } else if (!c_.items.empty()) {
            put({{"t", "read"}, {"text", "a drawing"}, {"kind", "sketch"}});
        } else {
            // Nothing on the page: an empty read of kind "next".
            put({{"t", "read"}, {"text", ""}, {"kind", "next"}});
        }
    }

    // A chosen deep-dive topic wins over the first typed item; with neither, topicOf gives "A
    // first lesson".
    void first() {
        std::string question;
        if (const Context::Item* t = typed()) question = t->text;
        const std::string topic = c_.chosen ? topicOf(*c_.chosen) : topicOf(question);
        put({{"t", "read"}, {"text", c_.chosen ? *c_.chosen : question}, {"kind", c_.chosen ? "dive" : "question"}});
        put({{"t", "plan"},
             {"topic", topic},
             {"steps", kSteps},
             {"color", "teal"},
             {"art", "a desk lamp over an open notebook, soft watercolour"},
             {"doodle",
              {{{"k", "doodle"}, {"name", "bulb"}, {"x", 50}, {"y", 52}, {"s", 44}, {"c", "teal"}},
               {{"k", "doodle"}, {"name", "spark"}, {"x", 80}, {"y", 24}, {"s", 16}, {"c", "orange"}}}}});
        put({{"t", "step"}, {"n", 1}});
        put({{"t", "h"}, {"text", topic}});
        put({{"t", "p"},
             {"text", "I'm the **offline demo tutor**: I can't look anything up, but I can show you how a lesson on "
                      "((" + cut(topic, 24) + ")) unfolds, one step at a time."}});
        put({{"t", "list"}, {"items", {"Say the idea in your own words", "Work one small example by hand",
                                       "Check yourself with a question"}}});
        put({{"t", "p"}, {"text", "Here is a small example to work: adding a half and a quarter."}});
        put({{"t", "math"}, {"tex", "\\note{teal}{a half}{\\frac{1}{2}} + \\note{orange}{a quarter}{\\frac{1}{4}} = \\frac{3}{4}"}});
        put({{"t", "fig"},
             {"h", 34},
             {"items",
              {{{"k", "pie"}, {"x", 28}, {"y", 15}, {"r", 12}, {"n", 4}, {"fill", {0, 1}}, {"fc", "teal"}, {"text", "a half"}},
               {{"k", "text"}, {"text", "+"}, {"x", 50}, {"y", 17}, {"align", "c"}, {"size", 1.6}},
               {{"k", "pie"}, {"x", 72}, {"y", 15}, {"r", 12}, {"n", 4}, {"fill", {2}}, {"fc", "orange"}, {"text", "a quarter"}}}},
             {"caption", "Shaded parts add up: three of the four quarters."}});
        put({{"t", "ask"}, {"text", kAsk}, {"space", 12}});
        put({{"t", "next"}, {"label", "Check my answer"}});
        put({{"t", "learner"},
             {"notes", "Started a lesson on " + cut(topic, 60) + ". Pace not known yet."},
             {"pace", 3},
             {"about", "Curious about " + cut(topic, 60) + "."}});
    }

    // The paragraph after step 2 depends on whether readAndMark found an answer and how it judged
    // it.
    void second() {
        readAndMark();
        put({{"t", "step"}, {"n", 2}});
        if (answered_)
            put({{"t", "p"}, {"text", right_ ? "Exactly: two halves make **one whole**."
                                             : "Not quite: two halves make **one whole**, $\\frac{2}{2} = 1$."}});
        else
            put({{"t", "p"}, {"text", "Let's carry on with the example, then you can try one."}});
        put({{"t", "quote"}, {"text", "What I cannot create, I do not understand."}, {"by", "Richard Feynman"}});
        put({{"t", "note"}, {"text", "Tip: say the rule out loud, then __use it once__ on paper."}, {"c", "yellow"}});
        put({{"t", "code"},
             {"lines", {">>> from fractions import Fraction", ">>> Fraction(1, 2) + Fraction(1, 4)", "Fraction(3, 4)"}}});
        put({{"t", "aside"}, {"text", "Python's fractions stay exact: no rounding on the way."}});
        put({{"t", "sketch"},
             {"prompt", "a pie cut into four slices on a kitchen table, three slices left, soft watercolour"},
             {"h", 40},
             {"caption", "Three quarters of a pie"}});
        put({{"t", "next"}, {"label", "Next step"}});
    }

    void warmUp() {
        put({{"t", "read"}, {"text", ""}, {"kind", "return"}});
        put({{"t", "p"}, {"text", "Welcome back! A quick warm-up before we go on."}});
        // The latest missed check-in, cut to 80 characters, names the warm-up; read keeps the
        // newest at the end of review.
        const std::string idea = c_.review.empty() ? "halves and quarters" : cut(c_.review.back(), 80);
        put({{"t", "ask"}, {"text", "Warm-up on " + idea + ": what is $\\frac{1}{4} + \\frac{1}{4}$?"}, {"space", 10}});
        put({{"t", "next"}, {"label", "Check my warm-up"}});
    }

    void later() {
        readAndMark();
        // The plan read from the context gives the step count, or else the demo's own three steps.
        const int total = static_cast<int>(c_.steps.empty() ? kSteps.size() : c_.steps.size());
        if (answered_) {
            put({{"t", "p"}, {"text", right_ ? "Well done, that's it." : "Nearly: look at the shaded parts again."}});
        } else if (const Context::Item* t = typed()) {
            // A typed question with no answer ends the turn here without moving to a new step.
            put({{"t", "p"},
                 {"text", "Good question. Offline I can't answer “" + cut(t->text, 60) +
                              "” for real, but with a key the gateway hands it to the tutor."}});
            put({{"t", "aside"}, {"text", "Set ANTHROPIC_API_KEY before starting nolby-gateway."}});
            put({{"t", "next"}, {"label", "Carry on"}});
            return;
        }
        // c_.step is the current step, so the reply moves to the next; e.g. "2. Quarters
        // (current)" in a three-step plan gives step 3, labelled "Finish".
        const int step = c_.step + 1;
        // Past the last step the plan is done and no step is written.
        if (step > total) {
            put({{"t", "p"}, {"text", "That's the whole plan. Ask me anything about it on the page."}});
            put({{"t", "next"}, {"label", "Ask a question"}});
            return;
        }
        const std::string name = c_.steps.empty() ? kSteps[static_cast<size_t>(step - 1)]
                                                  : c_.steps[static_cast<size_t>(step - 1)];
        put({{"t", "step"}, {"n", step}});
        put({{"t", "h"}, {"text", "Step " + std::to_string(step) + ": " + name}});
        put({{"t", "ask"}, {"text", kAsk}, {"space", 10}});
        put({{"t", "next"}, {"label", step == total ? "Finish" : "Next step"}});
    }

    // A reference: the Context must outlive the Writer, as it does in lines().
    const Context& c_;
    std::vector<std::string> out_;
    // Set by readAndMark and read by second() and later() to choose their wording.
    bool answered_ = false;
    bool right_ = false;
};

}  // namespace

// Each line is recognized by its opening words and any other line is ignored. The loop runs while
// at <= size, so a text ending in a line feed still reads its empty last line and an empty text
// reads one empty line.
Context read(std::string_view text) {
    Context c;
    static const std::string dive = "they chose " + std::string(kOpen);
    for (size_t at = 0; at <= text.size();) {
        // find gives npos on the last line, which the min turns into the text's end; at then
        // passes size and the loop stops.
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (starts(line, "This is the FIRST turn")) c.firstTurn = true;
        else if (starts(line, "It is a DEEP DIVE:")) c.chosen = quoted(line, line.find(dive));
        else if (starts(line, "Notebook: ")) {
            // The title is the first quoted text, and the turn is the number after ", turn ", at
            // least 1: "turn 0" or "turn x" gives 1.
            c.title = quoted(line).value_or("");
            size_t at = line.find(", turn ");
            if (at != std::string_view::npos) c.turn = std::max(number(line.substr(at + 7)), 1);
        } else if (starts(line, "Plan: ")) readPlan(line, c);
        else if (starts(line, "  u")) readItem(line, c);
        else if (starts(line, "No new writing:")) c.next = true;
        else if (starts(line, "Warm up first:")) c.warmUp = true;
        else if (starts(line, "Check-ins they missed")) {
            // Each quoted in turn, read once; the latest are the ones a warm-up asks about.
            static const std::string mark = " " + std::string(kOpen);
            // Each check-in is read once, as from moves past its closing quote before the next
            // search; once kListed are kept the oldest is dropped, so review holds the latest
            // kListed.
            for (size_t from = line.find(mark); from != std::string_view::npos; from = line.find(mark, from)) {
                const size_t close = line.find(kClose, from + mark.size());
                if (close == std::string_view::npos) break;
                if (c.review.size() == kListed) c.review.erase(c.review.begin());
                c.review.push_back(kept(line.substr(from + mark.size(), close - from - mark.size())));
                from = close + kClose.size();
            }
        }
    }
    return c;
}

std::vector<std::string> lines(const Context& context) { return Writer(context).reply(); }

namespace {

// The first text block of the request's messages: the context the app wrote, where it lies
// in the body (not copied: it may be large).
std::string_view contextText(const nlohmann::json& body) {
    // A body of any other shape (not an object, no messages array) gives an empty view, not an
    // error.
    if (!body.is_object() || !body.contains("messages") || !body["messages"].is_array()) return {};
    // Messages are searched in order, and within each its content blocks; the first text block
    // found in any message is taken.
    for (const nlohmann::json& m : body["messages"]) {
        if (!m.is_object() || !m.contains("content") || !m["content"].is_array()) continue;
        for (const nlohmann::json& block : m["content"])
            if (block.is_object() && block.value("type", nlohmann::json()) == "text" && block.contains("text") &&
                block["text"].is_string())
                return block["text"].get_ref<const std::string&>();
    }
    return {};
}

}  // namespace

std::string reply(const nlohmann::json& body) {
    // A view into body; read keeps only copies made by kept, so nothing in the Context refers to
    // body.
    const std::string_view text = contextText(body);
    Context context = read(text);
    // A request without the app's context (a hand-made one) gets the opening lesson.
    if (text.empty()) context.firstTurn = true;
    // One JSON message per line, each ended by a line feed, the last included.
    std::string out;
    for (const std::string& line : lines(context)) {
        out += line;
        out += '\n';
    }
    return out;
}

}  // namespace nolby::service::DemoTutor
