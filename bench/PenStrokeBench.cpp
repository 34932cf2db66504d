// A learner writing by hand with a tablet's stylus: a scripted stroke of 1,000 and of 10,000
// samples at 200 a second, handed to Qt through its window-system interface (the path a
// platform plugin's tablet events take, in the window's native pixels) into the real sheet of
// an issue view filling a 1920 × 1080 desk, a long lesson open, at 1 and 2 device pixels per
// point, with the page at rest ("idle") and while the tutor writes on it ("writing"), over a
// page that already holds 0, 200 or 2,000 of the learner's strokes ("strokes": rows of small
// handwritten strokes under and around the one drawn).
//
// For each sample: the time from the moment it is handed to Qt to the end of the frame that
// shows it (the paint that drew it ends), at the median, the 99th percentile and the most;
// the frames delivered a second; the process's CPU (in cores) while the stroke is drawn; a
// frame's cost (its drawing at the screen's tick and its paint) at the median and the 99th
// percentile over the whole stroke, and at the median over its first and its last tenth, to
// see whether it grows with the stroke; the relayouts the stroke caused. Goal: p99 under one
// frame of a 60 Hz screen (16.7 ms) at 2×; a frame's cost at most 2 ms at the median and 8 ms
// at the 99th percentile at 2×, flat in the stroke's length and in the strokes on the page;
// at most 0.15 of a core while drawing at 1×.
//
// Around the stroke, the lesson's opening and closing, as an app's start and quit have them:
// a new store reading its folder ("load"), the lesson's file decoded ("read", of which the
// opening holds one), from opening the lesson to its first frame ("open"), and closing it
// with the stroke saved ("close"), in milliseconds; the main thread's CPU time of the opening
// ("open_cpu"). Goal: the opening of a page of 2,000
// strokes under a second.
//
// Each case runs in a process of its own (this program, started again with "--stroke"), as
// a screen's pixel density is fixed for the life of a process. It runs on the window system
// the environment names (under xvfb-run, the X server, given a screen of 3840 × 2160 for the
// 2× runs); else on the offscreen platform with a screen of the desk's size.
#include "app/AppFaces.h"
#include "app/IssuePane.h"
#include "app/IssueView.h"
#include "library/Library.h"
#include "ui/FrameClock.h"
#include "ui/QtScheduler.h"

#include "AppLaunch.h"
#include "../tests/support/Working.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointingDevice>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QtGui/private/qhighdpiscaling_p.h>
#include <qpa/qwindowsysteminterface.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace nolby;

constexpr double kSampleSeconds = 0.005;  // 200 samples a second

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// The calling thread's CPU time, seconds.
double threadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double cpuNow() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// What one run measured.
struct Measured {
    std::vector<double> latencies;  // ms, one a sample shown
    double wall = 0, cpu = 0;
    int frames = 0;
    double startCost = 0, endCost = 0;  // ms, a frame's median over the first and the last tenth
    double cost50 = 0, cost99 = 0;      // ms, a frame's cost over the whole stroke
    int unshown = 0;                    // samples no frame showed
};

// A lesson to write beside: pages of the tutor's paragraphs, the last one with room in the
// middle to write in and, for the "writing" case, more paragraphs to come below it.
Notebook lesson(int strokes) {
    const std::string text =
        "A fraction names a part of a whole: the bottom number says into how many equal parts the whole is cut, "
        "and the top number how many of those parts we take. Two fractions are equal when they name the same part.";
    Notebook n;
    n.title = "Fractions";
    n.issue = 1;
    n.pageW = 600;
    n.pageH = 1600;
    n.pages.clear();
    uint64_t seed = 1;
    for (int p = 0; p < 14; ++p) {
        Page page;
        const bool last = p == 13;
        for (double y : last ? std::vector<double>{104, 1350} : std::vector<double>{104, 300, 500, 700, 900, 1100, 1300}) {
            BlockItem b;
            b.json = R"({"t":"p","text":")" + text + R"("})";
            b.y = y;
            b.seed = seed++;
            b.turn = 0;
            page.items.emplace_back(b);
        }
        n.pages.push_back(page);
    }
    // The learner's working on the last page, from y 380 down, under and around the stroke
    // drawn.
    for (StrokeItem& s : test::Working{}.strokes(strokes)) {
        s.turn = 0;
        n.pages.back().items.emplace_back(std::move(s));
    }
    n.turns.push_back(Turn{});
    n.lastPage = 13;
    return n;
}

