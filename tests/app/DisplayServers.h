#pragma once
// Display servers for process tests, each a process of the test's own: a Wayland compositor
// with no X server anywhere (weston's headless backend, on a socket in a private runtime
// folder, which processes reach by its absolute path in WAYLAND_DISPLAY, so each may keep a
// runtime folder of its own), or one shown in a window of an X server (weston's X11 backend:
// the X server's pointer, driven through XTest, is the compositor's pointer, and its output,
// cursor and all, is the X server's pixels), and an X server (Xvfb on a display it picks
// itself), with a client of it that overhears what applications tell the desktop through the
// root window, and readers of its cursor (XFixes) and of its pixels. A test that cannot start
// one says why and is skipped.

#include "TempFolder.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nolby::test {

// A server process, ended with the object.
class DisplayServer {
public:
    DisplayServer() = default;
    ~DisplayServer() { stop(); }
    DisplayServer(const DisplayServer&) = delete;
    DisplayServer& operator=(const DisplayServer&) = delete;

    bool running() const { return why_.empty() && process_.state() == QProcess::Running; }
    // Why it is not running.
    const std::string& why() const { return why_; }

protected:
    // Starts `name` from PATH with `arguments`; false (and why_ said) when it cannot.
    bool launch(const char* name, const QStringList& arguments) {
        const QString program = QStandardPaths::findExecutable(name);
        if (program.isEmpty()) {
            why_ = std::string(name) + " is not installed (scripts/setup installs it)";
            return false;
        }
        process_.start(program, arguments);
        if (process_.waitForStarted(10000)) return true;
        why_ = std::string(name) + " did not start: " + process_.errorString().toStdString();
        return false;
    }
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    QProcess process_;
    std::string why_;
};

class Weston : public DisplayServer {
public:
    // In a window of an X server rather than headless: its output `width` by `height` (in the
    // compositor's own units, `scale` X pixels each) in the X server's top-left corner, each
    // client's window filling it.
    struct OnX {
        std::string display;
        int width = 1024, height = 768, scale = 1;
    };

    explicit Weston(std::optional<OnX> onX = std::nullopt) {
        namespace fs = std::filesystem;
        fs::create_directories(runtime());
        fs::permissions(runtime(), fs::perms::owner_all);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime().string()));
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"}) env.remove(name);
        if (onX) env.insert("DISPLAY", QString::fromStdString(onX->display));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        const QString log = QString::fromStdString((folder_.path / "weston.log").string());
        QStringList arguments = {"--socket=" + QString::fromStdString(kSocket), "--no-config", "--idle-time=0",
                                 "--log=" + log};
        if (onX)
            arguments << "--backend=x11-backend.so" << "--use-pixman" << "--shell=kiosk-shell.so"
                      << "--width=" + QString::number(onX->width) << "--height=" + QString::number(onX->height)
                      << "--scale=" + QString::number(onX->scale);
        else
            arguments << "--backend=headless-backend.so";
        if (!launch("weston", arguments)) return;
        // Up once its socket is there; a weston that cannot run ends instead.
        (void)QTest::qWaitFor([&] { return fs::exists(socket()) || process_.state() == QProcess::NotRunning; }, 20000);
        if (!fs::exists(socket())) {
            stop();
            why_ = "weston did not open its socket: " + this->log() + process_.readAll().toStdString();
        }
    }

    // Ended before its folder goes.
    ~Weston() { stop(); }

    std::filesystem::path socket() const { return runtime() / kSocket; }

    // The variables that put a Qt process on this compositor and nowhere else.
    std::vector<std::pair<QString, QString>> variables() const {
        return {{"QT_QPA_PLATFORM", "wayland"},
                {"WAYLAND_DISPLAY", QString::fromStdString(socket().string())},
                {"DISPLAY", ""},  // removed: no X server to fall back on
                {"WAYLAND_SOCKET", ""}};
    }

    // What weston has written of itself (its log file).
    std::string log() const {
        std::ifstream in(folder_.path / "weston.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    static constexpr const char* kSocket = "nolby-weston";
    std::filesystem::path runtime() const { return folder_.path / "runtime"; }

    TempFolder folder_;
};

class XServer : public DisplayServer {
public:
    explicit XServer(const char* screen = "1280x800x24") {
        // It writes the display it took to standard output once it accepts clients.
        if (!launch("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", screen})) return;
        (void)QTest::qWaitFor([&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; }, 20000);
        const QByteArray line = process_.readLine().trimmed();
        bool number = false;
        line.toInt(&number);
        if (!number) {
            stop();
            why_ = "Xvfb named no display: " + process_.readAllStandardError().toStdString();
            return;
        }
        display_ = ":" + line.toStdString();
    }

    const std::string& display() const { return display_; }

    // The variables that put a Qt process on this server and nowhere else, launched by no one.
    std::vector<std::pair<QString, QString>> variables() const {
        std::vector<std::pair<QString, QString>> out = {{"QT_QPA_PLATFORM", "xcb"},
                                                        {"DISPLAY", QString::fromStdString(display_)},
                                                        {"WAYLAND_DISPLAY", ""},
                                                        {"DESKTOP_STARTUP_ID", ""},
                                                        {"XDG_ACTIVATION_TOKEN", ""}};
        // Qt's keyboard set-up (xkbcommon-x11) copies each X atom name with strndup and its
        // exact length, as names come without a closing NUL; AddressSanitizer's strict string
        // checks (scripts/sanitize) read one byte past it there. Only that check is let go.
        if (const QString asan = qEnvironmentVariable("ASAN_OPTIONS"); !asan.isEmpty())
            out.push_back({"ASAN_OPTIONS", asan + ":intercept_strndup=0"});
        return out;
    }

private:
    std::string display_;
};

