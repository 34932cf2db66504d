#pragma once
// A lesson's question as large as a test asks, in the context the app writes for a first turn.
#include <nlohmann/json.hpp>

#include <string>

namespace nolby::testing {

// A question of at least `bytes` bytes, beginning "What is photosynthesis? ".
inline std::string largeQuestion(size_t bytes) {
    std::string question = "What is photosynthesis? ";
    while (question.size() < bytes) question += "Light, water and leaves. ";
    return question;
}

// The context of a new notebook's first turn, the learner's typed `question` in it.
inline std::string firstTurnContext(const std::string& question) {
    return "This is the FIRST turn of a new notebook: send a plan.\n\n"
           "Their new writing since your last reply:\n"
           "  u1 typed at 10,56 on page 1: “" + question + "”\n";
}

// A lesson's request body: its context as the first text block, and any further blocks.
inline nlohmann::json lessonWith(const std::string& context, const nlohmann::json& more = nlohmann::json::array()) {
    nlohmann::json content = nlohmann::json::array({{{"type", "text"}, {"text", context}}});
    for (const nlohmann::json& block : more) content.push_back(block);
    return {{"messages", {{{"role", "user"}, {"content", content}}}}};
}

}  // namespace nolby::testing