// The child: draws one stroke and prints what it measured.
int child(int samples, bool writing, int strokes) {
    AppFaces::registerAll();
    const bench::TempFolder folder("nolby-bench-pen");  // the lesson's library
    auto scheduler = std::make_shared<QtScheduler>(SteadyClock::shared());
    auto library = Library::make(folder.path, scheduler, nullptr, nullptr);
    Notebook n = lesson(strokes);
    library->save(n, true);
    library->flush();
    // The lesson opened as at a start of the app: its file read by a new store, decoded when
    // opened, laid out and drawn.
    QElapsedTimer opening;
    opening.start();
    library.reset();
    library = Library::make(folder.path, scheduler, nullptr, nullptr);
    const double loaded = double(opening.nsecsElapsed()) / 1e6;
    opening.restart();
    if (!library->latest(n.id)) return 4;
    const double read = double(opening.nsecsElapsed()) / 1e6;
    bool drawn = false;
    FrameClock::frameLog = [&](double) { drawn = true; };
    const double openCpu = threadCpu();
    opening.restart();
    IssueServices services{library, scheduler, nullptr, {}, nullptr, {}};
    std::unique_ptr<IssueView> view(IssueView::open(services, n.id, [] {}));
    view->resize(1920, 1080);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get())) return 2;
    while (!drawn && opening.elapsed() < 30000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double opened = double(opening.nsecsElapsed()) / 1e6;
    const double openedCpu = (threadCpu() - openCpu) * 1000;
    FrameClock::frameLog = nullptr;
    view->settle();
    QApplication::processEvents();

    NotebookModel& m = *view->model();
    auto* pane = static_cast<IssuePane*>(view->pane(0));
    SheetScrollView* scroll = pane->scroll();
    SheetView& sheet = scroll->sheet();
    sheet.relayout();
    const int last = int(m.nb->pages.size()) - 1;
    const SheetLayout* layout = sheet.layout();
    if (!layout || !layout->sliceOf(last)) return 3;
    // The last page's middle in view, from y 360 down.
    sheet.scrollTo(layout->sheetY(*layout->sliceOf(last), 360), false);
    QApplication::processEvents();

    if (writing) {
        // The tutor writes four paragraphs below where the learner writes, slowly enough to
        // go on for all of the stroke.
        const Uuid page = m.nb->pages[size_t(last)].id;
        m.scribe->speed.set(samples > 2000 ? 0.25 : 1);
        for (int i = 0; i < 4; ++i) {
            BlockItem b;
            b.json = R"({"t":"p","text":"While you write, the tutor writes too: the stage reveals its ink stroke by stroke below yours."})";
            b.y = 960 + 90 * i;
            b.seed = 900 + uint64_t(i);
            m.mutate(last, false, [&](std::vector<PageItem>& items) { items.emplace_back(b); });
            m.scribe->enqueue(page, b.id, m.entry(PageItem(b)).ops, 0, false);
        }
        m.scribe->pump();
        // The stroke begins once the tutor's pen is well under way, so that its first tenth
        // and its last are drawn beside the same writing.
        QElapsedTimer under;
        under.start();
        while (under.elapsed() < 1500) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }

    // The stylus: rows of loops like running script, 14 points apart, from (80, 400).
    auto* stylus = new QPointingDevice(QStringLiteral("bench stylus"), 0x5b, QInputDevice::DeviceType::Stylus,
                                       QPointingDevice::PointerType::Pen,
                                       QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2,
                                       QString(), QPointingDeviceUniqueId::fromNumericId(0x5b00));
    QWindowSystemInterface::registerInputDevice(stylus);
    QWindow* window = view->windowHandle();
    QWidget* port = scroll->viewport();
    const SheetLayout::Slice slice = *sheet.layout()->sliceOf(last);
    const double lx = sheet.layout()->x, scale = sheet.layout()->scale;
    auto windowPoint = [&](Point page) {
        const QPointF inView(lx + scale * page.x, sheet.layout()->sheetY(slice, page.y) - scroll->scrollPosition());
        return inView + QPointF(port->mapTo(view.get(), QPoint(0, 0)));
    };
    QElapsedTimer clock;
    clock.start();
    auto ms = [&] { return double(clock.nsecsElapsed()) / 1e6; };
    // The window system hands Qt its events in the window's native pixels, which Qt scales
    // to the window's points (QT_SCALE_FACTOR included): so do the stylus's here.
    auto tablet = [&](Point page, Qt::MouseButtons buttons, double pressure) {
        const QPointF local = windowPoint(page);
        QWindowSystemInterface::handleTabletEvent(window, ulong(ms()), stylus, QHighDpi::toNativeLocalPosition(local, window),
                                                  QHighDpi::toNativeGlobalPosition(window->mapToGlobal(local), window),
                                                  buttons, pressure, 0, 0, 0, 0, 0);
    };
    std::vector<Point> path;
    for (int i = 0; i < samples; ++i) {
        const double t = i * 0.09;
        const double along = std::fmod(2.6 * t, 430.0);
        const int row = int(2.6 * t / 430.0);
        path.push_back({80 + along + 5 * std::cos(t * 2.1), 400 + 14 * row + 4 * std::sin(t * 2.1)});
    }

    Measured out;
    std::vector<double> sent(size_t(samples), 0);
    struct FrameAt {
        size_t sample;
        double cost;
    };
    std::vector<FrameAt> costs;
    size_t shown = 0, liveAtPaint = 0;
    double paintStart = 0;
    bool running = true;
    // A frame shows what the model held when its paint began (the paint draws what came
    // after the screen's tick too).
    struct PaintWatch : QObject {
        std::function<void()> paint;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) paint();
            return false;
        }
    } watch;
    watch.paint = [&] {
        liveAtPaint = std::max(liveAtPaint, m.live->samples.size());
        paintStart = ms();
    };
    port->installEventFilter(&watch);
    FrameClock::frameLog = [&](double ahead) {
        if (!running) return;
        const double end = ms();
        ++out.frames;
        for (; shown < liveAtPaint && shown < sent.size(); ++shown) out.latencies.push_back(end - sent[shown]);
        costs.push_back({shown, ahead + (end - paintStart)});
    };

    const int relayoutsBefore = sheet.relayouts();
    const double cpuStart = cpuNow();
    const double start = ms();
    size_t next = 0;
    // Woken once a sample, at its time, as a tablet's events wake the app: the bench's own
    // waking is not counted as the app's drawing.
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    pace.setSingleShot(true);
    QObject::connect(&pace, &QTimer::timeout, [&] {
        const double now = ms();
        while (next < path.size() && now - start >= double(next) * kSampleSeconds * 1000) {
            sent[next] = ms();
            tablet(path[next], Qt::LeftButton, 0.35 + 0.3 * std::fabs(std::sin(double(next) * 0.05)));
            ++next;
        }
        if (next < path.size()) pace.start(int(std::ceil(std::max(start + double(next) * kSampleSeconds * 1000 - ms(), 0.0))));
    });
    pace.start(0);
    // The main loop runs as the app's does (waiting for events) until every sample has shown,
    // or two seconds after the last when one never does.
    QEventLoop loop;
    QTimer check;
    check.setInterval(50);
    QObject::connect(&check, &QTimer::timeout, [&] {
        const bool late = !pace.isActive() && ms() - start > double(samples) * kSampleSeconds * 1000 + 2000;
        if ((!pace.isActive() && shown >= sent.size()) || late) loop.quit();
    });
    check.start();
    loop.exec();
    out.wall = (ms() - start) / 1000;
    out.cpu = cpuNow() - cpuStart;
    running = false;
    out.unshown = int(sent.size() - shown);
    tablet(path.back(), Qt::NoButton, 0);
    QApplication::processEvents();

    auto costOver = [&](size_t from, size_t to) {
        std::vector<double> c;
        for (const FrameAt& f : costs)
            if (f.sample > from && f.sample <= to) c.push_back(f.cost);
        return percentile(c, 0.5);
    };
    out.startCost = costOver(0, sent.size() / 10);
    out.endCost = costOver(sent.size() - sent.size() / 10, sent.size());
    std::vector<double> all;
    for (const FrameAt& f : costs) all.push_back(f.cost);
    out.cost50 = percentile(all, 0.5);
    out.cost99 = percentile(all, 0.99);
    // Stored: the items of the page beyond those it held (the lesson's, the learner's, the
    // tutor's new ones): 1 when the stroke drawn was kept.
    const int before = 2 + strokes + (writing ? 4 : 0);
    std::printf(
        "measured p50=%.3f p99=%.3f max=%.3f fps=%.2f cores=%.4f cost50=%.3f cost99=%.3f start=%.3f end=%.3f "
        "unshown=%d stored=%d relayouts=%d",
        percentile(out.latencies, 0.5), percentile(out.latencies, 0.99),
        out.latencies.empty() ? 0 : *std::max_element(out.latencies.begin(), out.latencies.end()),
        double(out.frames) / out.wall, out.cpu / out.wall, out.cost50, out.cost99, out.startCost, out.endCost,
        out.unshown, int(m.nb->pages[size_t(last)].items.size()) - before, sheet.relayouts() - relayoutsBefore);
    FrameClock::frameLog = nullptr;
    // Closing it as quitting does, the stroke saved.
    QElapsedTimer closing;
    closing.start();
    view->closeModels();
    view.reset();
    library->flush();
    std::printf(" load=%.1f read=%.1f open=%.1f open_cpu=%.1f close=%.1f\n", loaded, read, opened, openedCpu,
                double(closing.nsecsElapsed()) / 1e6);
    std::fflush(stdout);
    return 0;
}