// The cursor an X server shows now, as XFixes gives it: its pixels (ARGB, premultiplied),
// its hot spot within them, and where the pointer is on the screen.
struct XCursor {
    int x = 0, y = 0, width = 0, height = 0, hotX = 0, hotY = 0;
    std::vector<uint32_t> argb;
    uint32_t at(int px, int py) const { return argb[size_t(py) * size_t(width) + size_t(px)]; }
};

inline std::optional<XCursor> xCursor(const std::string& display) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    std::optional<XCursor> out;
    if (!xcb_connection_has_error(c)) {
        std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
        if (xcb_xfixes_get_cursor_image_reply_t* r =
                xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr)) {
            const uint32_t* px = xcb_xfixes_get_cursor_image_cursor_image(r);
            out = XCursor{r->x, r->y, r->width, r->height, r->xhot, r->yhot,
                          std::vector<uint32_t>(px, px + xcb_xfixes_get_cursor_image_cursor_image_length(r))};
            std::free(r);
        }
    }
    xcb_disconnect(c);
    return out;
}

// A rectangle of an X server's screen as it shows now (0xRRGGBB a pixel), read from its root
// window, which on Xvfb holds no cursor; cut to the screen.
struct XShot {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<uint32_t> rgb;
    uint32_t at(int sx, int sy) const { return rgb[size_t(sy - y) * size_t(width) + size_t(sx - x)]; }
};

inline std::optional<XShot> xShot(const std::string& display, int x, int y, int width, int height) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    std::optional<XShot> out;
    if (!xcb_connection_has_error(c)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        // Only what lies on the screen can be read.
        width = std::min(x + width, int(screen->width_in_pixels)) - std::max(x, 0);
        height = std::min(y + height, int(screen->height_in_pixels)) - std::max(y, 0);
        x = std::max(x, 0), y = std::max(y, 0);
        xcb_get_image_reply_t* r = xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(x), int16_t(y), uint16_t(width),
                          uint16_t(height), ~0u),
            nullptr);
        // Xvfb's 24-bit screens keep a pixel in 32 bits.
        if (r && xcb_get_image_data_length(r) == width * height * 4) {
            const auto* px = reinterpret_cast<const uint32_t*>(xcb_get_image_data(r));
            out = XShot{x, y, width, height, std::vector<uint32_t>(px, px + size_t(width) * size_t(height))};
            for (uint32_t& p : out->rgb) p &= 0xFFFFFF;
        }
        std::free(r);
    }
    xcb_disconnect(c);
    return out;
}

