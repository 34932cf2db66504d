// Whole frames are drawn into memory already written: the memory of a frame that went (a
// view closed, a window resized) serves the next one that fits, and memory made ready in the
// background serves a window's first; either way drawing the frame faults in no pages.
#include "ui/CairoImage.h"
#include "ui/FrameMemory.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <latch>
#include <thread>

#include <sys/resource.h>

using namespace nolby;

namespace {

long faultsOfThisThread() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// The page faults of writing every pixel of `image`.
long faultsWriting(QImage& image) {
    const long before = faultsOfThisThread();
    std::memset(image.bits(), 0x5a, size_t(image.sizeInBytes()));
    return faultsOfThisThread() - before;
}

// A widget whose frames are kept between paints, as the sheet's are.
struct Framed {
    QWidget widget;
    KeptFrame frame;
    explicit Framed(QSize size) {
        widget.resize(size);
        widget.setAttribute(Qt::WA_DontShowOnScreen);
    }
    // Draws a whole frame; the page faults it took.
    long draw() {
        const long before = faultsOfThisThread();
        frame.update(widget, [](cairo_surface_t* surface, bool) {
            cairo_t* cr = cairo_create(surface);
            cairo_set_source_rgb(cr, 250 / 255.0, 247 / 255.0, 240 / 255.0);
            cairo_paint(cr);
            cairo_destroy(cr);
            return std::vector<PixelBox>{};
        });
        return faultsOfThisThread() - before;
    }
};

// 1000 × 700 points: 2.8 MB a frame at one pixel a point, 700 pages.
const QSize kView(1000, 700);

}  // namespace

TEST(FrameMemory, TheNextViewsFrameTakesTheMemoryOfOneThatWentAndFaultsInNoPages) {
    FrameMemory::forget();
    const uchar* first = nullptr;
    {
        Framed a(kView);
        a.draw();
        first = a.frame.image().constBits();
    }
    EXPECT_EQ(FrameMemory::kept(), 1);
    Framed b(kView);
    EXPECT_LT(b.draw(), 32);
    EXPECT_EQ(b.frame.image().constBits(), first);
    EXPECT_EQ(FrameMemory::kept(), 0);
    // Its pixels are the new frame's own.
    EXPECT_EQ(b.frame.image().pixel(500, 350) & 0xffffff, qRgb(250, 247, 240) & 0xffffff);
}

TEST(FrameMemory, MemoryMadeReadyInTheBackgroundServesAWindowsFirstFrameWithoutFaults) {
    FrameMemory::forget();
    FrameMemory::prepare(kView * 2);
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_EQ(FrameMemory::kept(), 1);
    // A frame a little smaller than the window, as a sheet inside it is.
    QImage frame = FrameMemory::image(1960, 1300);
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(frame.bytesPerLine(), 1960 * 4);
    EXPECT_LT(faultsWriting(frame), 32);
    // Asked again while kept memory fits: nothing more is made.
    frame = QImage();
    FrameMemory::prepare(kView * 2);
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(FrameMemory::kept(), 1);
}

TEST(FrameMemory, WhatFitsIsTakenAndNoMoreThanTwoFramesAreKept) {
    FrameMemory::forget();
    struct Case {
        QSize kept, asked;
        bool taken;
    };
    // Memory at least as large, and no more than about twice as large, is taken (kept in
    // whole huge pages of 2 MB: 1000 × 700 keeps 4 MB).
    for (const Case c : {Case{{1000, 700}, {1000, 700}, true}, Case{{1000, 700}, {800, 700}, true},
                         Case{{1000, 700}, {1400, 700}, true}, Case{{1000, 700}, {1600, 700}, false},
                         Case{{2000, 1400}, {1000, 700}, false}}) {
        FrameMemory::forget();
        const uchar* bits = nullptr;
        {
            QImage given = FrameMemory::image(c.kept.width(), c.kept.height());
            bits = given.constBits();
        }
        const QImage image = FrameMemory::image(c.asked.width(), c.asked.height());
        EXPECT_EQ(image.constBits() == bits, c.taken) << c.kept.width() << " for " << c.asked.width();
    }
    FrameMemory::forget();
    {
        QImage a = FrameMemory::image(1000, 700), b = FrameMemory::image(1000, 700), c = FrameMemory::image(1000, 700);
    }
    EXPECT_EQ(FrameMemory::kept(), 2);
    // Small pictures are plain images, and keep nothing when they go.
    FrameMemory::forget();
    { QImage small = FrameMemory::image(100, 100); }
    EXPECT_EQ(FrameMemory::kept(), 0);
    FrameMemory::forget();
}

// A frame asked for in the background is made once: whoever needs it before a worker has
// begun it makes it (and the worker then leaves it), and two asked for at once are two.
TEST(FrameMemory, MemoryAskedForInTheBackgroundIsNeverMadeTwice) {
    FrameMemory::forget();
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    // The pool's one worker is held busy: the block asked for waits behind it.
    std::atomic<bool> release{false};
    pool->start([&release] {
        while (!release) std::this_thread::yield();
    });
    FrameMemory::prepare(kView * 2);
    {
        const QImage frame = FrameMemory::image(1960, 1300);
        ASSERT_FALSE(frame.isNull());
        release = true;
        pool->waitForDone();
    }
    // Only the block the frame took up is kept: the worker made none beside it.
    EXPECT_EQ(FrameMemory::kept(), 1);

    FrameMemory::forget();
    pool->setMaxThreadCount(threads);
    FrameMemory::prepare(kView * 2, 2);
    FrameMemory::prepare(kView * 2, 2);  // already being made: nothing more
    pool->waitForDone();
    EXPECT_EQ(FrameMemory::kept(), 2);
    FrameMemory::forget();
}

// A frame asked for just as the worker that made a block hands it on takes that very block:
// the worker is held between making it and keeping it, and the frame asked for then maps no
// second block beside it.
TEST(FrameMemory, AFrameAskedForAsAWorkerHandsItsBlockOnTakesThatBlock) {
    FrameMemory::forget();
    std::latch made(1), handOn(1);
    FrameMemory::setMadeHook([&] {
        made.count_down();
        handOn.wait();
    });
    FrameMemory::prepare(kView * 2);
    made.wait();
    {
        QImage frame = FrameMemory::image(1960, 1300);
        handOn.count_down();
        QThreadPool::globalInstance()->waitForDone();
        FrameMemory::setMadeHook({});
        ASSERT_FALSE(frame.isNull());
        // The worker's block is the frame's: none is kept beside it, and its pages are in.
        EXPECT_EQ(FrameMemory::kept(), 0);
        EXPECT_LT(faultsWriting(frame), 32);
    }
    EXPECT_EQ(FrameMemory::kept(), 1);
    FrameMemory::forget();
}
