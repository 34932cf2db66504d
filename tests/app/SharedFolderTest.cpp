// Two instances of build/bin/nolby on one data folder where no lock could be made at their
// start (each with a runtime folder of its own, so neither found the other's door): once the
// folder takes writes, one writes it and the other hands its notebook over to it and ends.
// Both learners' notes are in the folder, none only in a copy kept aside.

#include "NolbyProcess.h"
#include "app/FolderHandOver.h"
#include "platform/AtomicFile.h"
#include "platform/ContentDigest.h"
#include "platform/FolderLock.h"
#include "support/FailingDisk.h"

#include <QTest>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/types.h>
#include <sstream>
#include <sys/stat.h>

using namespace nolby;

namespace {

namespace fs = std::filesystem;
using test::Nolby;

// Whether an instance's door is open in this runtime folder.
bool doorIn(const fs::path& runtime) {
    for (const std::string& name : Files::names(runtime))
        if (name.starts_with("nolby-learn")) return true;
    return false;
}

// The process holding the lock on `file` (flock), as the kernel lists it; 0 when none does.
pid_t lockHolder(const fs::path& file) {
    struct stat st{};
    if (::stat(file.c_str(), &st) != 0) return 0;
    std::ifstream locks("/proc/locks");
    // "1: FLOCK  ADVISORY  WRITE 4321 fd:01:123456 0 EOF"
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, advisory, mode, device;
        pid_t pid = 0;
        if (!(fields >> number >> kind >> advisory >> mode >> pid >> device) || kind != "FLOCK") continue;
        if (device.substr(device.rfind(':') + 1) == std::to_string(st.st_ino)) return pid;
    }
    return 0;
}

}  // namespace

TEST(SharedFolder, TheInstanceThatCannotWriteHandsItsNotebookOverAndEnds) {
    Nolby nolby;
    Notebook n;
    n.title = "Tides";
    n.issue = 1;
    TextItem first;
    first.text = "first";
    first.y = 120;
    n.pages[0].items.push_back(PageItem(first));
    fs::create_directories(nolby.data() / "Notebooks");
    ASSERT_TRUE(AtomicFile::write(nolby.data() / "Notebooks" / NotebookFile::fileName(n.id), NotebookFile::encode(n)));
    // No lock file can be made: its path leads nowhere.
    const fs::path lock = nolby.data() / FolderLock::fileName;
    fs::create_symlink("nowhere/" + std::string(FolderLock::fileName), lock);

    const QString id = QString::fromStdString(n.id.string());
    nolby.start({"-open", id, "-write", "from the first"});
    const fs::path otherRuntime = nolby.home.path / "runtime-2";
    fs::create_directories(otherRuntime);
    fs::permissions(otherRuntime, fs::perms::owner_all);
    QProcess other;
    QProcessEnvironment env = nolby.environment();
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(otherRuntime.string()));
    other.setProcessEnvironment(env);
    other.setProcessChannelMode(QProcess::ForwardedChannels);
    other.start(QCoreApplication::applicationDirPath() + "/nolby", {"-open", id, "-write", "from the second"});
    ASSERT_TRUE(other.waitForStarted(10000));
    // Both run, each answering starts on its own runtime folder.
    ASSERT_TRUE(test::eventually([&] { return doorIn(nolby.runtime()) && doorIn(otherRuntime); }));
    ASSERT_EQ(nolby.run({}).code, 0);
    QProcess later;
    later.setProcessEnvironment(env);
    later.start(QCoreApplication::applicationDirPath() + "/nolby", {});
    ASSERT_EQ(test::finish(later).code, 0);
    EXPECT_EQ(nolby.process.state(), QProcess::Running);
    EXPECT_EQ(other.state(), QProcess::Running);

    fs::remove(lock);  // the folder takes writes
    ASSERT_TRUE(test::eventually(
        [&] { return nolby.process.state() == QProcess::NotRunning || other.state() == QProcess::NotRunning; }, 60000));
    QProcess& ended = nolby.process.state() == QProcess::NotRunning ? nolby.process : other;
    QProcess& writer = &ended == &other ? nolby.process : other;
    EXPECT_EQ(ended.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ended.exitCode(), 0);
    EXPECT_EQ(writer.state(), QProcess::Running);
    EXPECT_TRUE(test::eventually([&] { return nolby.holdsNote("from the first") && nolby.holdsNote("from the second"); }));

    writer.terminate();
    ASSERT_TRUE(writer.waitForFinished(20000));
    EXPECT_EQ(writer.exitCode(), 0);
    EXPECT_TRUE(nolby.holdsNote("from the first"));
    EXPECT_TRUE(nolby.holdsNote("from the second"));
    for (const std::string& name : Files::names(nolby.data() / "Notebooks"))
        EXPECT_EQ(name.find(".changed-"), std::string::npos) << name;
    for (const std::string& name : Files::names(otherRuntime)) EXPECT_FALSE(name.starts_with("nolby-hand-over-")) << name;
}

