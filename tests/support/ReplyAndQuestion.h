#pragma once
// A reply of the tutor's of mixed blocks (a heading, paragraphs, code, a figure, maths), one
// JSON line each, and what a learner types meanwhile, a few keys at a time: long enough to
// wrap onto several lines of a note.

#include <string>
#include <vector>

namespace nolby::test {

inline const std::vector<std::string> kMixedReply = {
    R"j({"t":"h","text":"Parts of a whole"})j",
    R"j({"t":"p","text":"A fraction names equal parts of one whole: the bottom number counts the parts, the top one how many of them we take."})j",
    R"j({"t":"code","lang":"py","text":"half = 1 / 2\nquarter = half * half\nprint(quarter)"})j",
    R"j({"t":"fig","h":36,"items":[{"k":"pie","parts":[1,1,1,1],"fill":[0]}],"caption":"One part of four"})j",
    R"j({"t":"p","text":"Cut each half in two and you have quarters; cut each quarter in two and you have eighths."})j",
    R"j({"t":"math","tex":"\\frac{1}{2} \\times \\frac{1}{2} = \\frac{1}{4}"})j",
    R"j({"t":"p","text":"So the more parts the whole is cut into, the smaller each part becomes."})j",
};

inline const std::vector<std::string> kTypedMeanwhile = {
    "so a half of a half",        " is a quarter,",  " and a third of a third",  " is a ninth?",
    " what is a half of a third", " then, a sixth?", " and a quarter of a half",
};

}  // namespace nolby::test
