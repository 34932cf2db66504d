// build/bin/nolby ended by the signals a desktop sends: at any moment of a start it ends as
// its Quit command does, with status 0 and the notes on the disk; a second signal ends it at
// once, even while it asks the learner about a save it could not write, naming that notebook.

#include "DisplayServers.h"
#include "NolbyProcess.h"
#include "platform/AtomicFile.h"
#include "platform/FolderLock.h"

#include <QTest>

#include <csignal>
#include <functional>
#include <sys/stat.h>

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

void sendSignal(QProcess& process, int which) { ::kill(static_cast<pid_t>(process.processId()), which); }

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
        sendSignal(nolby.process, SIGTERM);
        ASSERT_TRUE(nolby.process.waitForFinished(60000));
        EXPECT_EQ(nolby.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(nolby.process.exitCode(), 0);
        ASSERT_EQ(nolby.onDisk().size(), 1u);  // whole, and read back
        if (m.noteSaved) {
            EXPECT_TRUE(nolby.holdsNote("a note at the end"));
        }
    }
}

// A notebook file the learner may not write: the app says so as it quits, and with a display
// asks whether to try again. A second signal (a logout's) ends it there and then.
TEST(EndingSignals, ASecondSignalEndsTheAppAtOnceNamingWhatCouldNotBeSaved) {
    test::XServer x;
    if (!x.running()) GTEST_SKIP() << x.why();
    Nolby nolby;
    nolby.variables = x.variables();
    const Notebook n = tides(0);
    const fs::path file = nolby.data() / "Notebooks" / NotebookFile::fileName(n.id);
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(AtomicFile::write(file, NotebookFile::encode(n)));
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    auto app = nolby.launch({"-open", QString::fromStdString(n.id.string()), "-write", "a note"});
    ASSERT_TRUE(app->waitForStarted(10000));
    // Running: its door is open (a later start made before then could become the instance).
    ASSERT_TRUE(test::eventually([&] { return nolby.listening(); }));
    ASSERT_EQ(nolby.run({}).code, 0);

    sendSignal(*app, SIGTERM);
    std::string err;
    ASSERT_TRUE(test::eventually([&] {
        err += app->readAllStandardError().toStdString();
        return err.find("asking whether to try again") != std::string::npos || app->state() == QProcess::NotRunning;
    })) << err;
    ASSERT_EQ(app->state(), QProcess::Running) << err << app->readAllStandardOutput().toStdString();  // it waits on the learner
    sendSignal(*app, SIGTERM);
    ASSERT_TRUE(app->waitForFinished(10000));
    err += app->readAllStandardError().toStdString();
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->exitCode(), 1);
    EXPECT_NE(err.find("nolby: couldn't save \u201CTides\u201D: the file is read-only; its changes since it was last "
                       "saved are lost\n"),
              std::string::npos)
        << err;
}
