/*
 * Builds the ask band: a headline, a description and a question row (field and round begin button)
 * in the left column, and a header with three numbered starter questions in the right. layOut()
 * works out every rectangle from the band's width and the field's line count; geometry() caches
 * the result and place() applies it to the child widgets. The band's background and its headline
 * strip are two pictures keyed by size, pixel ratio, header text and headline resolve. They are
 * begun ahead on resize through KeptPicture and taken in paintEvent. On show the headline steps
 * through kResolve from coarse to sharp on scheduler timers; with no scheduler it is sharp at
 * once.
 */
#include "ui/library/AskBand.h"

#include "ink/Mag.h"
#include "ink/mag/ChromeText.h"
#include "ink/mag/Grain.h"
#include "ink/mag/PixelStair.h"
#include "ink/mag/PixelText.h"
#include "ink/mag/Symbols.h"
#include "ink/mag/TextBlock.h"
#include "platform/Canvas.h"
#include "platform/Resources.h"
#include "platform/Unicode.h"
#include "ui/CairoImage.h"
#include "ui/library/AskPage.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nolby {

namespace {

// Layout in points: padding around the band, the gap between its two columns, and the spacing
// between the left column's headline, description and row.
constexpr double kPadTop = 84, kPadSide = 40, kPadBottom = 30, kGap = 44, kSpacing = 18;
// kHeadline is the headline's line height at the full kHeadlineSize and is scaled with it; kStair
// is the height of the pixel stair across the band's top.
constexpr double kHeadline = 82, kStair = 58, kHeadlineSize = 50;
// kRowPad pads the question row around field and button, and kRowGap separates the two; kCorner
// rounds the band and kFieldCorner the row's glass panel.
constexpr double kRowPad = 6, kRowGap = 10, kCorner = 8, kFieldCorner = 29;
const char* const kDescription =
    "Ask a question. Nolby writes back in ink: pictures, maths and paintings, a page at a time.";

std::shared_ptr<const Font> futuraBold(double size) { return Mag::systemFont(Mag::kFuturaBoldStandIn, size); }
std::shared_ptr<const Font> questionFace(double size) {
    return Mag::ct(Mag::Face::fraunces, size, {{"wght", 470}, {"SOFT", 100}, {"opsz", size}, {"WONK", 1}});
}

// Both layOut() and askBandBody() wrap the description through here, so the height measured and
// the lines drawn agree for the same width.
chrome::Block description(double width) {
    return chrome::block(kDescription, [](double s) { return Mag::newsCT(s, 430, false); }, 18.5, 0, width, 12, 1);
}
constexpr double kDescriptionLeading = 2;  // extra space between the description's lines

// The italic the question is typed in, as Qt's own font: Qt draws the field.
QFont italicFont() {
    // Added to Qt's font database once per process; if the file cannot be added or names no
    // family, the empty family falls back to Qt's default font, still set italic.
    static const QString family = [] {
        const auto file = resources::folder() / "Fonts" / "Newsreader-Italic.ttf";
        const int id = QFontDatabase::addApplicationFont(QString::fromStdString(file.string()));
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return families.isEmpty() ? QString() : families.front();
    }();
    QFont f = family.isEmpty() ? QFont() : QFont(family);
    f.setItalic(true);
    f.setPixelSize(static_cast<int>(QuestionField::kSize));
    return f;
}

void roundedRect(cairo_t* cr, const QRectF& r, double radius) {
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    // The radius is clamped to half the shorter side, so a short rectangle becomes a pill rather
    // than overlapping arcs: a row 40 high with kFieldCorner 29 gets radius 20.
    radius = std::min({radius, w / 2, h / 2});
    // A fresh path, so the shape never joins one left from earlier drawing; the arcs run clockwise
    // from the top-right corner, each joined to the last by a straight edge.
    cairo_new_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -std::numbers::pi / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, std::numbers::pi / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, std::numbers::pi / 2, std::numbers::pi);
    cairo_arc(cr, x + radius, y + radius, radius, std::numbers::pi, 3 * std::numbers::pi / 2);
    cairo_close_path(cr);
}

}  // namespace

