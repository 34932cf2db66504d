// build/bin/nolby ended by the signals a desktop sends: at any moment of a start it ends as
// its Quit command does, with status 0 and the notes on the disk, never waiting on a dialog;
// a second signal leaves notes due to the quit under way.

#include "DisplayServers.h"
#include "NolbyProcess.h"
#include "platform/AtomicFile.h"
#include "platform/FolderLock.h"

#include <QTest>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <poll.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace nolby;

namespace {

namespace fs = std::filesystem;
using test::Nolby;

// A notebook of about `megabytes` MB of notes, so reading it takes a while (none: one note).
Notebook tides(size_t megabytes) {
    Notebook n;
    n.title = "Tides";
    n.issue = 1;
    n.pages.clear();
    std::string text;
    while (text.size() < 1000) text += "the tide comes in twice a day ";
    do {
        Page page;
        for (int i = 0; i < 20; ++i) {
            TextItem note;
            note.text = text;
            note.y = 100 + 60 * i;
            page.items.push_back(PageItem(note));
            if (!megabytes) break;
        }
        n.pages.push_back(std::move(page));
    } while (n.pages.size() * 20 * text.size() < (megabytes << 20));
    return n;
}

// A line of /proc/PID/status ("ShdPnd", "voluntary_ctxt_switches"), its value; "" when none.
std::string statusField(const std::string& file, const std::string& name) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(name + ":")) return line.substr(name.size() + 1);
    return "";
}

// Whether a signal's bit is set in a mask of a status file ("ShdPnd", "SigPnd", "SigBlk").
bool inMask(const std::string& file, const char* mask, int which) {
    const std::string bits = statusField(file, mask);
    return !bits.empty() && (std::stoull(bits, nullptr, 16) >> (which - 1)) & 1;
}

std::string taskStatus(pid_t pid, pid_t thread) {
    return "/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread) + "/status";
}

// Whether an ending signal sent to the process waits, not yet taken by any of its threads.
bool waiting(pid_t pid, int which) { return inMask("/proc/" + std::to_string(pid) + "/status", "ShdPnd", which); }

bool sendTo(pid_t pid, pid_t thread, int which) { return ::syscall(SYS_tgkill, pid, thread, which) == 0; }

// Sends the signal to a thread of the process other than its main one, one that does not hold
// it back; false when there is none.
bool sendToAnother(pid_t pid, int which) {
    for (const std::string& name : Files::names("/proc/" + std::to_string(pid) + "/task")) {
        const auto thread = static_cast<pid_t>(std::stol(name));
        if (thread != pid && !inMask(taskStatus(pid, thread), "SigBlk", which) && sendTo(pid, thread, which))
            return true;
    }
    return false;
}

// Sends the two signals, the second once the process has taken the first (two of one kind
// sent together would be one). Apart: the first to the main thread and the second to
// another, so that the handler runs on two threads.
void sendTwo(pid_t pid, int first, int second, bool stopped, bool apart = false) {
    if (apart) sendTo(pid, pid, first);
    else ::kill(pid, first);
    if (stopped) ::kill(pid, SIGCONT);
    while (apart ? inMask(taskStatus(pid, pid), "SigPnd", first) : waiting(pid, first)) std::this_thread::yield();
    if (!apart) ::kill(pid, second);
    else ASSERT_TRUE(sendToAnother(pid, second)) << "no thread but the main one takes the signal";
}

// Whether the main thread has spun, never once waiting, for `seconds` of its own time (the
// "-stall" hook holds it so after the note is written, and the note's save waits meanwhile).
// Counted in processor time, so a loaded machine only makes it take longer.
struct Spin {
    std::string task;
    std::string waits;
    long from = -1;
    explicit Spin(pid_t pid) : task("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid)) {}
    bool spun(double seconds) {
        const std::string stat = test::readWhole(task + "/stat");
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
        const long ticks = f.size() > 12 ? std::stol(f[11]) + std::stol(f[12]) : 0;
        const std::string now = statusField(task + "/status", "voluntary_ctxt_switches");
        if (now != waits || from < 0) {
            waits = now;
            from = ticks;
        }
        return ticks - from >= long(seconds * double(sysconf(_SC_CLK_TCK)));
    }
};

// Files created in a folder, as they come.
struct Created {
    int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    explicit Created(const fs::path& folder) { ::inotify_add_watch(fd, folder.c_str(), IN_CREATE); }
    ~Created() { ::close(fd); }
    // Waits (up to six minutes: a sanitizer build on a loaded machine reads a large notebook
    // slowly) for a file whose name `wanted` takes.
    bool next(const std::function<bool(const std::string&)>& wanted) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(6);
        alignas(inotify_event) char buffer[4096];
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len && wanted(event->name)) return true;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    }
};

// Stops the process and waits until it stands still.
void stop(pid_t pid) {
    ::kill(pid, SIGSTOP);
    while (test::statOf(pid).at(0) != "T") std::this_thread::yield();
}

