// build/bin/nolby as a process (NolbyProcess.h), and build/bin/nolby-ink on a data folder this
// test's own store holds.

#include "NolbyProcess.h"
#include "gateway/FakeModel.h"
#include "library/Library.h"
#include "notebook/NotebookFile.h"
#include "platform/AtomicFile.h"
#include "platform/Files.h"
#include "platform/FolderLock.h"
#include "support/ForkedListener.h"
#include "support/Processes.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <set>
#include <thread>

using namespace nolby;

namespace {

namespace fs = std::filesystem;
using test::Ended;
using test::Nolby;

// A first issue titled `title` holding one typed note, `text`.
Notebook issueWithNote(const std::string& title, const std::string& text) {
    Notebook n;
    n.title = title;
    n.issue = 1;
    TextItem note;
    note.text = text;
    n.pages[0].items.push_back(PageItem(note));
    return n;
}

}  // namespace

// Every signal that asks the app to end (a closed terminal hangs up on it) quits it as its
// Quit command does: the note still waiting on its debounced save is written.
TEST(NolbyProcess, AnEndingSignalMidLessonLeavesTheNotebookWholeWithItsNote) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(::sigabbrev_np(signal));
        Nolby nolby;
        nolby.start({"--learn", "What is a fraction?"});
        // The note is written and the turn under way: saves are waiting on their debounce.
        ASSERT_TRUE(QTest::qWaitFor([&] { return nolby.asked(); }, 30000));
        test::sendSignal(nolby.process, signal);
        ASSERT_TRUE(nolby.process.waitForFinished(20000));
        EXPECT_EQ(nolby.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(nolby.process.exitCode(), 0);

        auto library = Library::make(nolby.data(), nolby.app.scheduler, nullptr, nullptr);
        EXPECT_TRUE(library->loadNotes().empty());
        ASSERT_EQ(library->notebooks->size(), 1u);
        const Notebook notebook = *library->notebook(library->notebooks->front().id);
        bool found = false;
        for (const auto& item : notebook.pages.front().items)
            found = found || (item.text() && item.text()->text == "What is a fraction?");
        EXPECT_TRUE(found);
        // No temporary left behind by a write cut short.
        for (const auto& entry : std::filesystem::directory_iterator(nolby.data() / "Notebooks"))
            EXPECT_EQ(entry.path().extension(), ".json") << entry.path();
    }
}

TEST(NolbyProcess, ALaterStartHandsItsRequestToTheRunningOneAndNothingIsLost) {
    Nolby nolby;
    nolby.start({"--learn", "What is a fraction?"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return nolby.asked(); }, 30000));
    // A plain start and one asking for a new notebook: each hands its request over and ends,
    // opening nothing of its own on the folder.
    for (const QStringList& arguments : {QStringList{}, QStringList{"-open", "new"}}) {
        const Ended later = nolby.run(arguments);
        EXPECT_EQ(later.status, QProcess::NormalExit) << arguments.join(' ').toStdString();
        EXPECT_EQ(later.code, 0) << later.err;
    }
    EXPECT_EQ(nolby.process.state(), QProcess::Running);
    // The running one made the new notebook, numbered after the first.
    (void)QTest::qWaitFor([&] { return nolby.notebookFiles() == size_t(2); }, 10000);
    EXPECT_EQ(nolby.notebookFiles(), size_t(2));
    std::set<int64_t> issues;
    for (const std::string& name : Files::names(nolby.data() / "Notebooks"))
        if (auto bytes = Files::read(nolby.data() / "Notebooks" / name))
            if (auto n = NotebookFile::decode(*bytes).notebook; n && n->issue) issues.insert(*n->issue);
    EXPECT_EQ(issues, (std::set<int64_t>{1, 2}));

    nolby.process.terminate();
    ASSERT_TRUE(nolby.process.waitForFinished(20000));
    EXPECT_EQ(nolby.process.exitCode(), 0);
    // The lesson's note is whole; the new notebook, left empty, went as empty ones do.
    auto library = Library::make(nolby.data(), nolby.app.scheduler, nullptr, nullptr);
    ASSERT_EQ(library->notebooks->size(), 1u);
    const Notebook lesson = *library->notebook(library->notebooks->front().id);
    EXPECT_EQ(lesson.issue, 1);
    bool noteKept = false;
    for (const auto& item : lesson.pages.front().items)
        noteKept = noteKept || (item.text() && item.text()->text == "What is a fraction?");
    EXPECT_TRUE(noteKept);
}

