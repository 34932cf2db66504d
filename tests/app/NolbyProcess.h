#pragma once
// build/bin/nolby as a process, against the local gateway on a free port, with its data,
// settings and runtime folders private to the test; later starts on the same folders, and
// what the running one has written to its data folder.

#include "AppTestSupport.h"
#include "notebook/NotebookFile.h"
#include "platform/AtomicFile.h"
#include "platform/Files.h"
#include "support/Processes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace nolby::test {

// Waits (generously, running the event loop) until `holds` does; false when it never does.
// QTest's QTRY macros would time out unseen by GoogleTest.
inline bool eventually(const std::function<bool()>& holds, int ms = 30000) { return QTest::qWaitFor(holds, ms); }

// Sends a signal to a process only while it runs: the id of one that ended is 0, and kill(0)
// would signal the whole group, the test runner and every test beside it. False when it ended.
inline bool sendSignal(QProcess& process, int which) {
    const auto pid = static_cast<pid_t>(process.processId());
    return pid > 0 && ::kill(pid, which) == 0;
}

// How a process that ran to its end ended.
struct Ended {
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    std::string out, err;
};

// Waits for a started process to end (at most 60 s, three times the longest a start waits
// for an answer); a process still running then is killed and ends as crashed, with what it
// printed and how long it ran in `err`, so a failure says where it stood. One that has ended
// already is not waited for.
inline Ended finish(QProcess& process) {
    Ended ended;
    QElapsedTimer ran;
    ran.start();
    const bool over = process.state() == QProcess::NotRunning && process.error() != QProcess::FailedToStart;
    const bool ends = over || process.waitForFinished(60000);
    if (!ends) {
        process.kill();
        process.waitForFinished(5000);
    }
    ended.out = process.readAllStandardOutput().toStdString();
    ended.err = process.readAllStandardError().toStdString();
    if (!ends) {
        ended.err += "\n[still running after " + std::to_string(ran.elapsed()) + " ms; state " +
                     std::to_string(static_cast<int>(process.state())) + ", error " +
                     std::to_string(static_cast<int>(process.error())) + "]";
        return ended;
    }
    ended.status = process.exitStatus();
    ended.code = process.exitCode();
    return ended;
}

// The learner's strokes in a notebook file as it is on disk now, page by page.
inline std::vector<StrokeItem> strokesIn(const std::filesystem::path& file) {
    std::vector<StrokeItem> out;
    if (const std::optional<std::string> bytes = Files::read(file))
        if (const std::optional<Notebook> saved = NotebookFile::decode(*bytes).notebook)
            for (const Page& page : saved->pages)
                for (const PageItem& item : page.items)
                    if (const StrokeItem* s = item.stroke()) out.push_back(*s);
    return out;
}

struct Nolby {
    TestApp app;  // the gateway; its own library is not the process's
    TempFolder home;
    QProcess process;
    // Whether NOLBY_API names the test's gateway; without it the app looks for one at the
    // usual address and else starts its own.
    bool named = true;
    // Further variables for the process (set, or removed when empty).
    std::vector<std::pair<QString, QString>> variables;

    std::filesystem::path data() const { return home.path / "data" / "app.nolby.Nolby"; }
    std::filesystem::path runtime() const { return home.path / "runtime"; }

    QProcessEnvironment environment() const {
        namespace fs = std::filesystem;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* folder : {"data", "config", "runtime"}) fs::create_directories(home.path / folder);
        fs::permissions(runtime(), fs::perms::owner_all);
        env.insert("XDG_DATA_HOME", QString::fromStdString((home.path / "data").string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home.path / "config").string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime().string()));
        env.insert("HOME", QString::fromStdString(home.path.string()));
        if (named) env.insert("NOLBY_API", QString::fromStdString(app.served.base()));
        else env.remove("NOLBY_API");
        env.remove("ANTHROPIC_API_KEY");  // nothing of the machine's own reaches a model
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (const auto& [name, value] : variables) {
            if (value.isEmpty()) env.remove(name);
            else env.insert(name, value);
        }
        return env;
    }
    void start(const QStringList& arguments) {
        process.setProcessEnvironment(environment());
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationDirPath() + "/nolby", arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }
    // Another start on the same folders, left to run (several may run at once).
    std::unique_ptr<QProcess> launch(const QStringList& arguments) const {
        auto later = std::make_unique<QProcess>();
        later->setProcessEnvironment(environment());
        later->start(QCoreApplication::applicationDirPath() + "/nolby", arguments);
        return later;
    }
    // Another start on the same folders, run to its end.
    Ended run(const QStringList& arguments) const { return finish(*launch(arguments)); }

    // Whether an instance's door for later starts is open in the runtime folder.
    bool listening() const {
        for (const auto& entry : std::filesystem::directory_iterator(runtime()))
            if (entry.is_socket() && entry.path().filename().string().starts_with("nolby-learn")) return true;
        return false;
    }
    // Whether the gateway has been asked for a tutor turn.
    bool asked() const { return !app.served.logOf("/v1/messages").empty(); }
    // The gateways this app has started and that still run.
    std::vector<pid_t> ownGateways() const {
        return childrenNamed(static_cast<pid_t>(process.processId()), "nolby-gateway");
    }
    // Puts a notebook into the data folder, as its file; the file.
    std::filesystem::path store(const Notebook& n) const {
        std::filesystem::create_directories(data() / "Notebooks");
        const std::filesystem::path file = data() / "Notebooks" / NotebookFile::fileName(n.id);
        EXPECT_TRUE(AtomicFile::write(file, NotebookFile::encode(n)));
        return file;
    }
    // The notebooks in the data folder as they are on disk now.
    std::vector<Notebook> onDisk() const {
        std::vector<Notebook> out;
        for (const std::string& name : Files::names(data() / "Notebooks"))
            if (auto bytes = Files::read(data() / "Notebooks" / name))
                if (auto notebook = NotebookFile::decode(*bytes).notebook) out.push_back(std::move(*notebook));
        return out;
    }
    // Tutor blocks in the notebooks on disk.
    size_t blocksOnDisk() const {
        size_t n = 0;
        for (const Notebook& notebook : onDisk())
            for (const auto& page : notebook.pages)
                for (const auto& item : page.items) n += item.block() ? 1 : 0;
        return n;
    }
    // The learner's notes in the notebooks on disk, each notebook's joined by " | ".
    std::multiset<std::string> notesOnDisk() const {
        std::multiset<std::string> out;
        for (const Notebook& notebook : onDisk()) {
            std::string notes;
            for (const auto& page : notebook.pages)
                for (const auto& item : page.items)
                    if (item.text()) notes += (notes.empty() ? "" : " | ") + item.text()->text;
            out.insert(notes);
        }
        return out;
    }
    // Whether a learner's note on disk holds `text`.
    bool holdsNote(const std::string& text) const {
        for (const std::string& notes : notesOnDisk())
            if (notes.find(text) != std::string::npos) return true;
        return false;
    }
    size_t notebookFiles() const {
        size_t n = 0;
        for (const std::string& name : Files::names(data() / "Notebooks"))
            n += std::filesystem::path(name).extension() == ".json";
        return n;
    }
    ~Nolby() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

}  // namespace nolby::test