size_t temporariesIn(const fs::path& folder) {
    size_t n = 0;
    for (const std::string& name : Files::names(folder)) n += AtomicFile::isTemporary(name);
    return n;
}

}  // namespace

TEST(EndingSignals, AtAnyMomentOfAStartTheAppEndsAsItsQuitDoes) {
    struct Moment {
        const char* name;
        size_t megabytes;  // the notebook's size
        std::function<bool(Nolby&)> reached;
        bool noteSaved;  // the note asked for was written by then, so it must be on the disk
    };
    const std::vector<Moment> moments = {
        // It holds the folder and reads a large notebook: nothing is on the screen yet.
        {"while it reads the notebooks", 24,
         [](Nolby& nolby) { return FolderLock::take(nolby.data())->state() == FolderLock::State::busy; }, false},
        // It runs, the note written in the notebook opened.
        {"once it runs, the note written", 0, [](Nolby& nolby) { return nolby.holdsNote("a note at the end"); },
         true},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.name);
        const Notebook n = tides(m.megabytes);
        const std::string bytes = NotebookFile::encode(n);
        Nolby nolby;
        fs::create_directories(nolby.data() / "Notebooks");
        ASSERT_TRUE(AtomicFile::write(nolby.data() / "Notebooks" / NotebookFile::fileName(n.id), bytes));
        nolby.start({"-open", QString::fromStdString(n.id.string()), "-write", "a note at the end"});
        ASSERT_TRUE(test::eventually([&] { return m.reached(nolby); }));
        test::sendSignal(nolby.process, SIGTERM);
        ASSERT_TRUE(nolby.process.waitForFinished(60000));
        EXPECT_EQ(nolby.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(nolby.process.exitCode(), 0);
        ASSERT_EQ(nolby.onDisk().size(), 1u);  // whole, and read back
        if (m.noteSaved) {
            EXPECT_TRUE(nolby.holdsNote("a note at the end"));
        }
    }
}

// Another program makes the open notebook's file read-only: the note typed then is kept at
// once in a notebook of its own, and the session's ending signal (a logout) ends the app in
// time, with a display too, never waiting on a dialog; the note is on the disk.
TEST(EndingSignals, TheSessionsQuitNeverWaitsOnADialogAndTheNoteIsKept) {
    test::XServer x;
    if (!x.running()) GTEST_SKIP() << x.why();
    Nolby nolby;
    nolby.variables = x.variables();
    const Notebook n = tides(0);
    const fs::path file = nolby.store(n);
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    auto app = nolby.launch({"-open", QString::fromStdString(n.id.string()), "-write", "a note"});
    ASSERT_TRUE(app->waitForStarted(10000));
    ASSERT_TRUE(test::eventually([&] { return nolby.holdsNote("a note"); }));
    test::sendSignal(*app, SIGTERM);
    ASSERT_TRUE(app->waitForFinished(15000)) << app->readAllStandardError().toStdString();
    const std::string err = app->readAllStandardError().toStdString();
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->exitCode(), 0) << err;
    EXPECT_EQ(err.find("asking whether to try again"), std::string::npos) << err;
    std::multiset<std::string> titles;
    for (const Notebook& saved : nolby.onDisk()) titles.insert(saved.title);
    EXPECT_EQ(titles, (std::multiset<std::string>{"Tides", "Tides (copy)"}));
    EXPECT_EQ(Files::read(file), NotebookFile::encode(n));  // the read-only file as it was
}

// The "Notebooks" folder takes no file (a read-only mount of it) while the data folder does:
// the session's ending signal, with a note's save due, ends the app in time with status 0,
// the note kept in a file of its own in the data folder and said where; the next start takes
// it in as a notebook of its own.
TEST(EndingSignals, TheSessionsQuitKeepsTheNoteWhereTheDataFolderTakesAFile) {
    Nolby nolby;
    const Notebook n = tides(0);
    const std::string notebooks = nolby.store(n).parent_path().string();
    QProcess app;
    app.setProcessEnvironment(nolby.environment());
    // The app alone sees the folder read-only: in a mount namespace of its own.
    app.setChildProcessModifier([notebooks] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(notebooks.c_str(), notebooks.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, notebooks.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            ::_exit(77);
    });
    app.start(QCoreApplication::applicationDirPath() + "/nolby",
              {"-open", QString::fromStdString(n.id.string()), "-write", "a note", "-stall", "8000", "-log-frames"});
    ASSERT_TRUE(app.waitForStarted(10000));
    const pid_t pid = static_cast<pid_t>(app.processId());
    // Its sheet drew its first frames, so its note is written next, and the hold follows: the
    // note's save is due.
    std::string err;
    const bool drawn = test::eventually([&] {
        err += app.readAllStandardError().toStdString();
        return err.find("frame ") != std::string::npos || app.state() == QProcess::NotRunning;
    }, 180000);
    if (app.state() == QProcess::NotRunning && app.exitCode() == 77) GTEST_SKIP() << "no mount namespace of its own here";
    ASSERT_TRUE(drawn) << err;
    Spin spin(pid);
    ASSERT_TRUE(test::eventually([&] { return spin.spun(0.3); }, 180000));

    ::kill(pid, SIGTERM);
    ASSERT_TRUE(app.waitForFinished(120000));
    err += app.readAllStandardError().toStdString();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << err;
    const fs::path unsaved = nolby.data() / "Unsaved";
    const std::vector<std::string> kept = Files::names(unsaved);
    ASSERT_EQ(kept.size(), 1u) << err;
    EXPECT_NE(err.find("nolby: couldn't save \u201CTides\u201D: the disk is read-only; its writing is kept in " +
                       (unsaved / kept[0]).string() + ", taken in as a notebook of its own at the next start\n"),
              std::string::npos)
        << err;
    EXPECT_FALSE(nolby.holdsNote("a note"));

    ASSERT_EQ(nolby.run({"-quit-after-shelf"}).code, 0);
    std::multiset<std::string> titles;
    for (const Notebook& saved : nolby.onDisk()) titles.insert(saved.title);
    EXPECT_EQ(titles, (std::multiset<std::string>{"Tides", "Tides (copy)"}));
    EXPECT_TRUE(nolby.holdsNote("a note"));
    EXPECT_TRUE(Files::names(unsaved).empty());
}

