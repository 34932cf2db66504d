// What the benches that start the real app share: where it is and the private home it runs in.
#pragma once

#include "TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace nolby::bench {

// The nolby built beside this bench, or the build NOLBY_APP names (another build measured the
// same way, side by side).
inline std::filesystem::path appBeside() {
    if (const char* other = std::getenv("NOLBY_APP"); other && *other) return other;
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "nolby";
}

// A private home for the app under the temporary folder, removed when this goes: its data,
// settings and a runtime folder only its owner may enter (as the desktop's rules ask).
struct AppHome : TempFolder {
    explicit AppHome(const std::string& prefix) : TempFolder(prefix) {
        std::filesystem::create_directories(path / "data");
        std::filesystem::create_directories(path / "runtime");
        std::filesystem::permissions(path / "runtime", std::filesystem::perms::owner_all);
    }
    // The app's data folder in this home (what it makes of XDG_DATA_HOME).
    std::filesystem::path appData() const { return path / "data" / "app.nolby.Nolby"; }
};

// The apps started from now on keep their data, settings and runtime files under `home`, and
// find no gateway (an address nothing answers at). They run offscreen, on a 1920 × 1080 screen
// (so the desk opens at its usual size, as on a learner's screen, not cut to the offscreen
// platform's own small one), or on the display the environment names when `keepDisplay` is
// set and there is one.
// `dpr`: the offscreen screen's device pixels per point.
inline void homeForApp(const std::filesystem::path& home, bool keepDisplay, int dpr = 1) {
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    if (!keepDisplay || (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY"))) {
        const std::filesystem::path screens = home / "screens.json";
        std::ofstream(screens) << R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
                               << R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": )" << dpr << "}]}";
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens.string()).c_str(), 1);
    }
    setenv("NOLBY_API", "http://127.0.0.1:9/", 1);
}

// The main thread's processor time a "-log-frames" frame line gives after its milliseconds
// ("frame 12.3 cpu 4.5"); 0 when the app logs none.
inline double frameCpuMs(const std::string& line) {
    const size_t at = line.find(" cpu ");
    return at == std::string::npos ? 0 : std::atof(line.c_str() + at + 5);
}

// Starts `program` with `args` (its own name first) in this process's environment, its
// standard output (`fd` 1) or error (2) into a pipe whose reading end goes to `readEnd`;
// the child's pid, or -1 when it could not be started.
inline pid_t spawnReading(const std::string& program, std::vector<std::string> args, int fd, int& readEnd) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int ends[2];
    if (pipe(ends) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], fd);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (spawned != 0) {
        close(ends[0]);
        return -1;
    }
    readEnd = ends[0];
    return pid;
}

// What waiting on a child's output found.
enum class Output { none, more, ended };

// Waits up to `ms` for output on `fd` and appends what came to `pending`.
inline Output readMore(int fd, int ms, std::string& pending) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return Output::none;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return Output::ended;
    pending.append(buffer, size_t(n));
    return Output::more;
}

}  // namespace nolby::bench