// Runs xdotool on the X server's display, driving the app as a learner's keys and mouse do;
// its standard output, none when it failed.
inline std::optional<std::string> xdotool(const std::string& display, const QStringList& arguments) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(display));
    p.setProcessEnvironment(env);
    p.start(QStandardPaths::findExecutable("xdotool"), arguments);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
    return p.readAllStandardOutput().toStdString();
}

// A window's place on the screen, in X pixels.
struct XWindowShown {
    QString id;
    int x = 0, y = 0, width = 0, height = 0;
};

// The window whose name is `name` once it shows, made the active one.
inline std::optional<XWindowShown> windowNamed(const std::string& display, const std::string& name) {
    const std::optional<std::string> found =
        xdotool(display, {"search", "--sync", "--onlyvisible", "--name", QString::fromStdString("^" + name + "$")});
    if (!found || found->empty()) return std::nullopt;
    XWindowShown w;
    w.id = QString::fromStdString(found->substr(0, found->find('\n')));
    if (!xdotool(display, {"windowactivate", "--sync", w.id}) && !xdotool(display, {"windowfocus", "--sync", w.id}))
        return std::nullopt;
    std::map<std::string, int> g;
    const std::optional<std::string> shell = xdotool(display, {"getwindowgeometry", "--shell", w.id});
    if (!shell) return std::nullopt;
    for (const QString& line : QString::fromStdString(*shell).split('\n', Qt::SkipEmptyParts))
        g[line.section('=', 0, 0).toStdString()] = line.section('=', 1).toInt();
    w.x = g["X"], w.y = g["Y"], w.width = g["WIDTH"], w.height = g["HEIGHT"];
    return w;
}

// A window property's 32-bit values; none when it has none.
inline std::vector<uint32_t> xProperty(xcb_connection_t* c, xcb_window_t window, const std::string& name) {
    const auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str());
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(xcb_intern_atom_reply(c, cookie, nullptr),
                                                                       &std::free);
    if (!atom) return {};
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr),
        &std::free);
    if (!reply || reply->format != 32) return {};
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<uint32_t>(v, v + xcb_get_property_value_length(reply.get()) / 4);
}

// A window manager on an X display (openbox, with its own settings): windows get a frame with
// a title bar around them, placed and focused as on a desktop. Running once it has said so
// on the root window.
class Openbox : public DisplayServer {
public:
    explicit Openbox(const std::string& display) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(display));
        env.insert("HOME", QString::fromStdString(home_.path.string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home_.path / "config").string()));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        if (!launch("openbox", {"--sm-disable"})) return;
        xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
        const auto managed = [&] {
            if (xcb_connection_has_error(c)) return false;
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            return xProperty(c, root, "_NET_SUPPORTING_WM_CHECK").size() == 1;
        };
        (void)QTest::qWaitFor([&] { return managed() || process_.state() == QProcess::NotRunning; }, 20000);
        if (!managed()) {
            stop();
            why_ = "openbox did not take the display: " + process_.readAll().toStdString();
        }
        xcb_disconnect(c);
    }

private:
    TempFolder home_;
};

// The top-level windows of an X display as the user sees them: each with its frame.
class XWindows {
public:
    struct Framed {
        uint32_t window = 0;
        int x = 0, y = 0, width = 0, height = 0;  // what the window shows, on the screen
        int left = 0, right = 0, top = 0, bottom = 0;  // its frame (_NET_FRAME_EXTENTS)
        int minWidth = 0, minHeight = 0;               // the least size it asks for
        int frameLeft() const { return x - left; }
        int frameTop() const { return y - top; }
        int frameRight() const { return x + width + right; }
        int frameBottom() const { return y + height + bottom; }
    };

