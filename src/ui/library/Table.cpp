#include "ui/library/Table.h"

#include "ink/Mag.h"
#include "ink/mag/Grain.h"
#include "platform/Canvas.h"
#include "ui/CairoImage.h"

#include <QPaintEvent>
#include <QPainter>

#include <cstdio>

namespace nolby {

namespace {

// The desk drawn at `size` device-independent pixels and `ratio` pixels a point.
QImage drawnDesk(QSize size, double ratio, ColorScheme::Scheme scheme) {
    return cairoImage(size, ratio, [&](cairo_t* cr) {
        Table::paint(cr, {double(size.width()), double(size.height())}, scheme);
    });
}

// What a drawn desk stands for.
std::string deskKey(QSize size, double ratio, ColorScheme::Scheme scheme) {
    char key[96];
    std::snprintf(key, sizeof key, "%d %d %.17g %d", size.width(), size.height(), ratio, int(scheme));
    return key;
}

}  // namespace

Table::Table(ColorScheme* scheme, QWidget* parent, std::shared_ptr<Scheduler> scheduler)
    : QWidget(parent), scheme_(scheme), scheduler_(std::move(scheduler)) {
    if (scheme_) connect(scheme_, &ColorScheme::changed, this, [this] {
        prepare();
        update();
    });
}

void Table::setForced(std::optional<ColorScheme::Scheme> scheme) {
    forced_ = scheme;
    prepare();
    update();
}

ColorScheme::Scheme Table::scheme() const {
    if (forced_) return *forced_;
    return scheme_ ? scheme_->scheme() : ColorScheme::fromPalette(palette());
}

void Table::paint(cairo_t* cr, Size size, ColorScheme::Scheme scheme) {
    const bool dark = scheme == ColorScheme::Scheme::dark;
    const Rect all{0, 0, size.width, size.height};
    draw::Saved saved(cr);
    draw::clipRect(cr, all);
    draw::setColor(cr, dark ? Mag::night : Mag::table);
    cairo_paint(cr);
    // The sheen: evenly spaced stops from the top leading to the bottom trailing corner.
    cairo_pattern_t* sheen = cairo_pattern_create_linear(0, 0, size.width, size.height);
    if (dark) {
        cairo_pattern_add_color_stop_rgba(sheen, 0, 1, 1, 1, 0.07);
        cairo_pattern_add_color_stop_rgba(sheen, 0.5, 1, 1, 1, 0);
        cairo_pattern_add_color_stop_rgba(sheen, 1, 1, 1, 1, 0.03);
    } else {
        cairo_pattern_add_color_stop_rgba(sheen, 0, 1, 1, 1, 0.75);
        cairo_pattern_add_color_stop_rgba(sheen, 1 / 3.0, 1, 1, 1, 0);
        cairo_pattern_add_color_stop_rgba(sheen, 2 / 3.0, 1, 1, 1, 0.25);
        cairo_pattern_add_color_stop_rgba(sheen, 1, 1, 1, 1, 0);
    }
    cairo_set_source(cr, sheen);
    cairo_paint(cr);
    cairo_pattern_destroy(sheen);
    Grain{dark ? 0.3 : 0.35}.draw(cr, all);
}

bool Table::keeps(QSize size, double ratio, ColorScheme::Scheme scheme) const {
    return !image_.isNull() && drawnSize_ == size && drawnRatio_ == ratio && drawnFor_ == scheme;
}

void Table::prepare() {
    const QSize size = this->size();
    const double ratio = devicePixelRatioF();
    const ColorScheme::Scheme scheme = this->scheme();
    // Sizes a hidden window passes through as it is put together are not those it shows.
    if (!scheduler_ || size.isEmpty() || !window()->isVisible() || keeps(size, ratio, scheme)) return;
    ahead_.begin(scheduler_.get(), deskKey(size, ratio, scheme), [size, ratio, scheme] { return drawnDesk(size, ratio, scheme); });
}

const QImage& Table::image(QSize size, double ratio, ColorScheme::Scheme scheme) {
    if (!keeps(size, ratio, scheme)) {
        image_ = QImage();  // the view onto the old pixels goes before them
        const std::optional<QImage> ahead = ahead_.take(deskKey(size, ratio, scheme));
        drawn_ = ahead ? *ahead : drawnDesk(size, ratio, scheme);
        // The desk is opaque: its pixels read as a plain RGB image (not copied into one), which
        // blits faster under everything else.
        image_ = drawn_.isNull() ? QImage()
                                 : QImage(drawn_.constBits(), drawn_.width(), drawn_.height(), drawn_.bytesPerLine(),
                                          QImage::Format_RGB32);
        image_.setDevicePixelRatio(ratio);
        drawnSize_ = size;
        drawnRatio_ = ratio;
        drawnFor_ = scheme;
    }
    return image_;
}

void Table::resizeEvent(QResizeEvent*) { prepare(); }

void Table::paintEvent(QPaintEvent* event) {
    const QImage& desk = image(size(), devicePixelRatioF(), scheme());
    QPainter p(this);
    p.drawImage(event->rect(), desk, QRectF(QPointF(event->rect().topLeft()) * devicePixelRatioF(),
                                            QSizeF(event->rect().size()) * devicePixelRatioF()));
}

}  // namespace nolby
