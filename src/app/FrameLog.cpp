#include "app/FrameLog.h"

#include "sheet/SheetView.h"
#include "ui/FrameClock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <ctime>

namespace nolby {

namespace {
constexpr int kPollMs = 50;

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
}  // namespace

FrameLog::FrameLog(QObject* parent) : QObject(parent) {
    FrameClock::frameLog = [this](double ahead) {
        painted_ = true;
        ahead_ += ahead;
    };
    FrameClock::lateLog = [](int frames) {
        std::fprintf(stderr, "late %d\n", frames);
        std::fflush(stderr);
    };
    qApp->installEventFilter(this);
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, [this] { poll(); });
    poll_.start();
}

FrameLog::~FrameLog() {
    qApp->removeEventFilter(this);
    FrameClock::frameLog = nullptr;
    FrameClock::lateLog = nullptr;
}

bool FrameLog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && !inside_) return exposed(watched, event);
    if (event->type() == QEvent::Timer && !inside_ && watched->objectName() == QLatin1String(FrameClock::kTimerName)) {
        // A view's tick, where it draws its frame ahead of the update that shows it.
        aheadCpu_ += timed(watched, event).cpu;
        return true;
    }
    if (event->type() != QEvent::UpdateRequest || inside_) return false;
    auto* window = qobject_cast<QWidget*>(watched);
    if (!window || !window->isWindow()) return false;
    // The update is run here, to be timed whole: its paint events and the copy to the screen.
    painted_ = false;
    const Spent spent = timed(window, event);
    if (painted_) {
        std::fprintf(stderr, "frame %.3f cpu %.3f\n", spent.ms + ahead_, spent.cpu + aheadCpu_);
        std::fflush(stderr);
        ahead_ = 0;
        aheadCpu_ = 0;
    }
    painted_ = false;
    return true;
}

FrameLog::Spent FrameLog::timed(QObject* receiver, QEvent* event) {
    // Sent again, whole: the receiver's own filters see it as they would have (this filter
    // lets it through while inside).
    inside_ = true;
    QElapsedTimer spent;
    spent.start();
    const double cpu = threadCpuMs();
    QCoreApplication::sendEvent(receiver, event);
    inside_ = false;
    return {double(spent.nsecsElapsed()) / 1e6, threadCpuMs() - cpu};
}

bool FrameLog::exposed(QObject* watched, QEvent* event) {
    auto* window = qobject_cast<QWindow*>(watched);
    if (!window || window->parent() || !window->isExposed()) return false;
    // A window's frames before its first update come from the window system showing it: they
    // are run here, to be timed whole, as an update is.
    const Spent spent = timed(window, event);
    const bool first = shown_.insert(window).second;
    std::fprintf(stderr, "%s %.3f cpu %.3f\n", first ? "first" : "shown", spent.ms, spent.cpu);
    std::fflush(stderr);
    return true;
}

void FrameLog::poll() {
    if (!rated_) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            std::fprintf(stderr, "rate %.3f\n", screen->refreshRate());
            std::fflush(stderr);
        }
        rated_ = true;
    }
    bool writing = false;
    for (const auto& sheet : SheetView::all())
        if (auto m = sheet->model(); m && m->scribe->busy.get()) writing = true;
    if (writing == writing_) return;
    writing_ = writing;
    std::fprintf(stderr, "writing %d\n", writing ? 1 : 0);
    std::fflush(stderr);
}

}  // namespace nolby
