// Two machines writing one notebook through a sync tool (tests/notebook/TwoMachines.h), every
// choice of edits, writes and arrivals read from the input: the first byte says whether the
// files carry their revisions. Nothing either side wrote is lost, and, with revisions,
// nothing a side removed comes back unless the other changed it meanwhile.
#include "FuzzSupport.h"

#include "../tests/notebook/TwoMachines.h"

using namespace nolby;
using namespace nolby::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    repeatIdentifiers();
    Bytes in{data, size};
    const bool revisions = in.next() % 2 == 0;
    const int steps = 10 + in.next() % 120;
    test::TwoMachines machines([&](size_t n) { return size_t(in.next()) % n; }, {revisions, steps});
    require(machines.run().empty());
    return 0;
}