TEST(NolbyProcess, AStartFindingTheFolderHeldByOneThatDoesNotAnswerOpensNothing) {
    Nolby nolby;
    fs::create_directories(nolby.data());
    auto held = FolderLock::take(nolby.data());  // as by an instance hung before it opened its door
    ASSERT_EQ(held->state(), FolderLock::State::held);
    const Ended later = nolby.run({"-open", "new"});
    EXPECT_EQ(later.status, QProcess::NormalExit);
    EXPECT_EQ(later.code, 1);
    EXPECT_NE(later.err.find("nolby: another Nolby holds the data folder " + nolby.data().string() +
                             " and does not answer; nothing was opened"),
              std::string::npos)
        << later.err;
    EXPECT_EQ(nolby.notebookFiles(), 0u);
}

TEST(NolbyProcess, ASaveRacingAnotherProcesssLoadIsNeverLost) {
    using Step = AtomicFile::Step;
    test::TempFolder data;
    auto scheduler = std::make_shared<ManualScheduler>();
    auto library = Library::make(data.path, scheduler, nullptr, nullptr);  // holds the folder
    ASSERT_TRUE(library->owner());
    Notebook unnumbered;
    unnumbered.title = "unnumbered";
    ASSERT_TRUE(AtomicFile::write(library->dir / NotebookFile::fileName(unnumbered.id), NotebookFile::encode(unnumbered)));
    Notebook n;
    n.title = "written while another loads";
    n.issue = 1;
    library->save(n, true);

    // The write stops half-way: its temporary is on the disk, the rename still to come.
    std::atomic<int> phase{0};
    AtomicFile::setStepHook([&](Step step, const fs::path&) {
        if (step != Step::written) return;
        phase = 1;
        while (phase != 2) std::this_thread::yield();
    });
    std::thread writer([&] { scheduler->runBackground(0); });
    while (phase != 1) std::this_thread::yield();

    // Meanwhile another process loads the folder: it only reads.
    QProcess ink;
    ink.start(QCoreApplication::applicationDirPath() + "/nolby-ink",
              {"library", "--data", QString::fromStdString(data.path.string())});
    const bool inkEnded = ink.waitForFinished(30000);
    size_t temporaries = 0;
    for (const std::string& name : Files::names(library->dir)) temporaries += AtomicFile::isTemporary(name);
    EXPECT_EQ(temporaries, 1u);  // the write's own, left alone
    phase = 2;
    writer.join();
    AtomicFile::setStepHook(nullptr);
    ASSERT_TRUE(inkEnded);
    EXPECT_EQ(ink.exitCode(), 0);
    const std::string out = ink.readAllStandardOutput().toStdString();
    EXPECT_EQ(out.substr(0, out.find('\n')),
              "read only: a running Nolby holds this folder; nothing was numbered, saved or cleared");
    EXPECT_NE(out.find("issue -  \"unnumbered\""), std::string::npos) << out;

    scheduler->drain();
    EXPECT_TRUE(library->unsaved->empty());
    auto onDisk = [&](const Uuid& id) {
        return NotebookFile::decode(*Files::read(library->dir / NotebookFile::fileName(id))).notebook;
    };
    EXPECT_EQ(onDisk(n.id)->title, "written while another loads");
    EXPECT_EQ(onDisk(unnumbered.id)->issue, std::nullopt);
    for (const std::string& name : Files::names(library->dir)) EXPECT_FALSE(AtomicFile::isTemporary(name)) << name;
}

