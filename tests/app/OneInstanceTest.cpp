// A start claiming its data folder, played in-process: the running instance's door on the main
// thread (served only when the test lets it) and its hold on the folder as a lock the test
// takes and lets go, the start on a thread of its own. What the start says, and what it becomes
// when the instance answers late, never, or ends while it waits.
#include "app/LearnShortcut.h"
#include "app/OneInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace nolby {
namespace {

using ClaimOutcome = OneInstance::Claim::Outcome;
using SaidLines = std::vector<std::string>;

class OneInstanceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::filesystem::path folder() const { return dir.path().toStdString(); }
    QString door() const { return dir.filePath("nolby-learn"); }

    // Soon said, short waits: the behaviour, not the figures, is what is tested.
    OneInstance::Patience patience{/*listenMs*/ 3000, /*answerMs*/ 20000, /*sayMs*/ 100};

    // The start, on its own thread; what it said so far.
    std::future<OneInstance::Claim> start(const LearnLine::Request& request = {LearnLine::Request::Kind::learn, "tides"}) {
        return std::async(std::launch::async, [this, request] {
            return OneInstance::claim(request, folder(), door(), [this](std::string_view line) {
                std::lock_guard lock(mutex_);
                said_.emplace_back(line);
            }, patience);
        });
    }
    SaidLines said() {
        std::lock_guard lock(mutex_);
        return said_;
    }
    void forget() {
        std::lock_guard lock(mutex_);
        said_.clear();
    }
    // Waits, without serving the door, until the start has said `line`.
    bool saysMeanwhile(std::string_view line) {
        for (int i = 0; i < 1000; ++i) {
            for (const std::string& l : said())
                if (l == line) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Serves the door until the start has come to its end.
    static OneInstance::Claim ended(std::future<OneInstance::Claim>& claim) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return claim.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                    30000));
        return claim.get();
    }

private:
    std::mutex mutex_;
    SaidLines said_;
};

const std::string waitingLine(OneInstance::kWaiting), endedLine(OneInstance::kEnded),
    noneAnswersLine(OneInstance::kNoneAnswers);

// The instance is busy when the start reaches it: the start says it waits before the answer
// comes, and hands its request over once it does.
TEST_F(OneInstanceTest, AStartSaysItWaitsForAnInstanceThatAnswersLate) {
    auto holder = FolderLock::take(folder());
    LearnShortcut running(door());
    ASSERT_TRUE(running.listen());
    std::vector<std::string> topics;
    running.onLearn = [&](const std::string& topic) { topics.push_back(topic); };

    auto claim = start();
    ASSERT_TRUE(saysMeanwhile(waitingLine));
    EXPECT_EQ(ended(claim).outcome, ClaimOutcome::handedOff);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !topics.empty(); }, 10000));
    EXPECT_EQ(topics, (std::vector<std::string>{"tides"}));
    EXPECT_EQ(said(), (SaidLines{waitingLine}));
}

// The instance the start waits for ends without answering, however it goes: the start opens
// as the folder's instance, saying so, rather than being refused by one that is gone.
TEST_F(OneInstanceTest, AStartWhoseInstanceEndsWhileItWaitsOpensItselfAndSaysSo) {
    struct Case {
        const char* name;
        bool answersByClosing;  // the door takes the connection and closes it unanswered (ending)
    };
    for (const Case c : {Case{"its door hung", false}, Case{"its door closed unanswered", true}}) {
        SCOPED_TRACE(c.name);
        auto holder = FolderLock::take(folder());
        auto hung = std::make_unique<QLocalServer>();
        ASSERT_TRUE(hung->listen(door()));
        if (c.answersByClosing)
            QObject::connect(hung.get(), &QLocalServer::newConnection, [&] { hung->nextPendingConnection()->abort(); });

        auto claim = start();
        ASSERT_TRUE(saysMeanwhile(waitingLine));
        QTest::qWait(200);  // served: a door that closes has closed by now
        EXPECT_EQ(claim.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        holder.reset();  // the instance ends
        hung.reset();
        const OneInstance::Claim got = ended(claim);
        EXPECT_EQ(got.outcome, ClaimOutcome::owner);
        ASSERT_TRUE(got.lock);
        EXPECT_EQ(got.lock->state(), FolderLock::State::held);
        EXPECT_EQ(said(), (SaidLines{waitingLine, endedLine}));
        forget();
    }
}

// One that never answers and still holds the folder refuses the start, which said it waited.
TEST_F(OneInstanceTest, AStartRefusedByAnInstanceThatStillHoldsTheFolderSaidItWaited) {
    auto holder = FolderLock::take(folder());
    QLocalServer hung;
    ASSERT_TRUE(hung.listen(door()));
    patience.answerMs = 600;
    auto claim = start();
    const OneInstance::Claim got = ended(claim);
    EXPECT_EQ(got.outcome, ClaimOutcome::refused);
    EXPECT_EQ(said(), (SaidLines{waitingLine}));
    EXPECT_EQ(holder->state(), FolderLock::State::held);
}

// Opening as the instance: silently on a folder no one has opened; saying so where the door of
// one that ended is left, or where the folder's holder, still opening its door, ended instead.
TEST_F(OneInstanceTest, AStartOpensItselfSayingWhyOnlyWhereItFoundAnother) {
    {
        auto claim = start();
        EXPECT_EQ(ended(claim).outcome, ClaimOutcome::owner);
        EXPECT_EQ(said(), SaidLines{});
    }
    forget();
    {
        // A socket bound at the door and closed, as an instance that crashed leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = door().toStdString();
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        auto claim = start();
        EXPECT_EQ(ended(claim).outcome, ClaimOutcome::owner);
        EXPECT_EQ(said(), SaidLines{noneAnswersLine});
        std::filesystem::remove(path);
    }
    forget();
    {
        auto holder = FolderLock::take(folder());
        auto claim = start();
        ASSERT_TRUE(saysMeanwhile(waitingLine));
        holder.reset();
        EXPECT_EQ(ended(claim).outcome, ClaimOutcome::owner);
        EXPECT_EQ(said(), (SaidLines{waitingLine, endedLine}));
    }
}

}  // namespace
}  // namespace nolby
