#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <filesystem>

#include "platform/ApplicationFolders.hpp"
#include "removal/BackgroundBundleIndex.hpp"
#include "removal/BundleIdentifierIndex.hpp"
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
    BundleIdentifierIndex recorded;  // the bundles another scan recorded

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
        return findLeftovers(groups, folders, bundleInfo, {&recorded});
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
    // The identifier runs straight on into "agent": maybe another vendor's, so only a guess.
    const std::string helper = system("PrivilegedHelperTools/com.example.appagent");
    userFolder("Application Support/com.example.app");  // named after the identifier: not a match

    const std::vector<Leftover> expected = {
        {prefs, false, false, true},      {containers, false, false, true},
        {caches, false, false, true},     {storage, false, false, true},
        {cookies, false, false, true},    {saved, false, false, true},
        {webkit, false, false, true},     {scripts, false, false, true},
        {byHost, false, false, true},     {userAgent, false, false, true},
        {systemAgent, false, true, true}, {daemon, false, true, true},
        {helper, true, true, false},      {support, true, false, false},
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

    const auto found = find({first, second});
    EXPECT_EQ(found, (std::vector<Leftover>{{caches, false, false, true},
                                            {daemon, false, true, true},
                                            {twoSupport, true, false, false}}));
    // Each remembers the applications it was found for.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].applications, (std::vector<std::string>{first, second}));
    EXPECT_EQ(found[1].applications, (std::vector<std::string>{first, second}));
    EXPECT_EQ(found[2].applications, (std::vector<std::string>{second}));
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

namespace morvane {
namespace {

// One application selected for removal, one entry in one place, and maybe another bundle that
// holds the same identifier: is the entry proposed, and how?
TEST_F(LeftoverFinderTest, GivenAnEntryAndOtherHoldersWeShouldProposeOnlyWhatIsTheAppsAlone) {
    enum class Holder { none, stays, gone, alsoSelected, insideSelected };
    struct Expected {
        bool proposed;
        bool on;
        bool fuzzy;
    };
    struct Case {
        const char* identifier;
        const char* entry;  // relative to the test folder: home/Library/... or Library/...
        Holder holder;
        Expected expected;
    };
    constexpr Expected absent{false, false, false};
    constexpr Expected reliable{true, true, false};
    constexpr Expected guess{true, false, true};
    const Case cases[] = {
        {"com.example.app", "Library/LaunchDaemons/com.example.app.plist", Holder::none, reliable},
        {"com.example.app", "Library/LaunchDaemons/com.example.app.plist", Holder::stays, absent},
        {"com.example.app", "home/Library/Preferences/com.example.app.plist", Holder::stays,
         absent},
        {"com.example.app", "home/Library/Containers/com.example.app/Data", Holder::stays, absent},
        {"com.example.app", "home/Library/Containers/com.example.app/Data", Holder::gone, reliable},
        {"com.example.app", "home/Library/Caches/com.example.app/x", Holder::alsoSelected,
         reliable},
        {"com.example.app", "home/Library/Caches/com.example.app/x", Holder::insideSelected,
         reliable},
        {"com.example.app", "home/Library/Application Support/Editor/x", Holder::stays, guess},
        {"com.example.app", "Library/PrivilegedHelperTools/com.example.app", Holder::none,
         reliable},
        {"com.example.app", "Library/PrivilegedHelperTools/com.example.app.helper", Holder::none,
         reliable},
        {"com.example.app", "Library/PrivilegedHelperTools/com.example.appagent", Holder::none,
         guess},
        {"com.foo", "Library/PrivilegedHelperTools/com.footprint.agent", Holder::none, guess},
        {"com.foo", "Library/LaunchDaemons/com.foobar.updater.plist", Holder::none, guess},
        {"com.foo", "home/Library/LaunchAgents/com.foobar.plist", Holder::none, guess},
        {"com.foo", "Library/LaunchDaemons/com.foo.plist", Holder::none, reliable},
        {"com.foo", "Library/LaunchDaemons/com.foo.tool.txt", Holder::none, absent},
        {"com.foo", "home/Library/Preferences/ByHost/com.foo.0123.plist", Holder::none, reliable},
        {"com.foo", "home/Library/Preferences/ByHost/com.foobar.plist", Holder::none, absent},
        {"com", "Library/PrivilegedHelperTools/com.footprint.agent", Holder::none, absent},
        {"com", "Library/LaunchDaemons/com.plist", Holder::none, absent},
        {"com", "home/Library/Preferences/ByHost/com.0123.plist", Holder::none, absent},
        {"com", "home/Library/Caches/com/x", Holder::none, reliable},
    };
    for (const auto& c : cases) {
        test::TempDir tree;
        folders = {tree / "home", tree / "Library"};
        const std::string root =
            tree.write("Old/Editor.app/Contents/Info.plist", xmlInfoPlist(c.identifier));
        const std::string oldCopy = tree / "Old/Editor.app";
        std::vector<std::string> selected = {oldCopy};
        std::string holder = tree / "Applications/Editor.app";
        switch (c.holder) {
            case Holder::none:
                break;
            case Holder::stays:
                tree.makeDir("Applications/Editor.app/Contents");
                break;
            case Holder::gone:
                break;
            case Holder::alsoSelected:
                tree.makeDir("Applications/Editor.app/Contents");
                selected.push_back(holder);
                break;
            case Holder::insideSelected:
                holder = tree.makeDir("Old/Editor.app/Contents/Helpers/Editor.app");
                break;
        }
        recorded = c.holder == Holder::none
                       ? BundleIdentifierIndex()
                       : BundleIdentifierIndex({{c.identifier, {oldCopy, holder}}});
        const std::string entry = tree.write(c.entry, "x");
        // The entry itself, or the folder right below a place that holds it.
        const std::string relative = c.entry;
        std::string proposedPath = entry;
        if (relative.ends_with("/x") || relative.ends_with("/Data"))
            proposedPath = fs::path(entry).parent_path().string();

        const auto found = find(selected);
        const auto it = std::find_if(found.begin(), found.end(),
                                     [&](const Leftover& l) { return l.path == proposedPath; });
        const std::string label = std::string(c.identifier) + " " + c.entry + " holder " +
                                  std::to_string(static_cast<int>(c.holder));
        ASSERT_EQ(it != found.end(), c.expected.proposed) << label;
        if (it == found.end()) continue;
        EXPECT_EQ(it->on, c.expected.on) << label;
        EXPECT_EQ(it->fuzzy, c.expected.fuzzy) << label;
        EXPECT_EQ(it->system, relative.starts_with("Library/")) << label;
    }
}

TEST_F(LeftoverFinderTest, GivenAGuessOfOneAppThatIsAnotherSelectedAppsOwnWeShouldSwitchItOn) {
    const std::string foo = app("Foo.app", xmlInfoPlist("com.foo"));
    const std::string foobar = app("Foobar.app", xmlInfoPlist("com.foobar"));
    const std::string daemon = system("LaunchDaemons/com.foobar.updater.plist");
    EXPECT_EQ(find({foo}), (std::vector<Leftover>{{daemon, true, true, false}}));
    EXPECT_EQ(find({foo, foobar}), (std::vector<Leftover>{{daemon, false, true, true}}));
}

// The old copy in a subfolder of the applications folder shares its identifier with the copy
// that stays; nothing named after the identifier may be proposed for it.
TEST_F(LeftoverFinderTest, GivenTheInstalledApplicationsWeShouldKeepTheDataOfTheCopyThatStays) {
    const std::string current = app("Editor.app", xmlInfoPlist("com.example.editor"));
    const std::string oldCopy = app("Old/Editor 2019.app", xmlInfoPlist("com.example.editor"));
    app("Old/Nested/Deep.app", xmlInfoPlist("com.example.deep"));  // three levels: not looked at
    const std::string deep = app("Deep.app", xmlInfoPlist("com.example.deep"));
    userFolder("Containers/com.example.editor");
    system("LaunchDaemons/com.example.editor.plist");
    const std::string deepCaches = userFolder("Caches/com.example.deep");
    const std::string oldSupport = userFolder("Application Support/Editor 2019");
    ApplicationFolders installed({dir / "Applications", dir / "nowhere"}, bundleInfo);

    EXPECT_EQ(findLeftovers({group(oldCopy), group(deep)}, folders, bundleInfo, {&installed}),
              (std::vector<Leftover>{{oldSupport, true, false, false},
                                     {deepCaches, false, false, true}}));
    auto holders = installed.rootsHolding({"com.example.editor", "com.example.deep", "org.none"});
    for (auto& [identifier, roots] : holders) std::sort(roots.begin(), roots.end());
    EXPECT_EQ(holders, (RootsByIdentifier{{"com.example.deep", {deep}},
                                          {"com.example.editor", {current, oldCopy}}}));

    // Asked again after the copy that stayed changed its identifier: read afresh.
    dir.write("Applications/Editor.app/Contents/Info.plist", xmlInfoPlist("com.example.editor2"));
    EXPECT_EQ(installed.rootsHolding({"com.example.editor", "com.example.editor2"}),
              (RootsByIdentifier{{"com.example.editor", {oldCopy}},
                                 {"com.example.editor2", {current}}}));
}

TEST(BundleIdentifierIndex, GivenHitsOfEveryKindWeShouldIndexEachBundleRootOnce) {
    test::TempDir dir;
    dir.write("A.app/Contents/Info.plist", xmlInfoPlist("com.example.a"));
    dir.write("B.app/Contents/Info.plist", xmlInfoPlist("com.example.a"));
    dir.write("C.framework/Versions/Current/Resources/Info.plist", xmlInfoPlist("com.example.c"));
    dir.makeDir("NoInfo.app/Contents");
    const PlistBundleInfo bundleInfo;
    const std::vector<std::string> hits = {
        dir / "A.app/Contents/MacOS/A",      dir / "A.app/Contents/MacOS/helper",
        dir / "B.app/Contents/MacOS/B",      dir / "C.framework/Versions/A/C",
        dir / "NoInfo.app/Contents/MacOS/x", dir / "bin/tool"};
    EXPECT_EQ(indexBundleIdentifiers(hits, bundleInfo).all(),
              (RootsByIdentifier{{"com.example.a", {dir / "A.app", dir / "B.app"}},
                                 {"com.example.c", {dir / "C.framework"}}}));

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_TRUE(indexBundleIdentifiers(hits, bundleInfo, stopped.get_token()).all().empty());
}

// Without a thread the index is built at once rather than left stale: a stale one could let a
// removal propose the data of a copy that stays.
TEST(BackgroundBundleIndex, GivenNoThreadWeShouldBuildTheIndexAtOnce) {
    test::TempDir dir;
    dir.write("A.app/Contents/Info.plist", xmlInfoPlist("com.example.a"));
    const PlistBundleInfo bundleInfo;
    BackgroundBundleIndex index(&bundleInfo,
                                [](ThreadBody) -> std::optional<std::jthread> { return {}; });

    BinaryHit hit;
    hit.path = dir / "A.app/Contents/MacOS/A";
    index.rebuild(std::vector<BinaryHit>{hit});

    EXPECT_EQ(index.current()->all(), (RootsByIdentifier{{"com.example.a", {dir / "A.app"}}}));
}

}  // namespace
}  // namespace morvane