    explicit XWindows(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {}
    ~XWindows() { xcb_disconnect(c_); }
    XWindows(const XWindows&) = delete;
    XWindows& operator=(const XWindows&) = delete;

    // The managed window of a process (by its _NET_WM_PID) that is mapped, with its frame.
    std::optional<Framed> of(int64_t pid) {
        if (xcb_connection_has_error(c_)) return std::nullopt;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        for (uint32_t w : xProperty(c_, root, "_NET_CLIENT_LIST")) {
            const std::vector<uint32_t> owner = xProperty(c_, w, "_NET_WM_PID");
            if (owner.size() != 1 || owner[0] != uint32_t(pid)) continue;
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
                xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr), &std::free);
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
            std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
                xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr), &std::free);
            std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> at(
                xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, root, 0, 0), nullptr), &std::free);
            if (!geometry || !at) continue;
            Framed f;
            f.window = w;
            f.x = at->dst_x;
            f.y = at->dst_y;
            f.width = geometry->width;
            f.height = geometry->height;
            if (const auto e = xProperty(c_, w, "_NET_FRAME_EXTENTS"); e.size() == 4) {
                f.left = int(e[0]), f.right = int(e[1]), f.top = int(e[2]), f.bottom = int(e[3]);
            }
            // WM_NORMAL_HINTS: flags, then x, y, width, height, then the least width and height.
            if (const auto hints = xProperty(c_, w, "WM_NORMAL_HINTS"); hints.size() >= 7 && (hints[0] & 16)) {
                f.minWidth = int(hints[5]), f.minHeight = int(hints[6]);
            }
            return f;
        }
        return std::nullopt;
    }

private:
    xcb_connection_t* c_;
};

// Listens on the root window of an X display as a desktop shell and window manager would.
class RootListener {
public:
    struct Activation {
        uint32_t window = 0, source = 0, time = 0;
    };

    explicit RootListener(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
        if (!connected()) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        begin_ = atom("_NET_STARTUP_INFO_BEGIN");
        more_ = atom("_NET_STARTUP_INFO");
        activeWindow_ = atom("_NET_ACTIVE_WINDOW");
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
    }
    ~RootListener() { xcb_disconnect(connection_); }
    RootListener(const RootListener&) = delete;
    RootListener& operator=(const RootListener&) = delete;

    bool connected() const { return xcb_connection_has_error(connection_) == 0; }

    // Reads what has come: startup messages once whole, and requests to activate a window.
    void read() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE)
                take(*reinterpret_cast<const xcb_client_message_event_t*>(event));
            std::free(event);
        }
    }
    const std::vector<std::string>& startupMessages() const { return messages_; }
    const std::vector<Activation>& activations() const { return activations_; }

private:
    xcb_atom_t atom(const std::string& name) {
        const auto cookie = xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.c_str());
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection_, cookie, nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    void take(const xcb_client_message_event_t& event) {
        if (event.type == activeWindow_ && event.format == 32) {
            activations_.push_back({event.window, event.data.data32[0], event.data.data32[1]});
            return;
        }
        if ((event.type != begin_ && event.type != more_) || event.format != 8) return;
        // The pieces of one message come from one window; the first begins it, a NUL ends it.
        std::string& partial = partial_[event.window];
        if (event.type == begin_) partial.clear();
        for (char c : event.data.data8) {
            if (c == '\0') {
                messages_.push_back(partial);
                partial_.erase(event.window);
                return;
            }
            partial.push_back(c);
        }
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_atom_t begin_ = 0, more_ = 0, activeWindow_ = 0;
    std::map<xcb_window_t, std::string> partial_;
    std::vector<std::string> messages_;
    std::vector<Activation> activations_;
};

}  // namespace nolby::test
