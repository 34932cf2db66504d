#include "app/AppearEffect.h"

#include "ui/FrameMemory.h"

#include <QPainter>
#include <QPaintDevice>

#include <cmath>

namespace nolby {

AppearEffect::AppearEffect(QColor paper, QWidget* view) : QGraphicsEffect(view), paper_(paper), view_(view) {}

void AppearEffect::setProgress(qreal progress) {
    if (progress == progress_) return;
    progress_ = progress;
    update();
}

void AppearEffect::draw(QPainter* painter) {
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
    painter->save();
    // The paper is the view's ground: neither faded nor scaled.
    painter->fillRect(bounds, paper_);
    if (opacity() > 0 && view_) {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        const int w = static_cast<int>(std::ceil(bounds.width() * dpr)), h = static_cast<int>(std::ceil(bounds.height() * dpr));
        if (picture_.width() != w || picture_.height() != h || picture_.devicePixelRatio() != dpr) {
            picture_ = QImage();  // its memory goes back first, for the new picture to take
            picture_ = FrameMemory::image(w, h);
            picture_.setDevicePixelRatio(dpr);
        }
        if (!picture_.isNull()) {
            // The view as it is now (what Qt's own picture of an effect's source does, into
            // memory of ours that is kept).
            picture_.fill(Qt::transparent);
            view_->render(&picture_, QPoint(), QRegion(), QWidget::DrawChildren);
            ++pictures_;
            const QPointF centre = bounds.center();
            painter->translate(centre);
            painter->scale(scale(), scale());
            painter->translate(-centre);
            painter->setOpacity(painter->opacity() * opacity());
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(bounds.topLeft(), picture_);
        }
    }
    painter->restore();
}

}  // namespace nolby
