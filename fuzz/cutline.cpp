// The last line of a reply cut short at its length limit, closed where it stopped: any bytes.
// No crash; what comes back is one JSON object whose text begins as the line began, and a
// line that was whole already comes back as it was.
#include "FuzzSupport.h"
#include "ink/J.h"
#include "tutor/CutLine.h"

#include <string>
#include <string_view>

using namespace nolby;
using namespace nolby::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), std::min<size_t>(size, 1 << 16));
    const std::optional<std::string> closed = closeCutLine(line);
    if (!closed) return 0;
    require(J::parse(*closed).has_value());
    require(!closed->empty() && closed->front() == '{');
    if (J::parse(line) && line.front() == '{' && line.back() == '}') require(*closed == line);
    return 0;
}