// ---- The question field ----

QuestionField::QuestionField(QWidget* parent) : QPlainTextEdit(parent) {
    setFont(italicFont());
    setFrameStyle(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    // With no document margin, the viewport margins alone place the text kPadLeading in and
    // kPadVertical down, which is what heightFor() adds back.
    document()->setDocumentMargin(0);
    setViewportMargins(static_cast<int>(kPadLeading), static_cast<int>(kPadVertical), 0, static_cast<int>(kPadVertical));
    setPlaceholderText("What do you want to learn?");
    // Transparent backgrounds let the glass panel drawn in the band's body show through under the
    // white text.
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Window, Qt::transparent);
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor::fromRgbF(1, 1, 1, 0.5));
    p.setColor(QPalette::Highlight, QColor::fromRgbF(Mag::cyan.r, Mag::cyan.g, Mag::cyan.b, 0.45));
    p.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(p);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setCursorWidth(0);  // the caret is drawn in cyan by paintEvent
    // linesChanged is sent only when the shown line count changes, so the band lays out again on a
    // wrap or a newline but not on every keystroke.
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        const int shown = lines();
        if (shown != lines_) {
            lines_ = shown;
            emit linesChanged();
        }
    });
}

// Sums the laid-out lines of every block, counting a block with no layout or no lines as one; the
// loop stops once past kMaxLines, and an empty document still counts one.
int QuestionField::lines() const {
    int count = 0;
    for (QTextBlock b = document()->begin(); b.isValid() && count <= kMaxLines; b = b.next())
        count += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    return std::clamp(count, 1, kMaxLines);
}

// Room for the whole placeholder in the field's font plus the leading pad; layOut() compares it
// with the left column to decide where the row goes.
double QuestionField::leastWidth() const {
    return kPadLeading + fontMetrics().horizontalAdvance(placeholderText()) + 8;  // and the caret's room
}

// The line count is clamped as in lines(), times the font's line spacing, plus the top and bottom
// viewport margins set in the constructor.
double QuestionField::heightFor(int lines) const {
    return std::clamp(lines, 1, kMaxLines) * fontMetrics().lineSpacing() + 2 * kPadVertical;
}

void QuestionField::keyPressEvent(QKeyEvent* event) {
    // Shift- or Alt-Return types a newline; a plain Return or Enter is consumed and asks to begin
    // instead of breaking the line.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier)) {
            insertPlainText("\n");
            return;
        }
        event->accept();
        // A held Return repeats its key press: only the first begins an issue.
        if (!event->isAutoRepeat()) emit begin();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void QuestionField::paintEvent(QPaintEvent* event) {
    // The base class draws text and selection first; the caret is laid over them only while the
    // field has focus, since the native caret was made zero-width.
    QPlainTextEdit::paintEvent(event);
    if (!hasFocus()) return;
    QPainter p(viewport());
    const QRect caret = cursorRect();
    p.fillRect(QRect(caret.left(), caret.top(), 2, caret.height()), QColor::fromRgbF(Mag::cyan.r, Mag::cyan.g, Mag::cyan.b));
}

// ---- The begin button ----

BeginButton::BeginButton(QWidget* parent) : QAbstractButton(parent) {
    // A fixed square that never takes focus, so keyboard focus stays in the field, where Return
    // already begins.
    setFixedSize(kSide, kSide);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QString::fromUtf8("Begin a new issue \u2014 \u21A9"));
    setFocusPolicy(Qt::NoFocus);
}

