#include "app/GiveBack.h"

#include <QCoreApplication>
#include <QTimer>

#include <malloc.h>

namespace nolby::GiveBack {

namespace {

constexpr int kLargeBytes = 128 * 1024;
// Long enough for the closed views' background work (pictures being made for them) to end.
constexpr int kSettleMs = 1500;

}  // namespace

void mapLargeAllocations() {
    // Setting the threshold (even to its default) stops malloc from raising it.
    mallopt(M_MMAP_THRESHOLD, kLargeBytes);
}

void afterLessonClosed() {
    static bool pending = false;
    if (pending || !QCoreApplication::instance()) return;
    pending = true;
    QTimer::singleShot(kSettleMs, QCoreApplication::instance(), [] {
        pending = false;
        malloc_trim(0);
    });
}

}  // namespace nolby::GiveBack
