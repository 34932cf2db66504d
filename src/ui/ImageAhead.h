#pragma once
// A picture a frame about to be drawn will need, made ahead off the main thread: begun when
// what it shows is known (a window given its size, say) and taken when the frame is painted.
// Whoever comes first makes it: a background worker, or the painter itself when no worker has
// begun it yet (the pool busy, a test's scheduler that runs nothing); a painter that finds it
// being made waits for it, making meanwhile the other pictures begun that no worker has
// reached. Either way the picture is the same one `make` draws.

#include "platform/Scheduler.h"

#include <QImage>

#include <functional>
#include <memory>
#include <optional>

namespace nolby {

class ImageAhead {
public:
    // Begins making a picture with `make` (which must not touch widgets: it may run on any
    // thread), standing for what `key` names; what was begun before is dropped. With no
    // scheduler it is made when taken.
    void begin(Scheduler* scheduler, std::string key, std::function<QImage()> make);
    // The picture begun for `key`, made here if no worker has begun it, waited for if one has;
    // nothing when none was begun for that key. Taken once: what was begun is then let go.
    std::optional<QImage> take(const std::string& key);
    // What was begun, not yet taken.
    bool pending() const { return job_ != nullptr; }

    // One picture begun: made by a worker, or by whoever takes it (or any painter waiting for
    // another) first.
    struct Job;

private:
    std::shared_ptr<Job> job_;
};

}  // namespace nolby
