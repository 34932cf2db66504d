// Where the desk and issue windows open on the screens learners have (a 1366 × 768 laptop,
// 1600 × 900 at 1.25, 1080p at 2×, a large monitor) and where a later start puts them: as
// they were left while a connected screen still holds them, brought back onto one when not.
// A process's screens are fixed, so each start is the window probe (build/bin/window_probe)
// on the offscreen platform with a screen file of the test's; settings that do not read as a
// place are tried in this process, on its own screen.

#include "AppTestSupport.h"
#include "app/DeskWindow.h"
#include "app/IssueWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// Rectangles in failure messages as "x,y width×height".
[[maybe_unused]] void PrintTo(const QRect& r, std::ostream* out) {
    *out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

using namespace nolby;

namespace {

namespace fs = std::filesystem;

struct Screen {
    const char* name;
    QRect geometry;  // in the screen's own pixels
};

// A window as the probe saw it after a step.
struct Seen {
    std::string kind;
    QRect frame;
    QSize minimum;
    bool operator==(const Seen&) const = default;
};

[[maybe_unused]] std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << s.kind << " at " << s.frame.x() << "," << s.frame.y() << " " << s.frame.width() << "x"
               << s.frame.height() << " (least " << s.minimum.width() << "x" << s.minimum.height() << ")";
}

struct Probe {
    test::TempFolder home;  // the data and settings folder, kept from one start to the next
    test::TempFolder run;   // screen files and the runtime folder

    // One start of the probe on `screens` (the first primary) at Qt's `scale`: the window
    // after each window step.
    // `framed`: the platform draws a frame 2 pixels wide around each window, as a window
    // manager does (the size it reports is what the window shows, the frame lies outside).
    std::vector<Seen> start(const std::vector<Screen>& screens, double scale, const QStringList& steps,
                            bool framed = false) {
        QJsonArray list;
        for (const Screen& s : screens)
            list.append(QJsonObject{{"name", s.name},
                                    {"x", s.geometry.x()},
                                    {"y", s.geometry.y()},
                                    {"width", s.geometry.width()},
                                    {"height", s.geometry.height()},
                                    {"logicalDpi", 96},
                                    {"logicalBaseDpi", 96},
                                    {"dpr", 1}});
        // No frame margins: a window's position and its frame's are the same point.
        const QJsonObject config{{"windowFrameMargins", framed}, {"screens", list}};
        const fs::path file = run.path / ("screens-" + std::to_string(++starts) + ".json");
        std::ofstream(file) << QJsonDocument(config).toJson().toStdString();
        fs::create_directories(run.path / "runtime");
        fs::permissions(run.path / "runtime", fs::perms::owner_all);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", QString::fromStdString("offscreen:configfile=" + file.string()));
        if (scale != 1) env.insert("QT_SCALE_FACTOR", QString::number(scale));
        else env.remove("QT_SCALE_FACTOR");
        env.remove("QT_SCREEN_SCALE_FACTORS");
        env.remove("QT_ENABLE_HIGHDPI_SCALING");
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((run.path / "runtime").string()));
        // Nothing of the user's settings or data is read or written.
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home.path / "config").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((home.path / "data").string()));
        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(QCoreApplication::applicationDirPath() + "/window_probe",
                    QStringList{QString::fromStdString(home.path.string())} + steps);
        EXPECT_TRUE(probe.waitForFinished(60000));
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), 0);
        std::vector<Seen> seen;
        std::istringstream lines(probe.readAllStandardOutput().toStdString());
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            Seen s;
            int x, y, w, h, mw, mh;
            if (words >> s.kind >> x >> y >> w >> h >> mw >> mh) {
                s.frame = QRect(x, y, w, h);
                s.minimum = QSize(mw, mh);
                seen.push_back(s);
            }
        }
        return seen;
    }
    int starts = 0;
};

}  // namespace