// Two ending signals at once (a logout closing the terminal it ran from: TERM and HUP; Ctrl+C
// twice) while a note's save is due, or while a large notebook's save is being written: the
// second leaves the quit the first began to write it. Status 0, and the note on the disk.
// Also when the two are taken on two threads (the second by a worker of the app, or of a
// library it uses): two are still two.
TEST(EndingSignals, TwoAtOnceLeaveNoNoteThatWasDueOrBeingWritten) {
    struct Pair {
        const char* name;
        int first, second;
        bool apart = false;
    };
    const std::vector<Pair> pairs = {{"TERM, HUP", SIGTERM, SIGHUP},
                                     {"TERM, INT", SIGTERM, SIGINT},
                                     {"INT, INT", SIGINT, SIGINT},
                                     {"TERM, HUP on two threads", SIGTERM, SIGHUP, true}};
    for (const bool writing : {false, true}) {
        for (const Pair& pair : pairs) {
            SCOPED_TRACE(std::string(writing ? "a large notebook being written: " : "a note due: ") + pair.name);
            const Notebook n = tides(writing ? 16 : 0);
            Nolby nolby;
            const fs::path folder = nolby.data() / "Notebooks";
            fs::create_directories(folder);
            ASSERT_TRUE(AtomicFile::write(folder / NotebookFile::fileName(n.id), NotebookFile::encode(n)));
            Created created(folder);
            QStringList arguments = {"-open", QString::fromStdString(n.id.string()), "-write", "a note at the end"};
            // Due: the main thread is held from half a second after the note was written.
            if (!writing) arguments << "-stall" << "8000" << "-log-frames";
            auto app = nolby.launch(arguments);
            ASSERT_TRUE(app->waitForStarted(10000));
            const pid_t pid = static_cast<pid_t>(app->processId());
            if (writing) {
                ASSERT_TRUE(created.next([](const std::string& name) { return AtomicFile::isTemporary(name); }));
                stop(pid);
                ASSERT_EQ(temporariesIn(folder), 1u);  // stopped halfway through
            } else {
                // The notebook's sheet drew its first frames, so its note is written next, and
                // the hold follows.
                std::string err;
                ASSERT_TRUE(test::eventually([&] {
                    err += app->readAllStandardError().toStdString();
                    return err.find("frame ") != std::string::npos;
                }, 180000));
                Spin spin(pid);
                ASSERT_TRUE(test::eventually([&] { return spin.spun(0.3); }, 180000));
                ASSERT_FALSE(nolby.holdsNote("a note at the end"));  // due, not written yet
            }
            sendTwo(pid, pair.first, pair.second, writing, pair.apart);
            ASSERT_TRUE(app->waitForFinished(120000));
            EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(app->exitCode(), 0);
            EXPECT_TRUE(nolby.holdsNote("a note at the end"));
            EXPECT_EQ(temporariesIn(folder), 0u);
        }
    }
}

// Started with hang-ups ignored (nohup), the app is not ended by one.
TEST(EndingSignals, ASignalIgnoredAtTheStartStaysIgnored) {
    Nolby nolby;
    nolby.process.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
    nolby.start({});
    ASSERT_TRUE(test::eventually([&] { return nolby.listening(); }));
    test::sendSignal(nolby.process, SIGHUP);
    EXPECT_FALSE(test::eventually([&] { return nolby.process.state() == QProcess::NotRunning; }, 2000));
    test::sendSignal(nolby.process, SIGTERM);
    ASSERT_TRUE(nolby.process.waitForFinished(20000));
    EXPECT_EQ(nolby.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(nolby.process.exitCode(), 0);
}
