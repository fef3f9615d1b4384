#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <filesystem>

#include "removal/LeftoverFinder.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;

std::string xmlInfoPlist(const std::string& identifier) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" +
           identifier + "</string></dict></plist>\n";
}

std::string binaryInfoPlist(const std::string& identifier) {
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "CFBundleIdentifier", plist_new_string(identifier.c_str()));
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(dict, &bytes, &length);
    std::string result(bytes, length);
    std::free(bytes);
    plist_free(dict);
    return result;
}

BundleGroup group(std::string root) {
    BundleGroup g;
    g.root = std::move(root);
    g.isBundle = true;
    return g;
}

class LeftoverFinderTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    LeftoverFolders folders{dir / "home", dir / "Library"};
    PlistBundleInfo bundleInfo;

    std::string app(const std::string& name, const std::string& infoPlist) {
        dir.write("Applications/" + name + "/Contents/Info.plist", infoPlist);
        return dir / ("Applications/" + name);
    }
    std::string user(const std::string& relative) {
        return dir.write("home/Library/" + relative, "x");
    }
    std::string userFolder(const std::string& relative) {
        return dir.makeDir("home/Library/" + relative);
    }
    std::string system(const std::string& relative) {
        return dir.write("Library/" + relative, "x");
    }
    std::vector<Leftover> find(const std::vector<std::string>& roots) {
        std::vector<BundleGroup> groups;
        for (const auto& root : roots) groups.push_back(group(root));
        return findLeftovers(groups, folders, bundleInfo);
    }
};

TEST_F(LeftoverFinderTest, GivenAnAppWithAnIdentifierWeShouldProposeEveryPlaceInOrder) {
    const std::string root = app("Example.app", xmlInfoPlist("com.example.app"));
    // Created in an order unlike the expected one, to show the result follows the places.
    const std::string logs = userFolder("Logs/Example");
    const std::string support = userFolder("Application Support/Example");
    const std::string scripts = userFolder("Application Scripts/com.example.app");
    const std::string webkit = userFolder("WebKit/com.example.app");
    const std::string saved = userFolder("Saved Application State/com.example.app.savedState");
    const std::string cookies = user("HTTPStorages/com.example.app.binarycookies");
    const std::string storage = userFolder("HTTPStorages/com.example.app");
    const std::string caches = userFolder("Caches/com.example.app");
    const std::string containers = userFolder("Containers/com.example.app");
    const std::string prefs = user("Preferences/com.example.app.plist");
    const std::string byHost = user("Preferences/ByHost/com.example.app.0123-4567.plist");
    user("Preferences/ByHost/com.example.application.plist");
    user("Preferences/ByHost/com.example.app");
    const std::string userAgent = user("LaunchAgents/com.example.app.helper.plist");
    user("LaunchAgents/com.example.app.helper.txt");
    const std::string systemAgent = system("LaunchAgents/com.example.app.plist");
    const std::string daemon = system("LaunchDaemons/com.example.app.plist");
    system("LaunchDaemons/com.example.app.tool.txt");
    system("LaunchDaemons/org.other.plist");
    const std::string helper = system("PrivilegedHelperTools/com.example.appagent");
    userFolder("Application Support/com.example.app");  // named after the identifier: not a match

    const std::vector<Leftover> expected = {
        {prefs, false, false, true},      {containers, false, false, true},
        {caches, false, false, true},     {storage, false, false, true},
        {cookies, false, false, true},    {saved, false, false, true},
        {webkit, false, false, true},     {scripts, false, false, true},
        {byHost, false, false, true},     {userAgent, false, false, true},
        {systemAgent, false, true, true}, {daemon, false, true, true},
        {helper, false, true, true},      {support, true, false, false},
        {logs, true, false, false},
    };
    EXPECT_EQ(find({root}), expected);
}

TEST_F(LeftoverFinderTest, GivenABinaryInfoPlistWeShouldReadItsIdentifierToo) {
    const std::string root = app("Binary.app", binaryInfoPlist("org.binary.tool"));
    const std::string caches = userFolder("Caches/org.binary.tool");
    EXPECT_EQ(find({root}), (std::vector<Leftover>{{caches, false, false, true}}));
}

