// The web's page handed to the desktop's browser through xdg-open, with its answer: a
// browser took it, or there is none (xdg-open failed, or neither it nor any browser Qt
// knows of is installed). The programs here are stand-ins on a PATH of the test's own.
#include "ui/WebBrowser.h"

#include "../TempFolder.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

using namespace nolby;

namespace {

// PATH (and BROWSER) for the test's life, then as they were.
struct OwnPath {
    test::TempFolder folder;
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    std::optional<std::string> browser = std::getenv("BROWSER") ? std::optional<std::string>(std::getenv("BROWSER")) : std::nullopt;
    OwnPath() {
        setenv("PATH", folder.path.c_str(), 1);
        unsetenv("BROWSER");
    }
    ~OwnPath() {
        setenv("PATH", path.c_str(), 1);
        if (browser) setenv("BROWSER", browser->c_str(), 1);
    }
    // A stand-in xdg-open that notes the address it was given and ends with `status`.
    void xdgOpen(int status) {
        const std::filesystem::path program = folder.path / "xdg-open";
        std::ofstream(program) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << (folder.path / "asked").string() << "'\nexit "
                               << status << "\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
    std::string asked() const {
        std::ifstream in(folder.path / "asked");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

std::optional<bool> opened(const std::string& address) {
    std::optional<bool> answer;
    WebBrowser::open(address, [&](bool ok) { answer = ok; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000));
    return answer;
}

}  // namespace

TEST(WebBrowser, SaysWhetherABrowserTookTheAddress) {
    const std::string address = "https://en.wiktionary.org/wiki/xylophonically";
    {
        OwnPath path;  // neither xdg-open nor any browser
        EXPECT_EQ(opened(address), false);
    }
    {
        OwnPath path;
        path.xdgOpen(0);
        EXPECT_EQ(opened(address), true);
        EXPECT_EQ(path.asked(), address);
    }
    {
        OwnPath path;
        path.xdgOpen(3);  // what xdg-open says when no browser is there to open it
        EXPECT_EQ(opened(address), false);
        EXPECT_EQ(path.asked(), address);
    }
}