void BeginButton::paintEvent(QPaintEvent*) {
    const QImage image = cairoImage(size(), devicePixelRatioF(), [&](cairo_t* cr) {
        const double r = kSide / 2.0;
        cairo_new_path(cr);
        // The circle is inset half a pixel so the 1-pixel rim stroked later falls inside the
        // widget.
        cairo_arc(cr, r, r, r - 0.5, 0, 2 * std::numbers::pi);
        draw::setColor(cr, Mag::red.withAlpha(isDown() ? 0.75 : 0.92));
        // fill_preserve keeps the circle as the path for the sheen and the rim that follow.
        cairo_fill_preserve(cr);
        // The glass: a soft light across the top and a thin bright rim.
        cairo_pattern_t* sheen = cairo_pattern_create_linear(0, 0, 0, kSide);
        // The sheen fades from 28% white at the top to nothing at 0.55 of the side, just past the
        // middle.
        cairo_pattern_add_color_stop_rgba(sheen, 0, 1, 1, 1, 0.28);
        cairo_pattern_add_color_stop_rgba(sheen, 0.55, 1, 1, 1, 0);
        cairo_set_source(cr, sheen);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(sheen);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.25);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        symbols::draw(cr, symbols::Symbol::asterisk, {r, r}, 18, 0.85, Color{1, 1, 1, 1});
    });
    QPainter p(this);
    p.drawImage(QPointF(0, 0), image);
}

// ---- Starter lines ----

CoverLine::CoverLine(std::shared_ptr<const Clock> clock, QWidget* parent)
    : QAbstractButton(parent), clock_(clock ? std::move(clock) : SteadyClock::shared()) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // An 8 ms timer drives the hover slide only while it moves; animate() stops it once the slide
    // settles.
    frames_.setInterval(8);
    connect(&frames_, &QTimer::timeout, this, [this] { animate(); });
    // A press dims the line in paintEvent, so both press and release repaint.
    connect(this, &QAbstractButton::pressed, this, [this] { update(); });
    connect(this, &QAbstractButton::released, this, [this] { update(); });
}

// The question wraps beside the number column: it gets the width minus the width of "00" and a
// 12-point gap, never under 40. The line is at least as tall as the number font. layOut() measures
// with this same call.
double CoverLine::heightFor(const std::string& question, double width) {
    auto number = futuraBold(12);
    const double numberWidth = chrome::line("00", *number, 0).width();
    const chrome::Block q = chrome::block(question, questionFace, 19, 0, std::max(width - numberWidth - 12, 40.0), 6, 1);
    return std::max(q.height(), number->ascent() + number->descent() + number->leading());
}

void CoverLine::set(int number, const std::string& question, double width) {
    // With the same number, question and width, the rendered image is kept; a null image forces
    // the first render.
    if (number == number_ && question == question_ && width == width_ && !image_.isNull()) return;
    number_ = number;
    question_ = question;
    width_ = width;
    setText(QString::fromStdString(question));
    const double height = heightFor(question, width);
    // Four points wider than the text, leaving room for the hover slide of up to 4 points to the
    // right.
    setFixedSize(static_cast<int>(std::ceil(width + 4)), static_cast<int>(std::ceil(height)));
    image_ = cairoImage(QSizeF(width, height), devicePixelRatioF(), [&](cairo_t* cr) {
        auto numberFont = futuraBold(12);
        const chrome::Line n = chrome::line(chrome::zeroPadded(number, 2), *numberFont, 0);
        // The number column is measured on "00", so every line's question starts at the same x
        // whatever its number.
        const double numberWidth = chrome::line("00", *numberFont, 0).width();
        const chrome::Block q =
            chrome::block(question, questionFace, 19, 0, std::max(width - numberWidth - 12, 40.0), 6, 1);
        // Aligned on the first baseline.
        chrome::fill(cr, n, 0, q.ascent, Mag::cyan);
        chrome::fill(cr, q, numberWidth + 12, 0, Color{1, 1, 1, 1});
    });
    update();
}

// The slide advances by the real time since the last frame, so its speed holds whatever the
// timer's jitter.
void CoverLine::animate() {
    const double now = clock_->now();
    slide_.step(now - last_);
    last_ = now;
    if (slide_.settled()) frames_.stop();
    update();
}

void CoverLine::enterEvent(QEnterEvent*) {
    slide_.to(4, 0.3, 0.75);
    last_ = clock_->now();
    frames_.start();
}

void CoverLine::leaveEvent(QEvent*) {
    slide_.to(0, 0.3, 0.75);
    last_ = clock_->now();
    frames_.start();
}

void CoverLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Drawn at 60% opacity while pressed, at the current slide offset.
    p.setOpacity(isDown() ? 0.6 : 1);
    p.drawImage(QPointF(slide_.value, 0), image_);
}

// ---- The band ----

namespace {

PixelText headlineText(double size, double px) { return {"Learn anything.", size, px, 620, Color{1, 1, 1, 1}, 1}; }

}  // namespace

AskBand::AskBand(std::shared_ptr<Scheduler> scheduler, QWidget* parent)
    : QWidget(parent), scheduler_(std::move(scheduler)), today_([] { return ReferenceClock::now(); }) {
    field_ = new QuestionField(this);
    button_ = new BeginButton(this);
    // Three starter lines; clicking one hands its question on through chose().
    for (int k = 0; k < 3; ++k) {
        auto* line = new CoverLine(scheduler_ ? scheduler_->clock() : nullptr, this);
        connect(line, &QAbstractButton::clicked, this, [this, line] {
            emit chose(QString::fromStdString(line->question()));
        });
        lines_.push_back(line);
    }
    connect(field_, &QuestionField::begin, this, &AskBand::begin);
    connect(button_, &QAbstractButton::clicked, this, &AskBand::begin);
    // A new line count in the field moves the row and changes the band's height, so the parent is
    // told.
    connect(field_, &QuestionField::linesChanged, this, [this] {
        place();
        emit heightChanged();
    });
    // Filled before any layout, so geometry() can measure the lines' questions.
    refreshLines();
}

void AskBand::setIssue(int64_t issue) {
    if (issue == issue_) return;
    issue_ = issue;
    // A repaint is enough: the header is read at paint time, and a new header changes bodyKey, so
    // the body is redrawn.
    update();
}

void AskBand::setToday(std::function<Date()> today) {
    today_ = std::move(today);
    refreshLines();
    update();
}

// The issue shown is never below 1, so an issue of 0 reads as 1.
std::string AskBand::contentsHeader() const {
    return "NO. " + chrome::zeroPadded(std::max<int64_t>(issue_, 1), 3) + "  \u2022  " +
           Mag::quarter(ReferenceClock::toSys(today_())) + "  \u2022  OR START WITH";
}

void AskBand::refreshLines() {
    // AskPage::today must give at least three questions, one per line; the lines are numbered
    // k·12+4, that is 4, 16 and 28.
    const auto questions = AskPage::today(today_());
    for (size_t k = 0; k < lines_.size(); ++k) lines_[k]->set(static_cast<int>(k * 12 + 4), questions[k], kContents);
    laid_.reset();  // the lines' heights may differ
}

const AskBand::Geometry& AskBand::geometry(double width) const {
    // Laid out again only when the width or the field's line count has changed, or when
    // refreshLines() has cleared the cache.
    if (!laid_ || laid_->width != width || laid_->fieldLines != field_->lines()) laid_ = layOut(width);
    return *laid_;
}

