#pragma once
// Memory the app has done with goes back to the system.
//
// Pages, ink and paper are pictured in bitmaps of megabytes each, made and dropped all the
// time, on the main thread and on workers. glibc's malloc, left to itself, raises the size
// from which it maps an allocation of its own after each such bitmap is freed, so the next
// ones come from its heaps, whose freed memory it keeps: the process grew by a megabyte or two
// with every lesson opened and closed, though what it held stayed the same. Held at a fixed
// size, every large bitmap is a mapping of its own, returned when freed; and when a lesson
// closes, what its views kept in the heaps is handed back as well.
namespace nolby::GiveBack {

// At start: every allocation from 128 KB up is mapped on its own and unmapped when freed.
void mapLargeAllocations();

// A lesson's views have gone: once their pictures and the work still finishing for them are
// freed (a moment later), the heaps' free memory goes back to the system. Calls close together
// give it back once.
void afterLessonClosed();

}  // namespace nolby::GiveBack
