#pragma once
// The last line of a reply cut short at a length limit, made whole. The model stops in the
// middle of whatever it was writing, most often inside a paragraph's text:
//   {"t":"p","text":"A fraction is a part of
// What came of it is still the learner's to read, so the line is closed where it stopped:
// an open text ends there, open objects and lists are closed, and a key or value cut in
// the middle is left out with the member it began. What cannot be mended that way is
// none.
//
// Pure; never throws.

#include <optional>
#include <string>
#include <string_view>

namespace nolby {

// The line as one JSON object, closed where it was cut; the line itself when it is whole
// already; none when no object can be made of it.
std::optional<std::string> closeCutLine(std::string_view line);

}  // namespace nolby