AskBand::Geometry AskBand::layOut(double width) const {
    Geometry g;
    g.width = width;
    g.fieldLines = field_->lines();
    g.headlineSize = kHeadlineSize;
    // right is the content's right edge, never less than 200 past the left pad; the left column
    // gets what remains after the gap and the fixed contents column, at least 160.
    const double right = std::max(width - kPadSide, kPadSide + 200);
    const double leftWidth = std::max(right - kPadSide - kGap - kContents, 160.0);
    const chrome::Block desc = description(leftWidth);
    // kDescriptionLeading is added between each pair of description lines, so a single line gets
    // none.
    const double descHeight = desc.height() + kDescriptionLeading * std::max<double>(desc.lines.size() - 1.0, 0);
    const double fieldHeight = field_->heightFor(g.fieldLines);
    // The row is as tall as the taller of field and button, plus kRowPad above and below.
    const double rowHeight = std::max(fieldHeight, double(BeginButton::kSide)) + 2 * kRowPad;
    // The headline takes its column's width at the most (measured sharp, with room for the
    // coarser steps of its resolve).
    const double natural = headlineText(kHeadlineSize, kResolve.back()).measure().width;
    // A headline too wide for its column shrinks in proportion with 4% to spare: 500 wide in a 400
    // column gives 50·400/500·0.96 = 38.4.
    if (natural > leftWidth) g.headlineSize = kHeadlineSize * leftWidth / natural * 0.96;
    // The question row wants its placeholder whole: in a column too narrow for that it goes
    // under both columns, across the band.
    const double leastRow = kRowPad + field_->leastWidth() + kRowGap + BeginButton::kSide + kRowPad;
    const bool rowBelow = leftWidth < leastRow;
    // The headline's line is as tall as its type: scaled down, it leaves no empty band above
    // and below it (on a small window that room is what keeps the question field in view).
    // Whole points, so the strip redrawn as it resolves meets the rest of the band on a pixel edge.
    const double headlineHeight = std::round(kHeadline * g.headlineSize / kHeadlineSize);
    // The left column's height counts the row only when the row sits in that column; size 38.4
    // gives a headline line of round(82·38.4/50) = 63.
    const double left = headlineHeight + kSpacing + descHeight + (rowBelow ? 0 : kSpacing + rowHeight);

    auto header = futuraBold(11);
    g.headerHeight = header->ascent() + header->descent() + header->leading();
    double rightHeight = g.headerHeight;
    std::vector<double> lineHeights;
    for (const CoverLine* line : lines_) {
        lineHeights.push_back(CoverLine::heightFor(line->question(), kContents));
        // A 12-point gap comes before each starter line, below the header or the line before it.
        rightHeight += 12 + lineHeights.back();
    }
    // Both columns end on the same line within the taller height, so the shorter column starts
    // lower.
    const double columns = std::max(left, rightHeight);
    const double content = columns + (rowBelow ? kSpacing + rowHeight : 0);
    g.height = kPadTop + content + kPadBottom;

    // The left column is pushed down by the difference between the two column heights.
    double y = kPadTop + columns - left;
    g.headline = QRectF(kPadSide, y, leftWidth, headlineHeight);
    y += headlineHeight + kSpacing;
    g.description = QRectF(kPadSide, y, leftWidth, descHeight);
    y += descHeight + kSpacing;
    // When the row goes below, it is placed kSpacing under both columns instead of after the
    // description.
    if (rowBelow) y = kPadTop + columns + kSpacing;
    // The row spans the left column, or the whole content width when it is below, capped at
    // kFieldMax.
    const double rowWidth = std::min(rowBelow ? right - kPadSide : leftWidth, kFieldMax);
    g.row = QRectF(kPadSide, y, rowWidth, rowHeight);
    // The button sits at the row's right end, centred vertically; the field runs from the left pad
    // to kRowGap before the button.
    g.button = QRectF(g.row.right() - kRowPad - BeginButton::kSide, g.row.center().y() - BeginButton::kSide / 2.0,
                      BeginButton::kSide, BeginButton::kSide);
    g.field = QRectF(g.row.left() + kRowPad, g.row.center().y() - fieldHeight / 2,
                     g.button.left() - kRowGap - g.row.left() - kRowPad, fieldHeight);

    const double cx = kPadSide + leftWidth + kGap;
    double cy = kPadTop + columns - rightHeight;
    g.contents = QRectF(cx, cy, kContents, rightHeight);
    cy += g.headerHeight;
    for (double h : lineHeights) {
        cy += 12;
        g.lines.emplace_back(cx, cy, kContents, h);
        cy += h;
    }
    return g;
}

QRectF AskBand::headlineFrame() const {
    const Geometry& g = geometry(width());
    const Size hs = headlineText(g.headlineSize, resolve_).measure();
    // The headline's box at its current resolve, as wide as its measured text and centred
    // vertically in its line.
    return QRectF(g.headline.left(), g.headline.top() + (g.headline.height() - hs.height) / 2, hs.width, hs.height);
}

double AskBand::headlineSize() const { return geometry(width()).headlineSize; }

