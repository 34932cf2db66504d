#pragma once
// "-log-frames": what each frame costs the main thread, on standard error, for the frame
// benchmarks.
//   "rate HZ"      once, the frames a second of the primary screen;
//   "frame MS cpu C"  for each update of a window in which a view that draws by the screen's
//                  frames painted (the sheet, a page): the milliseconds of the update (its
//                  paint events and the copy to the screen) and of drawing the frame ahead of
//                  it at the screen's tick; C is the main thread's processor time for the same
//                  (on a busy machine MS also counts waiting for a core, C does not);
//   "first MS cpu C"  the first time the window system shows a window: the milliseconds of
//                  drawing and copying all of it (the frame a learner waits for as the window
//                  opens), and its processor time;
//   "shown MS cpu C"  the same for a window shown again (uncovered, resized);
//   "late N"       when a view's tick of the screen's frames came N frames after its time
//                  (N frames of the screen went by without one);
//   "writing 1"    when a sheet's writer starts writing, "writing 0" when every one stopped.
// Lines are written whole and flushed, so a reader can time them as they come.

#include <QObject>
#include <QTimer>

#include <set>

namespace nolby {

class FrameLog final : public QObject {
public:
    // Watches every window of the application from now on.
    explicit FrameLog(QObject* parent = nullptr);
    ~FrameLog() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void poll();
    struct Spent {
        double ms = 0, cpu = 0;  // wall clock, the main thread's processor time
    };
    // Runs the event's own handling and times it.
    Spent timed(QObject* receiver, QEvent* event);
    // Runs and times an expose of a top-level window.
    bool exposed(QObject* watched, QEvent* event);

    bool inside_ = false;   // an update is being measured
    bool painted_ = false;  // a view painted a frame in it
    double ahead_ = 0;      // milliseconds drawn ahead of the frames not yet shown
    double aheadCpu_ = 0;   // processor time of the frame clocks' ticks since the last frame
    bool writing_ = false;
    bool rated_ = false;
    std::set<const QObject*> shown_;  // windows shown at least once
    QTimer poll_;
};

}  // namespace nolby