// One of the two cannot be reached (its door is nowhere the other can find it), and both write
// in one notebook. Whichever takes the folder, the other never writes over it: the unreachable
// one waits until the first has ended, then takes the folder, reads it again and keeps its
// notebook beside the other's; the reachable one hands its notebook over and ends.
TEST(SharedFolder, OneThatCannotHandItsNotebookOverWaitsForTheWriterAndTakesTheFolderAfter) {
    Nolby nolby;
    Notebook n;
    n.title = "Tides";
    n.issue = 1;
    fs::create_directories(nolby.data() / "Notebooks");
    ASSERT_TRUE(AtomicFile::write(nolby.data() / "Notebooks" / NotebookFile::fileName(n.id), NotebookFile::encode(n)));
    const fs::path lock = nolby.data() / FolderLock::fileName;
    fs::create_symlink("nowhere/" + std::string(FolderLock::fileName), lock);
    const QString id = QString::fromStdString(n.id.string());
    // The unreachable one opens no door: its runtime folder is missing.
    nolby.variables = {{"XDG_RUNTIME_DIR", QString::fromStdString((nolby.home.path / "missing").string())}};
    nolby.start({"-open", id, "-write", "from the unreachable one"});
    nolby.variables.clear();
    auto reachable = nolby.launch({"-open", id, "-write", "from the reachable one"});
    ASSERT_TRUE(reachable->waitForStarted(10000));
    ASSERT_TRUE(test::eventually([&] { return doorIn(nolby.runtime()); }));

    fs::remove(lock);  // the folder takes writes
    ASSERT_TRUE(test::eventually([&] { return lockHolder(lock) != 0; }));
    if (lockHolder(lock) == static_cast<pid_t>(nolby.process.processId())) {
        // The reachable one waits, with nowhere to hand its notebook to, until the writer ends.
        ASSERT_TRUE(test::eventually([&] { return nolby.holdsNote("from the unreachable one"); }));
        nolby.process.terminate();
    }
    ASSERT_TRUE(nolby.process.waitForFinished(60000));
    EXPECT_EQ(nolby.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(nolby.process.exitCode(), 0);
    EXPECT_TRUE(test::eventually(
        [&] { return nolby.holdsNote("from the unreachable one") && nolby.holdsNote("from the reachable one"); }, 60000));
    EXPECT_EQ(reachable->state(), QProcess::Running);
    reachable->terminate();
    ASSERT_TRUE(reachable->waitForFinished(20000));
    EXPECT_EQ(reachable->exitCode(), 0);
    EXPECT_TRUE(nolby.holdsNote("from the unreachable one"));
    EXPECT_TRUE(nolby.holdsNote("from the reachable one"));
    for (const std::string& name : Files::names(nolby.data() / "Notebooks"))
        EXPECT_EQ(name.find(".changed-"), std::string::npos) << name;
}

// Two instances on a data folder where no lock could be made at their start, each with a note
// written in one notebook and the other notebook open. Once the folder takes writes, whichever
// writes it is handed the other's note while it shows its own, older copy of that notebook,
// and then asked to show what the other had open: the copy handed over stays in the file,
// never the older written back over it. Both notes are on the disk, in two notebooks.
TEST(SharedFolder, ANotebookHandedOverWhileTheWriterHasItOpenIsNeverWrittenOver) {
    Nolby nolby;
    Notebook a, b;
    a.title = "Tides";
    a.issue = 1;
    b.title = "Stars";
    b.issue = 2;
    fs::create_directories(nolby.data() / "Notebooks");
    for (const Notebook& n : {a, b})
        ASSERT_TRUE(AtomicFile::write(nolby.data() / "Notebooks" / NotebookFile::fileName(n.id), NotebookFile::encode(n)));
    const fs::path lock = nolby.data() / FolderLock::fileName;
    fs::create_symlink("nowhere/" + std::string(FolderLock::fileName), lock);
    const QString idA = QString::fromStdString(a.id.string()), idB = QString::fromStdString(b.id.string());
    const auto asks = [&] { return nolby.app.served.logOf("/v1/messages").size(); };

    // The first writes in Tides (the tutor asked once it has), then shows Stars.
    nolby.start({"-open", idA, "-write", "from the first", "-ask"});
    ASSERT_TRUE(test::eventually([&] { return doorIn(nolby.runtime()) && asks() >= 1; }));
    ASSERT_EQ(nolby.run({"-open", idB}).code, 0);
    // The second, on a runtime folder of its own, writes in Stars, then shows Tides.
    const fs::path otherRuntime = nolby.home.path / "runtime-2";
    fs::create_directories(otherRuntime);
    fs::permissions(otherRuntime, fs::perms::owner_all);
    QProcessEnvironment env = nolby.environment();
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(otherRuntime.string()));
    QProcess other;
    other.setProcessEnvironment(env);
    other.setProcessChannelMode(QProcess::ForwardedChannels);
    const size_t asked = asks();
    other.start(QCoreApplication::applicationDirPath() + "/nolby", {"-open", idB, "-write", "from the second", "-ask"});
    ASSERT_TRUE(other.waitForStarted(10000));
    ASSERT_TRUE(test::eventually([&] { return doorIn(otherRuntime) && asks() > asked; }));
    QProcess later;
    later.setProcessEnvironment(env);
    later.start(QCoreApplication::applicationDirPath() + "/nolby", {"-open", idA});
    ASSERT_EQ(test::finish(later).code, 0);

    fs::remove(lock);  // the folder takes writes
    ASSERT_TRUE(test::eventually(
        [&] { return nolby.process.state() == QProcess::NotRunning || other.state() == QProcess::NotRunning; }, 60000));
    QProcess& ended = nolby.process.state() == QProcess::NotRunning ? nolby.process : other;
    QProcess& writer = &ended == &other ? nolby.process : other;
    EXPECT_EQ(ended.exitCode(), 0);
    writer.terminate();
    ASSERT_TRUE(writer.waitForFinished(20000));
    EXPECT_EQ(writer.exitCode(), 0);
    EXPECT_TRUE(nolby.holdsNote("from the first"));
    EXPECT_TRUE(nolby.holdsNote("from the second"));
    EXPECT_EQ(nolby.notebookFiles(), 2u);  // nothing kept twice
}