TEST_F(LeftoverFinderTest, GivenNoUsableIdentifierWeShouldOnlyProposeTheNamePlaces) {
    const std::string support = userFolder("Application Support/Foo Bar");
    const std::string logs = userFolder("Logs/Foo Bar");
    userFolder("Caches/x");
    const std::vector<Leftover> nameMatches = {{support, true, false, false},
                                               {logs, true, false, false}};
    struct Case {
        const char* name;
        std::optional<std::string> infoPlist;
    };
    const Case cases[] = {
        {"no Info.plist", std::nullopt},
        {"no identifier", "<plist version=\"1.0\"><dict/></plist>"},
        {"empty identifier", xmlInfoPlist("")},
        {"parent folder", xmlInfoPlist("..")},
        {"current folder", xmlInfoPlist(".")},
        {"path", xmlInfoPlist("../Caches/x")},
    };
    for (const auto& c : cases) {
        test::TempDir apps;
        if (c.infoPlist)
            apps.write("Foo Bar.app/Contents/Info.plist", *c.infoPlist);
        else
            apps.makeDir("Foo Bar.app/Contents");
        EXPECT_EQ(find({apps / "Foo Bar.app"}), nameMatches) << c.name;
    }
}

TEST_F(LeftoverFinderTest, GivenRootsThatAreNotApplicationsWeShouldProposeNothing) {
    userFolder("Application Support/Foo");
    userFolder("Logs/Foo");
    userFolder("Application Support/tool");
    userFolder("Application Support/Foo.APP");
    EXPECT_TRUE(find({dir / "Plugins/Foo.plugin", dir / "bin/tool", dir / "Foo.APP"}).empty());
    EXPECT_TRUE(find({}).empty());
}

TEST_F(LeftoverFinderTest, GivenAppNamesWeShouldDropOnlyTheLastExtensionAndRefuseDotNames) {
    const std::string beta = userFolder("Application Support/Foo.Beta");
    userFolder("Application Support/Foo");
    userFolder("Logs/..");  // exists as the Logs folder's parent link; must never be proposed
    EXPECT_EQ(find({dir / "Apps/Foo.Beta.app", dir / "Apps/...app", dir / "Apps/..app"}),
              (std::vector<Leftover>{{beta, true, false, false}}));
}

TEST_F(LeftoverFinderTest, GivenTwoAppsSharingPathsWeShouldProposeEachPathOnce) {
    const std::string first = app("One.app", xmlInfoPlist("com.example.shared"));
    const std::string second = app("Two.app", xmlInfoPlist("com.example.shared"));
    const std::string caches = userFolder("Caches/com.example.shared");
    const std::string daemon = system("LaunchDaemons/com.example.shared.plist");
    const std::string twoSupport = userFolder("Application Support/Two");

    EXPECT_EQ(find({first, second}), (std::vector<Leftover>{{caches, false, false, true},
                                                            {daemon, false, true, true},
                                                            {twoSupport, true, false, false}}));
}

TEST_F(LeftoverFinderTest, GivenADanglingLinkWeShouldNotProposeIt) {
    const std::string root = app("Example.app", xmlInfoPlist("com.example.app"));
    fs::create_directories(dir / "home/Library/Caches");
    fs::create_symlink(dir / "nowhere", dir / "home/Library/Caches/com.example.app");
    EXPECT_TRUE(find({root}).empty());
}

TEST(Leftover, GivenTwoEntriesWeShouldCompareAndHashAllFourFields) {
    const Leftover base{"/p", false, false, true};
    const Leftover variants[] = {{"/q", false, false, true},
                                 {"/p", true, false, true},
                                 {"/p", false, true, true},
                                 {"/p", false, false, false}};
    EXPECT_EQ(std::hash<Leftover>{}(base),
              std::hash<Leftover>{}(Leftover{"/p", false, false, true}));
    for (const auto& other : variants) {
        EXPECT_NE(base, other);
        EXPECT_NE(std::hash<Leftover>{}(base), std::hash<Leftover>{}(other));
    }
}

}  // namespace
}  // namespace morvane
