/*
 * Turns a reply text into the Messages API's server-sent events. EventSequence builds only two
 * things when it is made: the three opening events, and the byte offsets where each text piece
 * ends. Pieces are runs of 1 to 12 grapheme clusters, cut by a generator seeded from the shape.
 * at() builds every other event from these when it is asked for. Indices run through the opening,
 * one delta per piece, then content_block_stop, message_delta and message_stop; with error set,
 * the run is cut short and an error event takes the last index.
 */
#include "EventStream.h"

#include "ink/Rng.h"
#include "platform/Unicode.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>
#include <vector>

namespace nolby::service {

namespace {

using json = nlohmann::ordered_json;

// Compact output. Invalid UTF-8 in the text is replaced rather than throwing, so a reply with bad
// bytes still streams.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// One whole SSE record: the event line, the data line and the blank line that ends it, each ended
// with the shape's line ending.
std::string event(const std::string& type, const json& data, const StreamShape& shape) {
    const char* end = shape.crlf ? "\r\n" : "\n";
    return "event: " + type + end + (shape.bareData ? "data:" : "data: ") + dump(data) + end + end;
}

// "msg_" plus sixteen hex digits makes 20 characters, which with the terminator fits the 24-byte
// buffer.
std::string messageId(uint64_t seed) {
    char id[24];
    std::snprintf(id, sizeof id, "msg_%016llx", static_cast<unsigned long long>(seed));
    return id;
}

// The text's character bounds after 0, one at a time. A line feed always ends a character,
// so they are found a line at a time: the whole text's would take eight bytes a byte.
class CharacterBounds {
public:
    explicit CharacterBounds(const std::string& text) : text_(text) {}
    // A line's bounds are computed only once the previous line's are used up. Each line's first
    // bound (its start) is skipped and the rest are shifted by the line's offset, so the last
    // bound returned is the text's size. An empty text yields none.
    std::optional<size_t> next() {
        while (at_ >= line_.size()) {
            if (lineStart_ >= text_.size()) return std::nullopt;
            const size_t feed = text_.find('\n', lineStart_);
            const size_t end = feed == std::string::npos ? text_.size() : feed + 1;
            std::vector<size_t> b = unicode::graphemeBounds(std::string_view(text_).substr(lineStart_, end - lineStart_));
            line_.clear();
            for (size_t i = 1; i < b.size(); ++i) line_.push_back(lineStart_ + b[i]);
            at_ = 0;
            lineStart_ = end;
        }
        return line_[at_++];
    }

private:
    // Held by reference, so the text must outlive these bounds, as it does within pieceEnds.
    const std::string& text_;
    size_t lineStart_ = 0;
    std::vector<size_t> line_;
    size_t at_ = 0;
};

// Where each piece of the text ends: 1 to 12 whole characters each, as the seed cuts them.
std::vector<uint32_t> pieceEnds(const std::string& text, uint64_t seed) {
    std::vector<uint32_t> out;
    Rng rng(seed);
    CharacterBounds bounds(text);
    std::optional<size_t> ahead = bounds.next();  // the character after the last piece, if any
    while (ahead) {
        // For example, a draw of 27 gives 27 % 12 + 1 = 4 characters; if only two remain, the loop
        // breaks and the piece ends at the text's end.
        const size_t take = 1 + static_cast<size_t>(rng.next() % 12);
        size_t end = *ahead;
        for (size_t step = 1; step < take; ++step) {
            const std::optional<size_t> further = bounds.next();
            if (!further) break;
            end = *further;
        }
        out.push_back(static_cast<uint32_t>(end));
        ahead = bounds.next();
    }
    return out;
}

}  // namespace

std::vector<std::string> opening(const StreamShape& shape) {
    std::vector<std::string> out;
    json usage = {{"input_tokens", shape.inputTokens},
                  {"cache_creation_input_tokens", 0},
                  {"cache_read_input_tokens", 0},
                  {"output_tokens", 1}};
    out.push_back(event("message_start",
                        {{"type", "message_start"},
                         {"message",
                          {{"id", messageId(shape.seed)},
                           {"type", "message"},
                           {"role", "assistant"},
                           {"content", json::array()},
                           {"model", "nolby-demo"},
                           {"stop_reason", nullptr},
                           {"stop_sequence", nullptr},
                           {"usage", usage}}}},
                        shape));
    out.push_back(event("content_block_start",
                        {{"type", "content_block_start"}, {"index", 0}, {"content_block", {{"type", "text"}, {"text", ""}}}},
                        shape));
    out.push_back(event("ping", {{"type", "ping"}}, shape));
    return out;
}

// text_ is declared before ends_, so pieceEnds reads the moved-in text rather than the moved-from
// argument.
EventSequence::EventSequence(std::string text, const StreamShape& shape)
    : text_(std::move(text)), shape_(shape), opening_(opening(shape)), ends_(pieceEnds(text_, shape.seed)) {}

size_t EventSequence::size() const {
    // The three after the deltas are content_block_stop, message_delta and message_stop. With
    // error set and errorAfter 1, size is 2: message_start, then the error event.
    const size_t whole = opening_.size() + ends_.size() + 3;
    return shape_.error ? std::min(whole, shape_.errorAfter) + 1 : whole;
}

std::string EventSequence::at(size_t i) const {
    if (shape_.error && i == size() - 1) {
        json data = {{"type", "error"}};
        if (!shape_.errorBare) data["error"] = {{"type", "overloaded_error"}, {"message", shape_.errorMessage}};
        return event("error", data, shape_);
    }
    if (i < opening_.size()) return opening_[i];
    i -= opening_.size();
    if (i < ends_.size()) {
        // Each piece starts where the one before it ended; the first starts at 0.
        const uint32_t from = i == 0 ? 0 : ends_[i - 1];
        return event("content_block_delta",
                     {{"type", "content_block_delta"},
                      {"index", 0},
                      {"delta", {{"type", "text_delta"}, {"text", text_.substr(from, ends_[i] - from)}}}},
                     shape_);
    }
    i -= ends_.size();
    if (i == 0) return event("content_block_stop", {{"type", "content_block_stop"}, {"index", 0}}, shape_);
    if (i == 1) {
        json delta = {{"stop_reason", shape_.refused ? "refusal" : "end_turn"}, {"stop_sequence", nullptr}};
        if (shape_.refused && shape_.category) delta["stop_details"] = {{"type", "refusal"}, {"category", *shape_.category}};
        // A rough estimate: a 10-byte text reports 10 / 4 + 1 = 3 output tokens.
        const int64_t outputTokens = static_cast<int64_t>(text_.size() / 4 + 1);
        return event("message_delta", {{"type", "message_delta"}, {"delta", delta}, {"usage", {{"output_tokens", outputTokens}}}},
                     shape_);
    }
    return event("message_stop", {{"type", "message_stop"}}, shape_);
}

// Capacities rather than sizes, since reserved but unused memory is held as well.
size_t EventSequence::bytes() const { return text_.capacity() + ends_.capacity() * sizeof(uint32_t); }

std::vector<std::string> events(const std::string& text, const StreamShape& shape) {
    const EventSequence sequence(text, shape);
    std::vector<std::string> out;
    for (size_t i = 0; i < sequence.size(); ++i) out.push_back(sequence.at(i));
    return out;
}

}  // namespace nolby::service
