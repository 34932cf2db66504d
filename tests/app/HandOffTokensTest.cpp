// What a launcher gives a later start for coming forward (a Wayland activation token, an X11
// startup id) travels with its request to the running instance: in the line (headless), in
// the X11 message that ends a startup sequence (headless), and through the hand-off in-process,
// to an instance of today and to one from before the tokens travelled.

#include "app/LaunchArguments.h"
#include "app/LearnLine.h"
#include "app/LearnShortcut.h"
#include "app/StartupNotice.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <vector>

namespace nolby {
namespace {

using Request = LearnLine::Request;
using Kind = LearnLine::Request::Kind;
using State = LearnLine::Read::State;

const std::string kLongest(LearnLine::kMaxToken, 't');

TEST(LearnLineTokens, TokensTravelWithEachKindOfRequest) {
    struct Case {
        Request sent;
        std::string line;
    };
    const Case cases[] = {
        {{Kind::show, "", "kwin-4f2a", ""}, "activation-token=kwin-4f2a show\n"},
        {{Kind::learn, "tides", "", "gnome-shell/nolby/1234-0-host_TIME99"},
         "startup-id=gnome-shell/nolby/1234-0-host_TIME99 learn tides\n"},
        {{Kind::open, "newest", "a=b\"c\\d", "id_TIME1"}, "activation-token=a=b\"c\\d startup-id=id_TIME1 open newest\n"},
        {{Kind::learn, "x", kLongest, kLongest},
         "activation-token=" + kLongest + " startup-id=" + kLongest + " learn x\n"},
        // None fit to send: the request goes without them.
        {{Kind::show, "", "with space", "x\ty"}, "show\n"},
        {{Kind::show, "", kLongest + "t", "caf\xc3\xa9"}, "show\n"},
        {{Kind::learn, "tides", "bell\x07", "nl\n"}, "learn tides\n"},
    };
    for (const auto& c : cases) {
        const std::string line = LearnLine::encode(c.sent);
        EXPECT_EQ(line, c.line);
        Request expected = c.sent;
        if (c.line.find("activation-token=") == std::string::npos) expected.activationToken.clear();
        if (c.line.find("startup-id=") == std::string::npos) expected.startupId.clear();
        EXPECT_EQ(LearnLine::decode(line), (LearnLine::Read{State::line, expected})) << line;
    }
}

TEST(LearnLineTokens, LinesWithoutTokensReadAsBeforeAndBadTokensAreGarbage) {
    struct Case {
        std::string bytes;
        State state;
        Request read;
    };
    const Case cases[] = {
        // As every sender before the tokens wrote them.
        {"show\n", State::line, {Kind::show, ""}},
        {"learn tides\n", State::line, {Kind::learn, "tides"}},
        {"open title:moons\n", State::line, {Kind::open, "title:moons"}},
        // Either order; a token-like word after the request's own is its text.
        {"startup-id=s activation-token=a show\n", State::line, {Kind::show, "", "a", "s"}},
        {"learn activation-token=a\n", State::line, {Kind::learn, "activation-token=a"}},
        {"activation-token=" + kLongest + " show\n", State::line, {Kind::show, "", kLongest}},
        // Garbage, like any line that is not a request.
        {"activation-token=a activation-token=b show\n", State::garbage, {}},
        {"startup-id=a startup-id=a show\n", State::garbage, {}},
        {"activation-token= show\n", State::garbage, {}},
        {"activation-token=" + kLongest + "t show\n", State::garbage, {}},
        {"activation-token=caf\xc3\xa9 show\n", State::garbage, {}},
        {"activation-token=a\tb show\n", State::garbage, {}},
        {"activation-token=a\n", State::garbage, {}},   // no request
        {"activation-token=a \n", State::garbage, {}},  // nor here
        {"activation-token=a  show\n", State::garbage, {}},
        {"wayland-token=a show\n", State::garbage, {}},
        {"Activation-Token=a show\n", State::garbage, {}},
        {"activation-token=a show me\n", State::garbage, {}},
        {"activation-token=a half a li", State::waiting, {}},
    };
    for (const auto& c : cases) {
        const LearnLine::Read read = LearnLine::decode(c.bytes);
        EXPECT_EQ(read.state, c.state) << ::testing::PrintToString(c.bytes);
        if (c.state == State::line) {
            EXPECT_EQ(read.request, c.read) << ::testing::PrintToString(c.bytes);
        }
    }
}

TEST(LearnLineTokens, AVariableIsATokenOnlyWhenItCouldTravel) {
    struct Case {
        const char* value;
        std::string token;
    };
    const Case cases[] = {
        {nullptr, ""},
        {"", ""},
        {"kwin-4f2a", "kwin-4f2a"},
        {kLongest.c_str(), kLongest},
        {"two words", ""},
        {"\xe2\x9c\x93", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(LearnLine::token(c.value), c.token) << (c.value ? c.value : "(unset)");
    const std::string tooLong = kLongest + "t";
    EXPECT_EQ(LearnLine::token(tooLong.c_str()), "");
}

// The switch that has the running app say how each later start brought its desk forward.
TEST(LearnLineTokens, TheHandOffLogIsASwitchOfItsOwn) {
    EXPECT_TRUE(LaunchArguments::parse({"nolby", "-log-hand-offs"}).logHandOffs);
    EXPECT_FALSE(LaunchArguments::parse({"nolby", "--log-hand-offs"}).logHandOffs);
    const LaunchArguments learning = LaunchArguments::parse({"nolby", "--learn", "-log-hand-offs"});
    EXPECT_TRUE(learning.logHandOffs);
    EXPECT_EQ(learning.learn, LaunchArguments::Learn{});  // the topic is asked for, not taken from the switch
}

// ---- The X11 message that ends a startup sequence ----

TEST(StartupNotice, TheRemoveMessageNamesTheIdQuotedWhereItMustBe) {
    struct Case {
        std::string id;
        std::string message;
    };
    const Case cases[] = {
        {"nolby-1_TIME42", "remove: ID=nolby-1_TIME42"},
        {"a\"b", "remove: ID=\"a\\\"b\""},
        {"back\\slash", "remove: ID=\"back\\\\slash\""},
    };
    for (const auto& c : cases) EXPECT_EQ(StartupNotice::removeMessage(c.id), c.message);
}

TEST(StartupNotice, AMessageGoesInPiecesOfTwentyBytesEndedByANul) {
    auto joined = [](const std::vector<StartupNotice::Piece>& pieces) {
        std::string all;
        for (const auto& piece : pieces) all.append(piece.data(), piece.size());
        return all;
    };
    struct Case {
        std::string message;
        size_t pieces;
    };
    const Case cases[] = {
        {"", 1}, {std::string(19, 'm'), 1}, {std::string(20, 'm'), 2}, {"remove: ID=nolby-1_TIME4242", 2},
    };
    for (const auto& c : cases) {
        const auto pieces = StartupNotice::pieces(c.message);
        EXPECT_EQ(pieces.size(), c.pieces) << c.message;
        std::string padded = c.message;
        padded.resize(20 * c.pieces, '\0');
        EXPECT_EQ(joined(pieces), padded) << c.message;
    }
}

TEST(StartupNotice, TheLaunchTimeIsReadFromTheIdsEnd) {
    struct Case {
        std::string id;
        std::optional<uint32_t> time;
    };
    const Case cases[] = {
        {"kde-1234-host-nolby-0_TIME4242", 4242u},
        {"a_TIME1_TIME77", 77u},
        {"x_TIME4294967295", 4294967295u},
        {"x_TIME4294967296", std::nullopt},  // not a 32-bit time
        {"x_TIME0", std::nullopt},
        {"x_TIME", std::nullopt},
        {"x_TIME12ab", std::nullopt},
        {"x_TIME-5", std::nullopt},
        {"no-time-here", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(StartupNotice::launchTime(c.id), c.time) << c.id;
}

// ---- Through the hand-off ----

class HandOffTokensTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("nolby-learn"); }

    // Hands `request` over from another thread while this one serves; what it came to.
    LearnShortcut::HandOff fromAnotherThread(const Request& request) {
        auto result = std::async(std::launch::async, [&] { return LearnShortcut::handOff(request, path()); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
        return result.get();
    }
};

TEST_F(HandOffTokensTest, TheRunningInstanceIsReachedWithTheLaunchersTokens) {
    LearnShortcut running(path());
    ASSERT_TRUE(running.listen());
    std::vector<Request> reached;
    QObject::connect(&running, &LearnShortcut::reached, [&](const Request& request) { reached.push_back(request); });
    const Request sent[] = {
        {Kind::learn, "tides", "kwin-4f2a", "menu-1_TIME4242"},
        {Kind::show, "", "", "menu-2_TIME4243"},
        {Kind::show, ""},
    };
    for (const Request& request : sent) {
        const size_t before = reached.size();
        EXPECT_EQ(fromAnotherThread(request), LearnShortcut::HandOff::taken);
        EXPECT_TRUE(QTest::qWaitFor([&] { return reached.size() > before; }, 10000));
    }
    EXPECT_EQ(reached, std::vector<Request>(std::begin(sent), std::end(sent)));
}

// An instance started before the tokens travelled reads the words it knows and drops any
// other line unanswered; a start with tokens still hands it its request, without them.
TEST_F(HandOffTokensTest, AnInstanceFromBeforeTheTokensIsHandedTheRequestWithoutThem) {
    QLocalServer before;
    ASSERT_TRUE(before.listen(path()));
    std::vector<std::string> lines, carriedOut;
    QObject::connect(&before, &QLocalServer::newConnection, [&] {
        QLocalSocket* socket = before.nextPendingConnection();
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [&, socket] {
            if (socket->property("answered").toBool()) {
                if (socket->readAll() == "go\n") carriedOut.push_back(lines.back());
                return;
            }
            if (!socket->canReadLine()) return;
            const std::string line = socket->readLine().trimmed().toStdString();
            lines.push_back(line);
            const std::string verb = line.substr(0, line.find(' '));
            if (verb != "show" && verb != "learn" && verb != "open") return socket->abort();
            socket->setProperty("answered", true);
            socket->write("ok\n");
        });
    });

    EXPECT_EQ(fromAnotherThread({Kind::learn, "tides", "kwin-4f2a", "menu-1_TIME4242"}), LearnShortcut::HandOff::taken);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !carriedOut.empty(); }, 10000));
    EXPECT_EQ(lines, (std::vector<std::string>{"activation-token=kwin-4f2a startup-id=menu-1_TIME4242 learn tides",
                                               "learn tides"}));
    EXPECT_EQ(carriedOut, (std::vector<std::string>{"learn tides"}));
}

}  // namespace
}  // namespace nolby