double AskBand::heightFor(double width) const { return geometry(width).height; }

void AskBand::place() {
    const Geometry& g = geometry(width());
    // toAlignedRect rounds the field out to whole pixels; the button and the lines are only moved,
    // since they size themselves.
    field_->setGeometry(g.field.toAlignedRect());
    button_->move(g.button.topLeft().toPoint());
    for (size_t k = 0; k < lines_.size() && k < g.lines.size(); ++k) lines_[k]->move(g.lines[k].topLeft().toPoint());
    update();
}

void AskBand::resizeEvent(QResizeEvent*) {
    // Laying out first lets prepare() begin the pictures for the new size.
    place();
    prepare();
}

void AskBand::showEvent(QShowEvent*) {
    // Refreshed on each show, so the questions follow today_ if the date has moved on while
    // hidden.
    refreshLines();
    // The headline resolves from coarse to sharp each time the band comes on screen.
    resolving_.cancel();
    resolve_ = kResolve.front();
    update();
    // Step 0 shows now; stepResolve schedules the rest, one step every kResolveStep.
    stepResolve(1);
}

void AskBand::hideEvent(QHideEvent*) {
    // Going away part-way: the remaining steps run at once, so the headline rests sharp.
    resolving_.cancel();
    resolve_ = kResolve.back();
}

void AskBand::stepResolve(size_t next) {
    // Past the last step nothing more is scheduled; with no scheduler the headline goes sharp at
    // once.
    if (!scheduler_ || next >= kResolve.size()) {
        if (!scheduler_) resolve_ = kResolve.back();
        return;
    }
    // A step may fire after the band is deleted; the QPointer is then null and the step does
    // nothing.
    QPointer<AskBand> self(this);
    resolving_ = scheduler_->after(kResolveStep, [self, next] {
        if (!self) return;
        self->resolve_ = kResolve[next];
        self->update();
        self->stepResolve(next + 1);
    });
}

namespace {

// The band's pictures, drawn from values alone (they may be made off the main thread).
QImage askBandBody(const QSize& size, double ratio, const QRectF& descriptionFrame, const QRectF& row,
                   const QRectF& contents, const std::string& header) {
    const double W = size.width(), H = size.height();
    return cairoImage(size, ratio, [&](cairo_t* cr) {
        roundedRect(cr, QRectF(0, 0, W, H), kCorner);
        // Clipped to the band's rounded shape, so everything drawn after, grain included, stays
        // inside the corners.
        cairo_clip(cr);
        draw::setColor(cr, Mag::black);
        cairo_paint(cr);
        // The pixel stair spans the band's full width along its top kStair points.
        PixelStair{9, 9}.draw(cr, {0, 0, W, kStair});

        const chrome::Block desc = description(descriptionFrame.width());
        // Lines are placed one by one so that kDescriptionLeading, which layOut() counted in
        // descHeight, separates them.
        for (size_t i = 0; i < desc.lines.size(); ++i)
            chrome::fill(cr, desc.lines[i], descriptionFrame.left(),
                         descriptionFrame.top() + desc.ascent + i * (desc.lineHeight + kDescriptionLeading),
                         Color{1, 1, 1, 0.78});

        // The field's glass: a faint light panel with a thin rim, dark whatever the desk.
        roundedRect(cr, row, kFieldCorner);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.06);
        cairo_fill_preserve(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);

        const chrome::Line top = chrome::line(header, *futuraBold(11), 1.2, contents.width());
        chrome::fill(cr, top, contents.left(), contents.top() + top.ascent, Color{1, 1, 1, 1});
        // Grain is laid last, over the whole band.
        Grain{0.25}.draw(cr, {0, 0, W, H});
    });
}

