#pragma once
// The memory of views' whole frames: at two pixels a point one frame of the desk is 17 MB.
//
// Memory fresh from the system costs a page fault at the first write to each 4 KB of it, and
// on a virtual machine those faults cost more than drawing the frame: a lesson's first frame
// spent most of its time there. So a frame's pixels come from memory already written where
// there is some: the memory of frames that went (a view closed, a window resized) is kept for
// the next, and a window about to open has the memory for its frames made and written off the
// main thread. Memory that must be fresh is asked for in huge pages where the system has them
// (a fault every 2 MB) and faulted in at once.

#include <QImage>
#include <QSize>

#include <functional>

namespace nolby::FrameMemory {

// The frames this holds: smaller images are plain QImages.
constexpr qsizetype kLeast = qsizetype(1) << 20;

// A w × h image (32 bits a pixel: ARGB32 premultiplied unless told, device pixels): a frame,
// or any large picture. Its pixels are whatever the memory held: the caller draws every one.
// When the image (its last copy) goes, its memory is kept for the next one that fits in it. A
// null image when none can be had.
QImage image(int w, int h, QImage::Format format = QImage::Format_ARGB32_Premultiplied);

// Has the memory for `frames` frames of `pixels` (two at most) made and written in the
// background, for the next image() calls they fit; none for those that memory kept, or
// already being made, fits. An image() that a block being made fits waits for it rather
// than make another beside it, and makes it itself when no worker has begun it.
void prepare(QSize pixels, int frames = 1);

// Has the memory of `bytes` at `pixels` (another's: a window's own pixels) faulted in by a
// worker, its contents left as they are.
void faultIn(const void* pixels, qsizetype bytes);

// For tests that stop a worker part-way: runs on the worker between making a block asked for
// by prepare() and keeping it for the image() calls it fits. Set it while no worker runs.
void setMadeHook(std::function<void()> hook);

// Blocks of memory kept for frames now, and the bytes they hold.
int kept();
qsizetype keptBytes();
// Gives all of it back to the system.
void forget();

}  // namespace nolby::FrameMemory
