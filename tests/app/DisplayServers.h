#pragma once
// Display servers for process tests, each a process of the test's own: a Wayland compositor
// with no X server anywhere (weston's headless backend, on a socket in a private runtime
// folder, which processes reach by its absolute path in WAYLAND_DISPLAY, so each may keep a
// runtime folder of its own), and an X server (Xvfb on a display it picks itself), with a
// client of it that overhears what applications tell the desktop through the root window.
// A test that cannot start one says why and is skipped.

#include "TempFolder.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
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
    Weston() {
        namespace fs = std::filesystem;
        fs::create_directories(runtime());
        fs::permissions(runtime(), fs::perms::owner_all);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime().string()));
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"}) env.remove(name);
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        const QString log = QString::fromStdString((folder_.path / "weston.log").string());
        if (!launch("weston", {"--backend=headless-backend.so", "--socket=" + QString::fromStdString(kSocket),
                               "--no-config", "--idle-time=0", "--log=" + log}))
            return;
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
    XServer() {
        // It writes the display it took to standard output once it accepts clients.
        if (!launch("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x800x24"})) return;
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