// Without NOLBY_API and with nobody at the usual address, the app starts a gateway of its own,
// which answers the lesson, and never outlives the app: not after SIGTERM, when the app stops
// it, nor after SIGKILL, when it is told to end as the app dies. The model's key goes to it,
// and shows in neither's environment as /proc shows it.
TEST(NolbyProcess, StartsAGatewayOfItsOwnThatNeverOutlivesIt) {
    struct Case {
        const char* name;
        bool answered;  // wait for the lesson's answer first
        int signal;
    };
    for (const Case& c : {Case{"SIGTERM", true, SIGTERM}, Case{"SIGKILL", false, SIGKILL}}) {
        SCOPED_TRACE(c.name);
        Nolby nolby;
        nolby.named = false;
        nolby::testing::FakeModel model;  // holds its reply after the first event
        const std::string key = "sk-test-only-for-the-gateway";
        if (!c.answered) {
            // The key goes to the gateway, whose model stands in here: nothing leaves the machine.
            nolby.variables = {{"ANTHROPIC_API_KEY", QString::fromStdString(key)}, {"NOLBY_UPSTREAM", QString::fromStdString(model.base())}};
        }
        nolby.start({"--learn", "What is a fraction?", "-gateway-at", QString::fromStdString(test::unusedBase())});
        ASSERT_TRUE(QTest::qWaitFor([&] { return nolby.ownGateways().size() == 1; }, 30000));
        const pid_t gateway = nolby.ownGateways().front();
        if (c.answered) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return nolby.blocksOnDisk() > 0; }, 60000));
            EXPECT_FALSE(nolby.asked());  // the test's own gateway, at no address given, was never used
        } else {
            // Handed on its standard input: the gateway relays with it, and neither the app's
            // starting environment nor the gateway's holds it any longer.
            ASSERT_TRUE(QTest::qWaitFor([&] { return model.requests() > 0; }, 60000));
            EXPECT_NE(model.head(0).find("\r\nx-api-key: " + key + "\r\n"), std::string::npos) << model.head(0);
            EXPECT_EQ(test::environmentOf(gateway).find(key), std::string::npos);
            EXPECT_EQ(test::environmentOf(static_cast<pid_t>(nolby.process.processId())).find(key), std::string::npos);
        }
        test::sendSignal(nolby.process, c.signal);
        ASSERT_TRUE(nolby.process.waitForFinished(20000));
        if (c.signal == SIGTERM) {
            EXPECT_EQ(nolby.process.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(nolby.process.exitCode(), 0);
        }
        EXPECT_TRUE(test::waitGone(gateway));
    }
}

// A gateway already answering at the usual address is used as it is: none is started.
TEST(NolbyProcess, AGatewayAnsweringAtTheUsualAddressIsUsedAndNoneStarted) {
    Nolby nolby;
    nolby.named = false;
    nolby.start({"--learn", "What is a fraction?", "-gateway-at", QString::fromStdString(nolby.app.served.base())});
    ASSERT_TRUE(QTest::qWaitFor([&] { return nolby.asked(); }, 30000));
    EXPECT_TRUE(nolby.ownGateways().empty());
    nolby.process.terminate();
    ASSERT_TRUE(nolby.process.waitForFinished(20000));
    EXPECT_EQ(nolby.process.exitCode(), 0);
}

// Another user's listener at the usual address is sent nothing, not even a connection: the
// app starts a gateway of its own, which answers the lesson.
TEST(NolbyProcess, AListenerOfAnotherUserAtTheUsualAddressIsSentNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "a listener of another user needs root to switch users";
    test::ForkedListener stranger(test::ForkedListener::On::any4, test::ForkedListener::nobody);
    ASSERT_NE(stranger.port(), 0);
    Nolby nolby;
    nolby.named = false;
    nolby.start({"--learn", "What is a fraction?", "-gateway-at", QString::fromStdString(stranger.base())});
    ASSERT_TRUE(QTest::qWaitFor([&] { return nolby.blocksOnDisk() > 0 || stranger.connections() > 0; },
                                60000));
    EXPECT_EQ(nolby.ownGateways().size(), 1u);
    nolby.process.terminate();
    ASSERT_TRUE(nolby.process.waitForFinished(20000));
    stranger.stop();
    EXPECT_EQ(stranger.connections(), 0);
    EXPECT_EQ(stranger.bytes(), 0u) << stranger.received();
}