// The writer reads only a hand-over file of ours: a private file of this user's in its runtime
// folder, reached without a link, holding a notebook; and removes it only once it has taken
// the notebook in. Any other text a local process sends through the door is ignored, and what
// it names is left as it is.
TEST(SharedFolder, AHandOverIsTakenOnlyFromAFileOfOursHoldingANotebook) {
    test::TempFolder folder;
    auto scheduler = std::make_shared<ManualScheduler>();
    auto library = Library::make(folder.path / "data", scheduler, nullptr, nullptr);
    Notebook n;
    n.title = "handed";
    const fs::path runtime = FolderHandOver::folder();
    const auto named = [](const fs::path& in) { return in / FolderHandOver::fileName("a door", std::nullopt); };
    const fs::path file = named(runtime), elsewhere = named(folder.path), garbage = named(runtime);
    const fs::path linked = named(runtime), open = named(runtime), piped = named(runtime);
    const fs::path notOurs = runtime / "notes.json";
    for (const fs::path& f : {file, notOurs, elsewhere}) ASSERT_TRUE(AtomicFile::write(f, NotebookFile::encode(n), 0600));
    ASSERT_TRUE(AtomicFile::write(garbage, "not a notebook", 0600));
    ASSERT_TRUE(AtomicFile::write(open, NotebookFile::encode(n), 0600));
    ASSERT_EQ(::chmod(open.c_str(), 0644), 0);  // others may read it: not one of ours
    fs::create_symlink(elsewhere, linked);
    ASSERT_EQ(::mkfifo(piped.c_str(), 0600), 0);
    for (const std::string& text :
         {"show - " + notOurs.string(), "show - " + garbage.string(), "open - " + file.string(),
          "show 12z " + file.string(), "show - nolby-hand-over-" + Uuid::random().string() + ".json",
          "show - " + named(runtime).string(), std::string("show -"), "keep - " + elsewhere.string(),
          "keep - " + linked.string(), "keep - " + open.string(), "keep - " + piped.string()}) {
        EXPECT_FALSE(FolderHandOver::take(*library, text)) << text;
    }
    for (const fs::path& f : {notOurs, garbage, elsewhere, open, piped}) EXPECT_TRUE(fs::exists(f)) << f;
    EXPECT_TRUE(fs::is_symlink(linked));
    EXPECT_TRUE(library->notebooks->empty());

    const auto taken = FolderHandOver::take(*library, FolderHandOver::text(file, std::nullopt, true));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->id, n.id);
    EXPECT_TRUE(taken->show);
    scheduler->drain();
    EXPECT_FALSE(fs::exists(file));  // once its notebook is written
    EXPECT_EQ(library->notebook(n.id)->title, "handed");
    for (const fs::path& f : {notOurs, garbage, open, piped, linked}) fs::remove(f);
}

