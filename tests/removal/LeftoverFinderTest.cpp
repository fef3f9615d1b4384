#include <gtest/gtest.h>
#include <plist/plist.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <thread>

#include "removal/ApplicationFolders.hpp"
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

// One application removed (Old/Old.app), one entry in one place, and maybe another bundle that
// holds the same identifier or a longer one beginning with it: is the entry proposed, and how?
// The other bundle is found where bundles are installed (the standard folders, under the test
// folder) or only recorded by a scan.
TEST_F(LeftoverFinderTest, GivenAnEntryAndOtherBundlesWeShouldProposeOnlyWhatIsTheAppsAlone) {
    struct OtherBundle {
        const char* bundle = nullptr;      // relative to the test folder; none: no other bundle
        const char* holds = nullptr;       // the identifier its Info.plist holds now; none: gone
        const char* recordedAs = nullptr;  // the identifier a scan recorded for it; none: not
        bool selected = false;             // removed together with Old.app
    };
    struct Expected {
        bool proposed;
        bool on;
        bool fuzzy;
    };
    struct Case {
        const char* identifier;  // of Old.app
        const char* entry;       // relative to the test folder: home/Library/... or Library/...
        OtherBundle other;
        Expected expected;
    };
    constexpr Expected absent{false, false, false};
    constexpr Expected reliable{true, true, false};
    constexpr Expected guess{true, false, true};
    constexpr OtherBundle none{};
    constexpr OtherBundle recordedCopy{"Elsewhere/Editor.app", "com.example.app",
                                       "com.example.app"};
    constexpr OtherBundle recordedGone{"Elsewhere/Editor.app", nullptr, "com.example.app"};
    constexpr OtherBundle selectedCopy{"Applications/Editor.app", "com.example.app", nullptr, true};
    constexpr OtherBundle copyInside{"Old/Old.app/Contents/Helpers/Editor.app", "com.example.app",
                                     "com.example.app"};
    constexpr OtherBundle longer{"Applications/Other.app", "com.vendor.other"};
    const auto copyAt = [](const char* bundle) { return OtherBundle{bundle, "com.vendor"}; };
    constexpr const char* vendorContainer = "home/Library/Containers/com.vendor";
    constexpr const char* otherDaemon = "Library/LaunchDaemons/com.vendor.other.helper.plist";
    const Case cases[] = {
        // The identifier itself, held by another bundle or not.
        {"com.example.app", "Library/LaunchDaemons/com.example.app.plist", none, reliable},
        {"com.example.app", "Library/LaunchDaemons/com.example.app.plist", recordedCopy, absent},
        {"com.example.app", "home/Library/Preferences/com.example.app.plist", recordedCopy, absent},
        {"com.example.app", "home/Library/Containers/com.example.app", recordedCopy, absent},
        {"com.example.app", "home/Library/Containers/com.example.app", recordedGone, reliable},
        {"com.example.app", "home/Library/Caches/com.example.app", selectedCopy, reliable},
        {"com.example.app", "home/Library/Caches/com.example.app", copyInside, reliable},
        {"com.example.app", "home/Library/Application Support/Old", recordedCopy, guess},
        // How far a listed entry's name may run on.
        {"com.example.app", "Library/PrivilegedHelperTools/com.example.app", none, reliable},
        {"com.example.app", "Library/PrivilegedHelperTools/com.example.app.helper", none, reliable},
        {"com.example.app", "Library/PrivilegedHelperTools/com.example.appagent", none, guess},
        {"com.foo", "Library/PrivilegedHelperTools/com.footprint.agent", none, guess},
        {"com.foo", "Library/LaunchDaemons/com.foobar.updater.plist", none, guess},
        {"com.foo", "home/Library/LaunchAgents/com.foobar.plist", none, guess},
        {"com.foo", "Library/LaunchDaemons/com.foo.plist", none, reliable},
        {"com.foo", "Library/LaunchDaemons/com.foo.tool.txt", none, absent},
        {"com.foo", "home/Library/Preferences/ByHost/com.foo.0123.plist", none, reliable},
        {"com.foo", "home/Library/Preferences/ByHost/com.foobar.plist", none, absent},
        {"com", "Library/PrivilegedHelperTools/com.footprint.agent", none, absent},
        {"com", "Library/LaunchDaemons/com.plist", none, absent},
        {"com", "home/Library/Preferences/ByHost/com.0123.plist", none, absent},
        {"com", "home/Library/Caches/com", none, reliable},
        // A longer identifier of a bundle that stays wins in every place matched by prefix.
        {"com.vendor", "home/Library/LaunchAgents/com.vendor.other.agent.plist", longer, absent},
        {"com.vendor", "Library/LaunchAgents/com.vendor.other.agent.plist", longer, absent},
        {"com.vendor", otherDaemon, longer, absent},
        {"com.vendor", "home/Library/Preferences/ByHost/com.vendor.other.ABCD.plist", longer,
         absent},
        {"com.vendor", "Library/PrivilegedHelperTools/com.vendor.other.helper", longer, absent},
        {"com.vendor",
         "Library/PrivilegedHelperTools/com.vendorx.helper",
         {"Applications/X.app", "com.vendorx"},
         absent},
        {"com.vendor", "Library/LaunchDaemons/com.vendor.helper.plist", longer, reliable},
        {"com.vendor", "home/Library/Preferences/com.vendor.plist", longer, reliable},
        {"com.vendor",
         otherDaemon,
         {"Applications/Other.app", "com.vendor.other", nullptr, true},
         reliable},
        {"com.vendor",
         otherDaemon,
         {"Elsewhere/Other.app", "com.vendor.other", "com.vendor.other"},
         absent},
        {"com.vendor", otherDaemon, {"Elsewhere/Other.app", nullptr, "com.vendor.other"}, reliable},
        // A recorded bundle that holds another identifier now.
        {"com.vendor",
         vendorContainer,
         {"Elsewhere/Copy.app", "com.elsewhere", "com.vendor"},
         reliable},
        // Holders wherever bundles are installed, and where they are not looked for.
        {"com.vendor", vendorContainer, copyAt("Applications/Suite/Tools/Old.app"), absent},
        {"com.vendor", vendorContainer, copyAt("home/Applications/a/b/c/Old.app"), absent},
        {"com.vendor", vendorContainer, copyAt("System/Applications/Old.app"), absent},
        {"com.vendor", vendorContainer, copyAt("System/Library/CoreServices/Old.app"), absent},
        {"com.vendor", vendorContainer, copyAt("Library/Application Support/V/Helper.app"), absent},
        {"com.vendor", vendorContainer, copyAt("home/Library/Application Support/V/P/Helper.app"),
         absent},
        {"com.vendor", vendorContainer, copyAt("home/Library/Application Support/V/P/Q/Helper.app"),
         reliable},
        {"com.vendor", vendorContainer, copyAt("Applications/Suite.app/Contents/Helpers/Old.app"),
         reliable},
        {"com.vendor",
         vendorContainer,
         {"Applications/Suite/Tools/Old Copy.app", "com.vendor", nullptr, true},
         reliable},
        {"com.vendor", vendorContainer, copyAt("Applications/1/2/3/4/5/6/7/8/9/10/11/Old.app"),
         absent},
        // A search cut by its depth bound may have missed a holder.
        {"com.vendor", vendorContainer, copyAt("Applications/1/2/3/4/5/6/7/8/9/10/11/12/Old.app"),
         guess},
    };
    for (const auto& c : cases) {
        test::TempDir tree;
        folders = {tree / "home", tree / "Library"};
        tree.write("Old/Old.app/Contents/Info.plist", xmlInfoPlist(c.identifier));
        std::vector<std::string> selected = {tree / "Old/Old.app"};
        const auto& other = c.other;
        if (other.bundle && other.holds)
            tree.write(std::string(other.bundle) + "/Contents/Info.plist",
                       xmlInfoPlist(other.holds));
        if (other.selected) selected.push_back(tree / other.bundle);
        recorded = other.recordedAs
                       ? BundleIdentifierIndex({{other.recordedAs, {tree / other.bundle}}})
                       : BundleIdentifierIndex();
        const std::string entry = tree.write(c.entry, "x");
        const auto installed =
            ApplicationFolders(ApplicationFolders::standardFolders(tree / "home", tree.path()),
                               bundleInfo)
                .index();

        std::vector<BundleGroup> groups;
        for (const auto& root : selected) groups.push_back(group(root));
        const auto found = findLeftovers(groups, folders, bundleInfo, {&recorded, &installed});
        const auto it = std::find_if(found.begin(), found.end(),
                                     [&](const Leftover& l) { return l.path == entry; });
        const std::string label = std::string(c.identifier) + " " + c.entry + " other " +
                                  (other.bundle ? other.bundle : "none");
        ASSERT_EQ(it != found.end(), c.expected.proposed) << label;
        if (it == found.end()) continue;
        EXPECT_EQ(it->on, c.expected.on) << label;
        EXPECT_EQ(it->fuzzy, c.expected.fuzzy) << label;
        EXPECT_EQ(it->system, std::string_view(c.entry).starts_with("Library/")) << label;
    }
}

