// `nolby --help`, `-h` and an option the app does not know: the usage, and the app ends
// before it needs a display (none is given: a Qt application made here would abort). The
// manual page names every option the usage does.
#include "app/Usage.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

using namespace nolby;

namespace {

struct Ran {
    int status = -1;
    std::string out, err;
};

Ran started(const QStringList& arguments) {
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"}) env.remove(name);
    env.insert("QT_QPA_PLATFORM", "xcb");
    app.setProcessEnvironment(env);
    app.start(QCoreApplication::applicationDirPath() + "/nolby", arguments);
    if (!app.waitForFinished(30000)) {
        app.kill();
        app.waitForFinished();
    }
    Ran ran;
    if (app.exitStatus() == QProcess::NormalExit) ran.status = app.exitCode();
    ran.out = app.readAllStandardOutput().toStdString();
    ran.err = app.readAllStandardError().toStdString();
    return ran;
}

}  // namespace

TEST(Usage, HelpAndUnknownOptionsAnswerWithoutADisplay) {
    const std::string usage(Usage::text());
    ASSERT_EQ(usage.rfind("usage: nolby", 0), 0u);
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        const Ran ran = started({help});
        EXPECT_EQ(ran.status, 0);
        EXPECT_EQ(ran.out, usage);
        EXPECT_EQ(ran.err, "");
    }
    // After other options too, and not when it is the value of one.
    EXPECT_EQ(started({"-open", "new", "--help"}).status, 0);
    for (const QStringList& unknown : QList<QStringList>{{"--bogus"}, {"-open", "new", "-x"}, {"--learn", "fractions", "--halp"}}) {
        SCOPED_TRACE(unknown.join(' ').toStdString());
        const Ran ran = started(unknown);
        EXPECT_EQ(ran.status, 2);
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err, "nolby: unknown option " + unknown.last().toStdString() + "\n" + usage);
    }
}

TEST(Usage, WhatIsAnOption) {
    // The app's own, Qt's (with one dash or two, a value after "=" or as the next argument),
    // values of options, and words that are no options at all.
    const std::vector<std::vector<const char*>> starts = {
        {"nolby"},
        {"nolby", "--learn", "-fractions"},  // a topic may begin with a dash
        {"nolby", "--learn", "-open", "new"},
        {"nolby", "-page", "-2", "-writeAt", "-5,3", "-write", "-note"},
        {"nolby", "-platform", "offscreen", "--style=fusion", "-reverse", "-qwindowgeometry", "10x10"},
        {"nolby", "topic", "-", "--version"},
    };
    for (const auto& args : starts) EXPECT_EQ(Usage::answered(int(args.size()), args.data()), std::nullopt) << args.back();
    EXPECT_TRUE(Usage::isOption("-open"));
    EXPECT_TRUE(Usage::isOption("--learn"));
    EXPECT_FALSE(Usage::isOption("-platform"));
    EXPECT_FALSE(Usage::isOption("fractions"));
}

TEST(Usage, TheManualPageNamesEveryOption) {
    std::ifstream in(std::string(NOLBY_SOURCE_DIR) + "/resources/man/nolby.1");
    std::string page(std::istreambuf_iterator<char>(in), {});
    ASSERT_FALSE(page.empty());
    page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
    const std::string usage(Usage::text());
    const std::regex option(R"((^|\s)(--?[a-zA-Z][a-zA-Z-]*))");
    int named = 0;
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[2];
        if (name == "-platform" || name == "-style" || name == "-reverse") continue;  // Qt's
        ++named;
        EXPECT_TRUE(std::regex_search(page, std::regex("(^|[ .])" + name + "([ \\n]|$)"))) << name;
    }
    EXPECT_GT(named, 20);
}