// The first start on each screen, the desk then an issue window: the default sizes where the
// screen holds them, else each side cut to the screen's, centred on it; never allowed smaller
// than 760 × 600, nor than the screen. At 2× on 1080p the screen is 960 × 540 points, below
// that least size: the windows take the screen. Framed (2 pixels a side here, as a window
// manager frames them), a window fits the screen frame and all: its first size and its least
// size leave room for the frame.
TEST(WindowPlace, WindowsOpenWithinTheScreen) {
    struct Case {
        const char* screen;
        QRect geometry;
        double scale;
        bool framed;
        std::vector<Seen> seen;
    };
    const Case cases[] = {
        {"a 1366 x 768 laptop", {0, 0, 1366, 768}, 1, false,
         {{"desk", {43, 0, 1280, 768}, {760, 600}}, {"issue", {83, 0, 1200, 768}, {760, 600}}}},
        {"1600 x 900 at 1.25", {0, 0, 1600, 900}, 1.25, false,
         {{"desk", {0, 0, 1280, 720}, {760, 600}}, {"issue", {40, 0, 1200, 720}, {760, 600}}}},
        {"1920 x 1080 at 2", {0, 0, 1920, 1080}, 2, false,
         {{"desk", {0, 0, 960, 540}, {760, 540}}, {"issue", {0, 0, 960, 540}, {760, 540}}}},
        {"a 2560 x 1440 monitor", {0, 0, 2560, 1440}, 1, false,
         {{"desk", {640, 290, 1280, 860}, {760, 600}}, {"issue", {680, 300, 1200, 840}, {760, 600}}}},
        {"a 1366 x 768 laptop, framed", {0, 0, 1366, 768}, 1, true,
         {{"desk", {43, 0, 1280, 764}, {760, 600}}, {"issue", {81, 0, 1200, 764}, {760, 600}}}},
        {"1920 x 1080 at 2, framed", {0, 0, 1920, 1080}, 2, true,
         {{"desk", {0, 0, 958, 538}, {760, 538}}, {"issue", {0, 0, 958, 538}, {760, 538}}}},
        {"a 2560 x 1440 monitor, framed", {0, 0, 2560, 1440}, 1, true,
         {{"desk", {640, 290, 1280, 860}, {760, 600}}, {"issue", {678, 298, 1200, 840}, {760, 600}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        Probe probe;
        const std::vector<Seen> seen = probe.start({{"only", c.geometry}}, c.scale, {"desk", "issue"}, c.framed);
        EXPECT_EQ(seen, c.seen);
        const QSize screen = (QSizeF(c.geometry.size()) / c.scale).toSize();
        const int across = c.framed ? static_cast<int>(4 / c.scale) : 0;  // the frame, both sides
        for (const Seen& s : seen) {
            EXPECT_TRUE(QRect(QPoint(0, 0), screen).contains(s.frame.adjusted(0, 0, across, across))) << s;
            EXPECT_LE(s.minimum.height() + across, screen.height()) << s;
        }
    }
}

// The next start knows the frame from the one before: its first window opens fitted at once.
TEST(WindowPlace, ALaterStartKnowsTheFrame) {
    Probe probe;
    probe.start({{"laptop", {0, 0, 1366, 768}}}, 1, {"desk", "close"}, true);
    EXPECT_EQ(probe.start({{"laptop", {0, 0, 1366, 768}}}, 1, {"issue"}, true),
              (std::vector<Seen>{{"issue", {81, 0, 1200, 764}, {760, 600}}}));
}

// A notebook opened in a window of its own comes up on the screen of the desk it was opened
// from. Where the learner left each kind of window is where the next one opens in a later
// start (the desk kept as the app quit, the issue window as it was closed), and a second
// issue window steps aside from the first. With the right-hand monitor unplugged, the desk left
// on it is brought back onto the screen that remains; the issue window, still on it, stays.
TEST(WindowPlace, ALaterStartOpensWhereTheLastWindowWas) {
    const Screen laptop{"laptop", {0, 0, 1920, 1080}}, monitor{"monitor", {1920, 0, 1280, 1024}};
    Probe probe;
    EXPECT_EQ(probe.start({laptop, monitor}, 1,
                          {"desk", "set", "2000", "100", "1100", "800", "issue", "set", "300", "200", "900", "700",
                           "close", "quit"}),
              (std::vector<Seen>{{"desk", {320, 110, 1280, 860}, {760, 600}},
                                 {"desk", {2000, 100, 1100, 800}, {760, 600}},
                                 {"issue", {1960, 92, 1200, 840}, {760, 600}},
                                 {"issue", {300, 200, 900, 700}, {760, 600}}}));

    EXPECT_EQ(probe.start({laptop, monitor}, 1, {"desk", "issue", "issue"}),
              (std::vector<Seen>{{"desk", {2000, 100, 1100, 800}, {760, 600}},
                                 {"issue", {300, 200, 900, 700}, {760, 600}},
                                 {"issue", {332, 232, 900, 700}, {760, 600}}}));

    EXPECT_EQ(probe.start({laptop}, 1, {"desk", "issue"}),
              (std::vector<Seen>{{"desk", {820, 100, 1100, 800}, {760, 600}},
                                 {"issue", {300, 200, 900, 700}, {760, 600}}}));
}

// Moved onto a screen smaller than the least size (960 × 540 here), a window may be made as
// small as that screen; moved back, it may not get below 760 × 600 again.
TEST(WindowPlace, TheLeastSizeFollowsTheScreenTheWindowIsOn) {
    const Screen laptop{"laptop", {0, 0, 1920, 1080}}, small{"small", {1920, 0, 960, 540}};
    Probe probe;
    EXPECT_EQ(probe.start({laptop, small}, 1,
                          {"desk", "set", "1950", "0", "900", "600", "set", "1950", "0", "900", "540", "set", "100",
                           "100", "900", "600", "set", "100", "100", "900", "540"}),
              (std::vector<Seen>{{"desk", {320, 110, 1280, 860}, {760, 600}},
                                 {"desk", {1950, 0, 900, 600}, {760, 540}},
                                 {"desk", {1950, 0, 900, 540}, {760, 540}},
                                 {"desk", {100, 100, 900, 600}, {760, 600}},
                                 {"desk", {100, 100, 900, 600}, {760, 600}}}));
}

// A window remembered partly off the screens (a monitor's resolution lowered since) comes
// back whole on the screen that shows most of it, cut to that screen's size where it is
// larger; one remembered wholly off every screen comes back onto the screen it opens on.
TEST(WindowPlace, AFramePartlyOrWhollyOffTheScreensIsBroughtBack) {
    const Screen screen{"only", {0, 0, 1366, 768}};
    struct Case {
        const char* what;
        const char* remembered;
        QRect opened;
    };
    const Case cases[] = {
        {"past the right edge", "1000 100 900 600", {466, 100, 900, 600}},
        {"above and left of it", "-300 -200 900 700", {0, 0, 900, 700}},
        {"larger than the screen", "100 50 1800 1000", {0, 0, 1366, 768}},
        {"on a monitor gone since", "3000 400 1000 700", {366, 68, 1000, 700}},
        {"smaller than the least size", "10 10 300 200", {10, 10, 760, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Probe probe;
        fs::create_directories(probe.home.path);
        Defaults(probe.home.path / "defaults.json").set("desk-window-frame", std::string(c.remembered));
        EXPECT_EQ(probe.start({screen}, 1, {"desk"}), (std::vector<Seen>{{"desk", c.opened, {760, 600}}}));
    }
}

// Settings that do not read as a place (damaged, hand-edited, from another program) are
// passed over: the window opens as on a first start.
TEST(WindowPlace, SettingsThatAreNoPlaceArePassedOver) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size = QSize(1280, 860).boundedTo(available.size());
    const QRect fresh(available.topLeft() + QPoint((available.width() - size.width()) / 2,
                                                   (available.height() - size.height()) / 2),
                      size);
    for (const char* text : {"", "10 20 800", "10 20 800 600 5", "a b c d", "10 20 0 600", "10 20 800 -600",
                             "10,20,800,600", "10 20 800 600 ", " 10 20 800 600", "10 20 8e2 600",
                             "99999999999 20 800 600", "10 20 2000000000 600"}) {
        SCOPED_TRACE(text);
        test::TestApp app;
        app.context->defaults->set("desk-window-frame", std::string(text));
        DeskWindow desk(app.context, [](const Uuid&) {});
        EXPECT_EQ(QRect(desk.pos(), desk.size()), fresh);
    }
}
