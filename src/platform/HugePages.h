#pragma once
// Large buffers filled once from end to end (a notebook file read whole, the text of one being
// written) are fresh memory: the system maps it a 4 KB page at a time as it is first touched,
// and on a virtual machine each such fault costs microseconds, so a 60 MB buffer cost about
// half a second before any of it was read. Where the system offers huge pages on request,
// asking for them makes that one fault for every 2 MB. Only advice: where huge pages are not
// offered (or the buffer is small) nothing changes, and the memory is the same either way.

#include <cstddef>
#include <string>

namespace nolby::HugePages {

// Asks for huge pages under the whole 2 MB pages inside [data, data + bytes); call it before
// the memory is first touched.
void advise(void* data, size_t bytes);

// Room for `bytes` in `s`, its text kept, with huge pages asked for under the room, so that
// text appended up to that size takes no copy and few faults.
void reserve(std::string& s, size_t bytes);

}  // namespace nolby::HugePages
