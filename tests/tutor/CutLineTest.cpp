// The last line of a reply cut short, closed where it stopped.
#include "tutor/CutLine.h"

#include <gtest/gtest.h>

using namespace nolby;

TEST(CutLine, ALineIsClosedWhereItStoppedKeepingAllThatCanBeKept) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        // Whole lines stay as they are.
        {R"({"t":"p","text":"Done."})", R"({"t":"p","text":"Done."})"},
        {R"(  {"t":"p","text":"Done."}  )", R"({"t":"p","text":"Done."})"},
        // Inside a text: it ends where it stopped.
        {R"({"t":"p","text":"A fraction is a part of)", R"({"t":"p","text":"A fraction is a part of"})"},
        {R"({"t":"p","text":"A \"part\" of)", R"({"t":"p","text":"A \"part\" of"})"},
        {R"({"t":"p","text":"Line one\nLine)", R"({"t":"p","text":"Line one\nLine"})"},
        {R"({"t":"list","items":["one","tw)", R"({"t":"list","items":["one","tw"]})"},
        {"{\"t\":\"p\",\"text\":\"½ is one half, é", "{\"t\":\"p\",\"text\":\"½ is one half, é\"}"},
        // Inside an escape: the escape goes.
        {R"({"t":"p","text":"a back\)", R"({"t":"p","text":"a back"})"},
        {R"({"t":"p","text":"pi is \u03)", R"({"t":"p","text":"pi is "})"},
        {R"({"t":"p","text":"a face \ud83d)", R"({"t":"p","text":"a face "})"},
        {R"({"t":"p","text":"pi is \u03c0)", R"({"t":"p","text":"pi is \u03c0"})"},
        // Inside a key, after a colon, inside a number or a word: the member goes.
        {R"({"t":"p","text":"Whole.","te)", R"({"t":"p","text":"Whole."})"},
        {R"({"t":"p","text":"Whole.","size":)", R"({"t":"p","text":"Whole."})"},
        {R"({"t":"p","text":"Whole.","size":1.)", R"({"t":"p","text":"Whole."})"},
        {R"({"t":"p","text":"Whole.","bold":tr)", R"({"t":"p","text":"Whole."})"},
        {R"({"t":"fig","h":30)", R"({"t":"fig","h":30})"},
        {R"({"t":"fig","h":30,"items":[{"k":"pie","x":50,"y":1)", R"({"t":"fig","h":30,"items":[{"k":"pie","x":50,"y":1}]})"},
        {R"({"t":"fig","h":30,"items":[{"k":"pie","x")", R"({"t":"fig","h":30,"items":[{"k":"pie"}]})"},
        {R"({"t":"p","text":"x",)", R"({"t":"p","text":"x"})"},
        {R"({"t")", R"({})"},
        {R"({)", R"({})"},
        // Nothing to make an object of.
        {"", std::nullopt},
        {"Some words", std::nullopt},
        {R"(["t","p"])", std::nullopt},
        {R"({"t":"p"]})", std::nullopt},
    };
    for (const auto& [line, closed] : cases) EXPECT_EQ(closeCutLine(line), closed) << line;
}
