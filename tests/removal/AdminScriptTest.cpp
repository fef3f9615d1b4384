#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "removal/AdminScript.hpp"
#include "removal/VolumeNames.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;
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

TEST(AdminScript, GivenAPlanWeShouldEnterTheCheckedTrashOnceAndMoveEachItemToItsName) {
    const AdminScriptPlan plan{
        "/Users/it's me/.Trash",
        501,
        MoveTool::bsd,
        {{"/Library/LaunchDaemons/com.example.app.plist", "com.example.app.plist"},
         {"/Library/PrivilegedHelperTools/o'clock $HOME", "o'clock $HOME 2"}}};
    EXPECT_EQ(adminScriptText(plan),
              "#!/bin/sh\n"
              "set -f\n"
              "cd -P '/Users/it'\\''s me/.Trash' 2>/dev/null || exit 3\n"
              "[ \"$(pwd -P)\" = '/Users/it'\\''s me/.Trash' ] || exit 3\n"
              "set -- $(ls -ldn .)\n"
              "[ \"$3\" = '501' ] || exit 3\n"
              "mv -n -h '/Library/LaunchDaemons/com.example.app.plist' "
              "'./com.example.app.plist' 2>/dev/null || true\n"
              "mv -n -h '/Library/PrivilegedHelperTools/o'\\''clock $HOME' "
              "'./o'\\''clock $HOME 2' 2>/dev/null || true\n");
    AdminScriptPlan gnu = plan;
    gnu.tool = MoveTool::gnu;
    gnu.moves.resize(1);
    EXPECT_TRUE(adminScriptText(gnu).ends_with(
        "mv -n -T '/Library/LaunchDaemons/com.example.app.plist' './com.example.app.plist' "
        "2>/dev/null || true\n"));
}

TEST(VolumeNames, GivenNamesWeShouldCompareThemAsTheMacsVolumesDo) {
    struct Case {
        const char* one;
        const char* other;
        bool same;
    };
    const Case cases[] = {
        {"com.Vendor.Helper.plist", "com.vendor.helper.plist", true},
        {"Caf\xc3\xa9.plist", "Cafe\xcc\x81.plist", true},  // é precomposed and decomposed
        {"\xc3\x89T\xc3\x89", "e\xcc\x81t\xc3\xa9", true},  // ÉTÉ and été
        {"Tool.app", "Tool.app ", false},
        {"a.plist", "b.plist", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(volumeNameKey(c.one) == volumeNameKey(c.other), c.same)
            << c.one << " / " << c.other;
}

TEST(AdminScript, GivenNamesTakenInTheTrashOrEarlierWeShouldPickNamesThatCompareUnlike) {
    test::TempDir dir;
    const std::string trash = dir.makeDir("Trash");
    dir.write("Trash/COM.EXAMPLE.APP.PLIST", "in the Trash before");
    dir.write("Trash/Caf\xc3\xa9", "in the Trash before");
    const std::vector<std::string> sources = {
        "/Library/LaunchAgents/com.Vendor.Helper.plist",
        "/Library/LaunchDaemons/com.Vendor.helper.plist",
        "/Library/LaunchDaemons/com.example.app.plist",
        "/Library/PrivilegedHelperTools/Cafe\xcc\x81",
        "/Library/LaunchDaemons/com.vendor.helper.plist 2/",
    };
    EXPECT_EQ(namesInTrash(sources, trash), (std::vector<AdminMove>{
                                                {sources[0], "com.Vendor.Helper.plist"},
                                                {sources[1], "com.Vendor.helper.plist 2"},
                                                {sources[2], "com.example.app.plist 2"},
                                                {sources[3], "Cafe\xcc\x81 2"},
                                                {sources[4], "com.vendor.helper.plist 2 2"},
                                            }));
}

// The script replayed as the current user with /bin/sh on a temporary tree.
class AdminScriptRun : public ::testing::Test {
  public:
    test::TempDir dir;
    std::string trash = dir.makeDir("home/.Trash");
    std::string elsewhere = dir.makeDir("elsewhere");
    std::string agent = dir.write("Library/LaunchAgents/com.Vendor.Helper.plist", "agent");
    std::string daemon = dir.write("Library/LaunchDaemons/com.Vendor.helper.plist", "daemon");

    AdminScriptPlan plan() const {
        return {fs::canonical(trash).string(), static_cast<unsigned>(::getuid()), MoveTool::gnu,
                namesInTrash({agent, daemon}, trash)};
    }
    int run(const AdminScriptPlan& plan) const {
        const auto script = dir.write("cleanup.sh", adminScriptText(plan));
        const int status = std::system(("/bin/sh '" + script + "'").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void expectNothingMoved() const {
        EXPECT_EQ(contentOf(agent), "agent");
        EXPECT_EQ(contentOf(daemon), "daemon");
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
};

TEST_F(AdminScriptRun, GivenItsTrashWeShouldMoveEveryItemInWithoutReplacingAnything) {
    dir.write("home/.Trash/com.vendor.helper.plist", "trashed before");
    EXPECT_EQ(run(plan()), 0);
    EXPECT_EQ(contentOf(trash + "/com.vendor.helper.plist"), "trashed before");
    EXPECT_EQ(contentOf(trash + "/com.Vendor.Helper.plist 2"), "agent");
    EXPECT_EQ(contentOf(trash + "/com.Vendor.helper.plist 3"), "daemon");
    EXPECT_FALSE(fs::exists(agent));
    EXPECT_FALSE(fs::exists(daemon));
}

TEST_F(AdminScriptRun, GivenATrashThatIsMissingALinkOrNotTheUsersWeShouldMoveNothing) {
    struct Case {
        const char* name;
        void (*change)(const AdminScriptRun&, AdminScriptPlan&);
    };
    const Case cases[] = {
        {"missing", [](const AdminScriptRun& t, AdminScriptPlan&) { fs::remove(t.trash); }},
        {"replaced by a link",
         [](const AdminScriptRun& t, AdminScriptPlan&) {
             fs::remove(t.trash);
             fs::create_directory_symlink(t.elsewhere, t.trash);
         }},
        {"another owner", [](const AdminScriptRun&, AdminScriptPlan& plan) { plan.ownerUid += 1; }},
    };
    for (const auto& c : cases) {
        AdminScriptPlan written = plan();
        c.change(*this, written);  // between writing the script and running it
        EXPECT_EQ(run(written), adminTrashRefusedStatus) << c.name;
        expectNothingMoved();
        fs::remove(trash);
        fs::create_directory(trash);
    }
}

TEST_F(AdminScriptRun, GivenSomethingPlantedAtADestinationWeShouldNeitherReplaceNorFollowIt) {
    const AdminScriptPlan written = plan();
    fs::create_directory_symlink(elsewhere, trash + "/" + written.moves[0].name);
    dir.write("home/.Trash/" + written.moves[1].name, "planted");
    EXPECT_EQ(run(written), 0);
    expectNothingMoved();
    EXPECT_TRUE(fs::is_symlink(trash + "/" + written.moves[0].name));
    EXPECT_EQ(contentOf(trash + "/" + written.moves[1].name), "planted");
}

}  // namespace
}  // namespace morvane
