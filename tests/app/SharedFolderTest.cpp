// Two instances of build/bin/nolby on one data folder where no lock could be made at their
// start (each with a runtime folder of its own, so neither found the other's door): once the
// folder takes writes, one writes it and the other hands its notebook over to it and ends.
// Both learners' notes are in the folder, none only in a copy kept aside.

#include "NolbyProcess.h"
#include "app/FolderHandOver.h"
#include "platform/AtomicFile.h"
#include "platform/FolderLock.h"

#include <QTest>

#include <csignal>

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

// The writer cannot be reached (its door is nowhere another instance can find it): the other
// keeps its notebook, and once the writer has ended it holds the folder, reads it again and
// takes its notebook in beside what the writer left.
TEST(SharedFolder, WhenTheWriterCannotBeReachedTheOtherTakesTheFolderOnceItEnds) {
    Nolby nolby;
    fs::create_directories(nolby.data() / "Notebooks");
    const fs::path lock = nolby.data() / FolderLock::fileName;
    fs::create_symlink("nowhere/" + std::string(FolderLock::fileName), lock);
    // The writer opens no door: its runtime folder is missing.
    nolby.variables = {{"XDG_RUNTIME_DIR", QString::fromStdString((nolby.home.path / "missing").string())}};
    nolby.start({"--learn", "What is a fraction?"});
    nolby.variables.clear();
    auto other = nolby.launch({});
    ASSERT_TRUE(other->waitForStarted(10000));
    ASSERT_TRUE(test::eventually([&] { return doorIn(nolby.runtime()); }));
    ASSERT_EQ(nolby.run({}).code, 0);  // the other answers on the usual runtime folder

    fs::remove(lock);  // the folder takes writes: the lesson's first save takes it
    ASSERT_TRUE(test::eventually([&] { return FolderLock::take(nolby.data())->state() == FolderLock::State::busy; }));
    ASSERT_TRUE(test::eventually([&] { return nolby.holdsNote("What is a fraction?"); }));
    ASSERT_EQ(nolby.run({"--learn", "What is a decimal?"}).code, 0);  // begun in the other
    EXPECT_EQ(other->state(), QProcess::Running);  // it waits, nowhere to hand it over to

    nolby.process.terminate();
    ASSERT_TRUE(nolby.process.waitForFinished(20000));
    EXPECT_EQ(nolby.process.exitCode(), 0);
    EXPECT_TRUE(test::eventually([&] { return nolby.holdsNote("What is a decimal?"); }, 60000));
    EXPECT_TRUE(nolby.holdsNote("What is a fraction?"));
    EXPECT_EQ(other->state(), QProcess::Running);
    other->terminate();
    ASSERT_TRUE(other->waitForFinished(20000));
    EXPECT_EQ(other->exitCode(), 0);
    EXPECT_TRUE(nolby.holdsNote("What is a decimal?"));
    EXPECT_TRUE(nolby.holdsNote("What is a fraction?"));
    for (const std::string& name : Files::names(nolby.data() / "Notebooks"))
        EXPECT_EQ(name.find(".changed-"), std::string::npos) << name;
}

// The writer reads only a hand-over file of ours, and removes it only once it has taken in the
// notebook it holds: any other text a local process sends through the door is ignored.
TEST(SharedFolder, AHandOverIsTakenOnlyFromAFileOfOursHoldingANotebook) {
    test::TempFolder folder;
    auto scheduler = std::make_shared<ManualScheduler>();
    auto library = Library::make(folder.path / "data", scheduler, nullptr, nullptr);
    Notebook n;
    n.title = "handed";
    const fs::path file = folder.path / ("nolby-hand-over-" + Uuid::random().string() + ".json");
    const fs::path notOurs = folder.path / "notes.json", garbage = folder.path / ("nolby-hand-over-" + Uuid::random().string() + ".json");
    for (const fs::path& f : {file, notOurs}) ASSERT_TRUE(AtomicFile::write(f, NotebookFile::encode(n)));
    ASSERT_TRUE(AtomicFile::write(garbage, "not a notebook"));
    for (const std::string& text :
         {"show - " + notOurs.string(), "show - " + garbage.string(), "open - " + file.string(),
          "show 12z " + file.string(), "show - nolby-hand-over-" + Uuid::random().string() + ".json",
          "show - " + (folder.path / ("nolby-hand-over-" + Uuid::random().string() + ".json")).string(), std::string("show -")}) {
        EXPECT_FALSE(FolderHandOver::take(*library, text)) << text;
    }
    EXPECT_TRUE(fs::exists(notOurs));
    EXPECT_TRUE(fs::exists(garbage));
    EXPECT_TRUE(library->notebooks->empty());

    const auto taken = FolderHandOver::take(*library, FolderHandOver::text(file, std::nullopt, true));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->id, n.id);
    EXPECT_TRUE(taken->show);
    EXPECT_FALSE(fs::exists(file));
    scheduler->drain();
    EXPECT_EQ(library->notebook(n.id)->title, "handed");
}