// The entry is named after both identifiers: it is the longer one's, found for that application
// alone, so it stays with it should it fail to move.
TEST_F(LeftoverFinderTest, GivenAGuessOfOneAppThatIsAnotherSelectedAppsOwnWeShouldSwitchItOn) {
    const std::string foo = app("Foo.app", xmlInfoPlist("com.foo"));
    const std::string foobar = app("Foobar.app", xmlInfoPlist("com.foobar"));
    const std::string daemon = system("LaunchDaemons/com.foobar.updater.plist");
    EXPECT_EQ(find({foo}), (std::vector<Leftover>{{daemon, true, true, false}}));
    const auto both = find({foo, foobar});
    EXPECT_EQ(both, (std::vector<Leftover>{{daemon, false, true, true}}));
    ASSERT_EQ(both.size(), 1u);
    EXPECT_EQ(both[0].applications, (std::vector<std::string>{foobar}));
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

TEST(BundleIdentifierIndex, GivenIdentifiersWeShouldFindThoseThatBeginWithThemToo) {
    const BundleIdentifierIndex index({{"com.vend", {"/e"}},
                                       {"com.vendoa", {"/d"}},
                                       {"com.vendor", {"/a"}},
                                       {"com.vendor.other", {"/b", "/b2"}},
                                       {"com.vendorx", {"/c"}},
                                       {"org.vendor", {"/f"}}});
    EXPECT_EQ(
        index.holdersBeginningWith({"com.vendor", "net.none"}),
        (RootsByIdentifier{
            {"com.vendor", {"/a"}}, {"com.vendor.other", {"/b", "/b2"}}, {"com.vendorx", {"/c"}}}));
    EXPECT_TRUE(index.holdersBeginningWith({}).empty());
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

    EXPECT_EQ(index.latest().get()->all(), (RootsByIdentifier{{"com.example.a", {dir / "A.app"}}}));
}

// Builds start on threads that hold until the gate opens.
class GatedThreads {
  public:
    [[nodiscard]] ThreadStarter starter() {
        return [this](ThreadBody body) -> std::optional<std::jthread> {
            return std::jthread([this, body = std::move(body)](std::stop_token stop) {
                gate_.wait();
                body(std::move(stop));
            });
        };
    }
    void open() { gate_.count_down(); }

  private:
    std::latch gate_{1};
};

// The sheet opened right after a cache loaded: its search must wait for the copies the cache
// recorded, and a window closing meanwhile must not wait for them.
TEST(BackgroundBundleIndex, GivenABuildUnderWayWeShouldWaitForItUnlessReleased) {
    test::TempDir dir;
    dir.write("A.app/Contents/Info.plist", xmlInfoPlist("com.example.a"));
    const PlistBundleInfo bundleInfo;
    BinaryHit hit;
    hit.path = dir / "A.app/Contents/MacOS/A";
    const RootsByIdentifier expected = {{"com.example.a", {dir / "A.app"}}};

    for (const bool released : {false, true}) {
        GatedThreads threads;
        BackgroundBundleIndex index(&bundleInfo, threads.starter());
        index.rebuild(std::vector<BinaryHit>{hit});
        const auto latest = index.latest();
        if (released) {
            index.releaseWaits();
            EXPECT_TRUE(latest.get()->all().empty()) << "nothing was built yet";
            threads.open();
            continue;
        }
        std::jthread opener([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            threads.open();
        });
        EXPECT_EQ(latest.get()->all(), expected);
    }
}

}  // namespace
}  // namespace morvane