// A folder kept in step by a sync tool: a notebook file replaced while the app shows its
// shelf is read again when the notebook opens, and one replaced while it is open is taken in
// by the desk showing it, so its closing save writes that copy and keeps nothing out of sight
// beside the file. No copy is lost.
TEST(NolbyProcess, ANotebookFileReplacedWhileTheAppRunsIsReadAgainAndNeverLost) {
    Nolby nolby;
    const fs::path notebooks = nolby.data() / "Notebooks";
    fs::create_directories(notebooks);
    const Notebook n = issueWithNote("as loaded", "a note");
    const fs::path file = notebooks / NotebookFile::fileName(n.id);
    ASSERT_TRUE(AtomicFile::write(file, NotebookFile::encode(n)));
    auto replace = [&](const std::string& title) {
        Notebook other = n;
        other.title = title;
        const std::string bytes = NotebookFile::encode(other);
        EXPECT_TRUE(AtomicFile::write(file, bytes));
        return bytes;
    };
    auto titleOnDisk = [&] { return NotebookFile::decode(*Files::read(file)).notebook->title; };

    nolby.start({});
    // Started once it holds the folder (a later start taking it first would be the app).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return FolderLock::take(nolby.data())->state() == FolderLock::State::busy; }, 20000));
    ASSERT_EQ(nolby.run({}).code, 0);  // loaded, and answering
    replace("newer");
    ASSERT_EQ(nolby.run({"-open", QString::fromStdString(n.id.string())}).code, 0);
    ASSERT_EQ(nolby.run({}).code, 0);  // told after the opening: the notebook is open
    replace("newest");
    nolby.process.terminate();  // closing saves the notebook at once
    ASSERT_TRUE(nolby.process.waitForFinished(20000));
    EXPECT_EQ(nolby.process.exitCode(), 0);

    EXPECT_EQ(titleOnDisk(), "newest");  // taken in: never the copy read at the start, nor the one opened
    for (const std::string& name : Files::names(notebooks))
        EXPECT_FALSE(name.starts_with(file.filename().string() + ".changed-")) << name;
}

// A file manager's copy of a notebook file, and a sync tool's conflicted copy with other notes:
// the app starts and shows its shelf every time, and every note is in a notebook.
TEST(NolbyProcess, CopiesOfANotebookFileNeitherStopTheStartNorLoseANote) {
    Nolby nolby;
    const fs::path notebooks = nolby.data() / "Notebooks";
    fs::create_directories(notebooks);
    const Notebook n = issueWithNote("Tides", "mine");
    Notebook theirs = n;
    TextItem note = *n.pages[0].items[0].text();
    note.text = "theirs";
    theirs.pages[0].items[0] = PageItem(note);
    ASSERT_TRUE(AtomicFile::write(notebooks / NotebookFile::fileName(n.id), NotebookFile::encode(n)));
    ASSERT_TRUE(AtomicFile::write(notebooks / (n.id.string() + " (1).json"), NotebookFile::encode(n)));
    ASSERT_TRUE(AtomicFile::write(notebooks / (n.id.string() + " (conflicted copy).json"), NotebookFile::encode(theirs)));
    for (int start = 0; start < 2; ++start) {
        const Ended ended = nolby.run({"-quit-after-shelf"});
        EXPECT_EQ(ended.status, QProcess::NormalExit) << ended.err;
        EXPECT_EQ(ended.code, 0) << ended.err;
    }
    std::multiset<std::string> notes = nolby.notesOnDisk();
    EXPECT_EQ(notes.count("mine"), 2u);  // the notebook, and the copy left as it was
    EXPECT_EQ(notes.count("theirs"), 2u);  // the conflicted copy, and the notebook it was taken in as
}

// nolby-ink on a folder where a sync tool left a conflicted copy with other notes: it says the
// copy was taken in (not "repaired"), and the shelf it prints tells the copy by its title.
TEST(NolbyProcess, TheToolSaysACopyWasTakenIn) {
    test::TempFolder data;
    const fs::path folder = data.path / "Notebooks";
    fs::create_directories(folder);
    const Notebook n = issueWithNote("Tides", "first");
    Notebook theirs = n;
    theirs.pages[0].items[0] = PageItem([] {
        TextItem note;
        note.text = "theirs";
        return note;
    }());
    const std::string stray = n.id.string() + " (conflicted copy).json";
    ASSERT_TRUE(AtomicFile::write(folder / NotebookFile::fileName(n.id), NotebookFile::encode(n)));
    ASSERT_TRUE(AtomicFile::write(folder / stray, NotebookFile::encode(theirs)));
    QProcess ink;
    ink.start(QCoreApplication::applicationDirPath() + "/nolby-ink",
              {"library", "--data", QString::fromStdString(data.path.string())});
    ASSERT_TRUE(ink.waitForFinished(30000));
    EXPECT_EQ(ink.exitCode(), 0);
    const std::string out = ink.readAllStandardOutput().toStdString();
    EXPECT_NE(out.find("\ntaken in " + stray + "\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("repaired"), std::string::npos) << out;
    EXPECT_NE(out.find("\"Tides (copy)\""), std::string::npos) << out;
}