// Runs this program again as the child of one case; its measurement line.
std::string runChild(int samples, int scale, bool writing, int strokes, std::string& error) {
    const bench::AppHome home("nolby-bench-pen-home");
    bench::homeForApp(home.path, true, scale);
    if (getenv("DISPLAY") || getenv("WAYLAND_DISPLAY")) setenv("QT_SCALE_FACTOR", std::to_string(scale).c_str(), 1);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    int out = -1;
    const pid_t pid = bench::spawnReading(self, {self, "--stroke", std::to_string(samples), writing ? "writing" : "idle", std::to_string(strokes)}, 1, out);
    if (pid < 0) {
        error = "the stroke's process could not be started";
        return {};
    }
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    close(out);
    int status = 0;
    waitpid(pid, &status, 0);
    const size_t at = text.find("measured ");
    if (at == std::string::npos) {
        error = "the stroke's process measured nothing (status " + std::to_string(status) + ")";
        return {};
    }
    return text.substr(at + 9, text.find('\n', at) - at - 9);
}

void DrawingAStroke(benchmark::State& state) {
    const int samples = int(state.range(0)), scale = int(state.range(1));
    const bool writing = state.range(2) != 0;
    const int strokes = int(state.range(3));
    for (auto _ : state) {
        std::string error;
        const std::string line = runChild(samples, scale, writing, strokes, error);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        std::istringstream in(line);
        std::string field;
        double wall = double(samples) * kSampleSeconds;
        while (in >> field) {
            const size_t eq = field.find('=');
            const std::string name = field.substr(0, eq);
            const double value = std::atof(field.c_str() + eq + 1);
            if (name == "p50" || name == "p99" || name == "max") state.counters[name + "_ms"] = value;
            else if (name == "start" || name == "end") state.counters["frame_" + name + "_ms"] = value;
            else if (name == "cost50" || name == "cost99") state.counters["frame_" + name.substr(4) + "_ms"] = value;
            else if (name == "load" || name == "read" || name == "open" || name == "open_cpu" || name == "close")
                state.counters[name + "_ms"] = value;
            else state.counters[name] = value;
        }
        state.SetIterationTime(wall);
    }
}
BENCHMARK(DrawingAStroke)
    ->ArgNames({"samples", "scale", "writing", "strokes"})
    ->ArgsProduct({{1000}, {1, 2}, {0, 1}, {0, 200, 2000}})
    ->Args({10000, 1, 0, 0})
    ->Args({10000, 1, 1, 0})
    ->Args({10000, 2, 0, 0})
    ->Args({10000, 2, 1, 0})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--stroke") == 0) {
        int qtArgc = 1;
        QApplication app(qtArgc, argv);
        return child(std::atoi(argv[2]), std::strcmp(argv[3], "writing") == 0, std::atoi(argv[4]));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
