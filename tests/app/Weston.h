#pragma once
// A Wayland compositor for process tests, with no X server anywhere: weston's headless
// backend on a socket of its own in a private runtime folder. Processes reach it by the
// socket's absolute path in WAYLAND_DISPLAY, so each may keep a runtime folder of its own.

#include "TempFolder.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace nolby::test {

class Weston {
public:
    Weston() {
        namespace fs = std::filesystem;
        const QString program = QStandardPaths::findExecutable("weston");
        if (program.isEmpty()) {
            why_ = "weston is not installed (scripts/setup installs it)";
            return;
        }
        fs::create_directories(runtime());
        fs::permissions(runtime(), fs::perms::owner_all);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime().string()));
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"}) env.remove(name);
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(program, {"--backend=headless-backend.so", "--socket=" + QString::fromStdString(kSocket),
                                 "--no-config", "--idle-time=0",
                                 "--log=" + QString::fromStdString((folder_.path / "weston.log").string())});
        if (!process_.waitForStarted(10000)) {
            why_ = "weston did not start: " + process_.errorString().toStdString();
            return;
        }
        // Up once its socket is there; a weston that cannot run ends instead.
        (void)QTest::qWaitFor([&] { return fs::exists(socket()) || process_.state() == QProcess::NotRunning; }, 20000);
        if (!fs::exists(socket())) {
            stop();
            why_ = "weston did not open its socket: " + log() + process_.readAll().toStdString();
        }
    }
    ~Weston() { stop(); }
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    bool running() const { return why_.empty() && process_.state() == QProcess::Running; }
    // Why it is not running.
    const std::string& why() const { return why_; }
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
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    TempFolder folder_;
    QProcess process_;
    std::string why_;
};

}  // namespace nolby::test
