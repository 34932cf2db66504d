#pragma once
// A picture a frame about to be drawn will need, made ahead off the main thread: begun when
// what it shows is known (a window given its size, say) and taken when the frame is painted.
// Whoever comes first makes it (MadeOnce): a background worker, or the painter itself when no
// worker has begun it yet (the pool busy, a test's scheduler that runs nothing); a painter
// that finds it being made waits for it, making meanwhile the other pictures begun that no
// worker has reached. Either way the picture is the same one `make` draws.

#include "platform/MadeOnce.h"
#include "platform/Scheduler.h"

#include <QImage>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
    // What was begun has been made (by a worker), and is not yet taken.
    bool made() const { return job_ && job_->made(); }
    // The key of what was begun.
    const std::string& begunFor() const { return key_; }

    // The key of a picture drawn from `numbers` (sizes, a pixel ratio, ...) and `text`: every
    // number written exactly, so pictures of any two sizes have keys of their own.
    static std::string key(std::initializer_list<double> numbers, std::string_view text = {});

private:
    std::string key_;
    std::shared_ptr<MadeOnce<QImage>> job_;
};

// A picture to draw: the key of what it shows (ImageAhead::key), and how it is drawn, which
// must not touch widgets (it may run on any thread).
struct Picture {
    std::string key;
    std::function<QImage()> make;
};

// A picture a widget keeps between its frames, standing for what its key names: drawn again
// only when the key changes, and begun ahead (ImageAhead) as soon as the next one is known.
class KeptPicture {
public:
    // Begins the picture off the main thread, unless it is the one kept or the one begun; the
    // one kept lets go of any begun for another key. A picture a worker made that no frame
    // took (one out of view) is kept as if painted before another is begun.
    void begin(Scheduler* scheduler, Picture picture);
    // The picture kept when it is this one; else the one begun for its key; else made here.
    // Kept until a picture of another key is asked for or begun.
    const QImage& get(const Picture& picture);
    // Whether the picture kept is the one for `key`.
    bool holds(const std::string& key) const { return !image_.isNull() && key_ == key; }
    // The picture kept: a null image before the first get().
    const QImage& image() const { return image_; }

private:
    std::string key_;
    QImage image_;
    ImageAhead ahead_;
};

}  // namespace nolby
