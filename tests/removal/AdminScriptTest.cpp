#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>

#include "removal/AdminScript.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

using test::contentOf;

// What /bin/sh makes of `word` when it appears as an argument of printf.
std::string shellSees(const std::string& word) {
    const std::string command = "printf '%s' " + word;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string output;
    std::array<char, 256> buffer{};
    while (const auto got = std::fread(buffer.data(), 1, buffer.size(), pipe.get()))
        output.append(buffer.data(), got);
    return output;
}

TEST(AdminScript, GivenTextWeShouldQuoteItAsOneLiteralShellWord) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    const Case cases[] = {
        {"/Library/LaunchDaemons/x.plist", "'/Library/LaunchDaemons/x.plist'"},
        {"/Library/LaunchDaemons/o'clock.plist", "'/Library/LaunchDaemons/o'\\''clock.plist'"},
        {"", "''"},
        {"''", "''\\'''\\'''"},
        {"/a b/$(echo x)/`id`/\"q\"/\\n", "'/a b/$(echo x)/`id`/\"q\"/\\n'"},
        {"line\nbreak", "'line\nbreak'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shellQuote(c.text), c.quoted) << c.text;
        EXPECT_EQ(shellSees(shellQuote(c.text)), c.text) << c.text;
    }
}

TEST(AdminScript, GivenSystemPathsWeShouldWriteOneNeverFailingMoveLinePerPath) {
    EXPECT_EQ(adminScriptText({"/Library/LaunchDaemons/com.example.app.plist",
                               "/Library/PrivilegedHelperTools/o'clock $HOME"},
                              "/Users/me"),
              "#!/bin/sh\n"
              "mv -f '/Library/LaunchDaemons/com.example.app.plist' '/Users/me/.Trash'/ "
              "2>/dev/null || true\n"
              "mv -f '/Library/PrivilegedHelperTools/o'\\''clock $HOME' '/Users/me/.Trash'/ "
              "2>/dev/null || true\n");
    EXPECT_EQ(adminScriptText({}, "/Users/me"), "#!/bin/sh\n");
    EXPECT_EQ(adminScriptText({"/x"}, "/Users/it's me"),
              "#!/bin/sh\nmv -f '/x' '/Users/it'\\''s me/.Trash'/ 2>/dev/null || true\n");
}

}  // namespace
}  // namespace morvane

#include <sys/wait.h>

#include <fstream>

namespace morvane {
namespace {

// Given an item of the same name already in the Trash, and two system items sharing a name,
// running the script must move all three in without replacing anything.
TEST(AdminScript, GivenNamesAlreadyInTheTrashWeShouldMoveWithoutReplacingAnything) {
    test::TempDir dir;
    const auto home = dir / "home";
    dir.write("home/.Trash/com.example.app.plist", "trashed before");
    const auto agent = dir.write("Library/LaunchAgents/com.example.app.plist", "agent");
    const auto daemon = dir.write("Library/LaunchDaemons/com.example.app.plist", "daemon");
    const auto script = dir.write("cleanup.sh", adminScriptText({agent, daemon}, home));
    EXPECT_NE(contentOf(script).find("'" + home + "/.Trash/com.example.app.plist 2'"),
              std::string::npos)
        << contentOf(script);

    const int status = std::system(("/bin/sh '" + script + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(contentOf(home + "/.Trash/com.example.app.plist"), "trashed before");
    EXPECT_EQ(contentOf(home + "/.Trash/com.example.app.plist 2"), "agent");
    EXPECT_EQ(contentOf(home + "/.Trash/com.example.app.plist 3"), "daemon");
}

}  // namespace
}  // namespace morvane