// A hand-over taken while the writer's disk is full keeps its file, the one copy on a disk,
// until what it holds is written: then, when the disk takes it again, or, the writer having
// ended first, at the writer's next start (and only the writer's, the one whose door it was
// written for). Taken twice (its sender offers it again), the notebook is still one, also
// when it is kept apart from another version the writer holds.
TEST(SharedFolder, AHandOverFileGoesOnlyOnceWhatItHoldsIsWritten) {
    struct Case {
        const char* name;
        bool restart;  // the writer ends before its disk takes the notebook
        bool clash;    // the writer holds another version of the notebook
        std::multiset<std::string> titles;
    };
    const Case cases[] = {
        {"the writer runs on", false, false, {"handed"}},
        {"the writer ended first", true, false, {"handed"}},
        {"the writer holds another version", false, true, {"the writer's", "handed (copy)"}},
        {"the writer holds another version and ended first", true, true, {"the writer's", "handed (copy)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        auto scheduler = std::make_shared<ManualScheduler>();
        const fs::path data = folder.path / "data";
        auto library = Library::make(data, scheduler, nullptr, nullptr);
        Notebook n;
        n.title = "handed";
        n.issue = 1;
        if (c.clash) {
            Notebook theirs = n;
            theirs.title = "the writer's";
            library->save(theirs, true);
            scheduler->drain();
        }
        const std::string door = (FolderHandOver::folder() / "nolby-learn-this-one").string();
        const auto handOver = [&] {
            const fs::path file = FolderHandOver::folder() / FolderHandOver::fileName(door, std::nullopt);
            EXPECT_TRUE(AtomicFile::write(file, NotebookFile::encode(n), 0600));
            return file;
        };
        const auto take = [&](const fs::path& file) {
            EXPECT_TRUE(FolderHandOver::take(*library, FolderHandOver::text(file, std::nullopt, false)));
            scheduler->drain();
        };
        const fs::path file = handOver();
        {
            test::FailingDisk disk(AtomicFile::Step::written, ENOSPC);
            take(file);
            take(file);  // offered again by its sender, still unwritten
            EXPECT_EQ(library->unsaved->size(), 1u);
            EXPECT_TRUE(fs::exists(file));
            if (c.restart) {
                EXPECT_FALSE(library->flush().empty());
                library.reset();
            }
        }
        if (c.restart) {
            library = Library::make(data, scheduler, nullptr, nullptr);
            EXPECT_TRUE(FolderHandOver::takeLeft(*library, door + "-another").empty());
            EXPECT_TRUE(fs::exists(file));
            EXPECT_EQ(FolderHandOver::takeLeft(*library, door).size(), 1u);
        } else {
            library->retrySaves();
        }
        scheduler->drain();
        EXPECT_FALSE(fs::exists(file));
        // The same notebook handed over once more: nothing doubles.
        take(handOver());
        std::multiset<std::string> titles;
        for (const NotebookHead& head : library->notebooks.get()) titles.insert(head.title);
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(Files::names(data / "Notebooks").size(), c.titles.size());
        EXPECT_TRUE(library->unsaved->empty());
        // No hand-over file for this door is left (their names begin alike).
        const std::string forDoor = FolderHandOver::fileName(door, std::nullopt).substr(0, 32);
        for (const std::string& name : Files::names(FolderHandOver::folder()))
            EXPECT_FALSE(name.starts_with(forDoor)) << name;
    }
}

// Two hand-over files its sender left for one notebook, made from the same file content, are
// taken oldest first, whatever their names: the later, made after the earlier, is what the
// notebook holds then, and nothing is kept apart as a copy.
TEST(SharedFolder, HandOverFilesLeftForOneNotebookAreTakenOldestFirst) {
    test::TempFolder folder;
    auto scheduler = std::make_shared<ManualScheduler>();
    const fs::path data = folder.path / "data";
    Notebook n;
    n.title = "handed";
    n.issue = 1;
    fs::create_directories(data / "Notebooks");
    const std::string base = NotebookFile::encode(n);
    ASSERT_TRUE(AtomicFile::write(data / "Notebooks" / NotebookFile::fileName(n.id), base));
    auto library = Library::make(data, scheduler, nullptr, nullptr);
    const std::string door = (FolderHandOver::folder() / "nolby-learn-oldest-first").string();
    std::vector<fs::path> files = {FolderHandOver::folder() / FolderHandOver::fileName(door, ContentDigest::of(base)),
                                   FolderHandOver::folder() / FolderHandOver::fileName(door, ContentDigest::of(base))};
    std::sort(files.begin(), files.end());
    // The later one first by name.
    Notebook earlier = n, later = n;
    earlier.title = "earlier";
    later.title = "later";
    ASSERT_TRUE(AtomicFile::write(files[1], NotebookFile::encode(earlier), 0600));
    ASSERT_TRUE(AtomicFile::write(files[0], NotebookFile::encode(later), 0600));
    fs::last_write_time(files[1], fs::last_write_time(files[0]) - std::chrono::seconds(10));

    EXPECT_EQ(FolderHandOver::takeLeft(*library, door), (std::vector<Uuid>{n.id, n.id}));
    scheduler->drain();
    std::multiset<std::string> titles;
    for (const NotebookHead& head : library->notebooks.get()) titles.insert(head.title);
    EXPECT_EQ(titles, (std::multiset<std::string>{"later"}));
    for (const fs::path& file : files) EXPECT_FALSE(fs::exists(file)) << file;
}
