#pragma once
// How a view comes on screen: its content fades in and grows from a shade smaller to its
// full size about its centre, over a paper background that stays put. One effect does both.
//
// Each frame pictures the view as it is now and lays the picture down scaled and faded: the
// appear shows what changes while it runs, and its last frame is the settled view itself,
// pixel for pixel. The picture is kept in memory made for whole frames (reused from frame to
// frame and from one appear to the next, never fresh pages to fault in on a frame), and is not
// taken while the content is wholly faded out (the appear's first frame shows the paper
// alone). The live widgets stay where they are under the effect and take every click and key
// as usual.

#include <QColor>
#include <QGraphicsEffect>
#include <QImage>
#include <QPointer>
#include <QWidget>

namespace nolby {

class AppearEffect final : public QGraphicsEffect {
    Q_OBJECT
    Q_PROPERTY(qreal progress READ progress WRITE setProgress)
public:
    static constexpr double startScale = 0.985;

    // The effect of `view` (which it is set on).
    AppearEffect(QColor paper, QWidget* view);

    // How far the appear has come, already eased: 0 unseen and small, 1 opaque at full size.
    qreal progress() const { return progress_; }
    void setProgress(qreal progress);

    double opacity() const { return progress_; }
    double scale() const { return startScale + (1 - startScale) * progress_; }
    // Pictures of the content taken so far: one for each frame that shows any of it.
    int pictures() const { return pictures_; }

protected:
    void draw(QPainter* painter) override;

private:
    QColor paper_;
    QPointer<QWidget> view_;
    qreal progress_ = 0;
    QImage picture_;
    int pictures_ = 0;
};

}  // namespace nolby