QImage askBandHeadline(const QSize& size, double ratio, const QRectF& strip, const QRectF& frame, double headlineSize,
                       double resolve) {
    const double W = size.width(), H = size.height();
    // Only the strip's size is rendered. Shifting by -strip.top() keeps the headline and grain in
    // band coordinates; strip.left() is 0 (headlineStrip), so no x shift is needed.
    return cairoImage(strip.size(), ratio, [&](cairo_t* cr) {
        draw::translate(cr, 0, -strip.top());
        draw::clipRect(cr, {strip.left(), strip.top(), strip.width(), strip.height()});
        // Painted black under the headline, because this strip is laid over the body image and
        // covers that part of it.
        draw::setColor(cr, Mag::black);
        cairo_paint(cr);
        const PixelText headline = headlineText(headlineSize, resolve);
        const Size hs = headline.measure();
        headline.draw(cr, {frame.left(), frame.top() + (frame.height() - hs.height) / 2});
        Grain{0.25}.draw(cr, {0, 0, W, H});  // the band's own grain, in register with the rest
    });
}

}  // namespace

QRectF AskBand::headlineStrip(const Geometry& g) {
    // The strip runs from the band's left edge to halfway across the column gap, at the headline's
    // height, and is at least 1 wide so its image is never empty.
    return QRectF(0, g.headline.top(), std::max(g.contents.left() - kGap / 2, 1.0), g.headline.height());
}

std::string AskBand::bodyKey(double ratio, const std::string& header) const {
    // A new size, pixel ratio or header text (issue or date) gives a new key, and so a body drawn
    // again.
    return ImageAhead::key({double(width()), double(height()), ratio}, header);
}

std::string AskBand::headlineKey(double ratio) const {
    // The key includes resolve_, so each resolve step is a new headline picture while the body's
    // key stays the same.
    return ImageAhead::key({double(width()), double(height()), ratio, resolve_});
}

Picture AskBand::bodyPicture(double ratio, const std::string& header) const {
    const Geometry& g = geometry(width());
    // The lambda captures only values, never `this`, so a worker may run it after the band has
    // changed or gone.
    return {bodyKey(ratio, header), [sz = size(), ratio, d = g.description, r = g.row, c = g.contents, header] {
                return askBandBody(sz, ratio, d, r, c, header);
            }};
}

Picture AskBand::headlinePicture(double ratio) const {
    const Geometry& g = geometry(width());
    return {headlineKey(ratio), [sz = size(), ratio, strip = headlineStrip(g), h = g.headline, s = g.headlineSize, r = resolve_] {
                return askBandHeadline(sz, ratio, strip, h, s, r);
            }};
}

void AskBand::prepare() {
    // The band's first frame is drawn as the window first shows: its pictures are begun here,
    // as soon as its size is known, so workers draw them while the window is made (not for
    // the sizes a hidden window's widgets pass through as it is put together).
    if (width() < 1 || height() < 1 || !window()->isVisible()) return;
    const double ratio = devicePixelRatioF();
    // With a null scheduler the pictures are only recorded and are made when paintEvent gets them.
    body_.begin(scheduler_.get(), bodyPicture(ratio, contentsHeader()));
    headline_.begin(scheduler_.get(), headlinePicture(ratio));
}

void AskBand::paintEvent(QPaintEvent*) {
    const std::string header = contentsHeader();
    const double ratio = devicePixelRatioF();
    // The band lies under the top row of covers, so it is repainted with them: a repaint
    // that changes nothing here only lays the two images down again, without laying out.
    // The headline's strip is redrawn at each step of its resolve, the rest of the band kept;
    // a new size may scale the headline, so it is drawn again with the band.
    if (!body_.holds(bodyKey(ratio, header)) || !headline_.holds(headlineKey(ratio))) {
        // Both are got together: a KeptPicture already holding its key returns at once, so only
        // the changed picture is drawn; the strip's origin is recorded for the headline drawn now.
        body_.get(bodyPicture(ratio, header));
        headline_.get(headlinePicture(ratio));
        drawnStrip_ = headlineStrip(geometry(width())).topLeft();
    }
    QPainter p(this);
    // The body goes down first, then the headline strip over it, at the spot recorded when the
    // strip was drawn.
    p.drawImage(QPointF(0, 0), body_.image());
    p.drawImage(drawnStrip_, headline_.image());
}

}  // namespace nolby
