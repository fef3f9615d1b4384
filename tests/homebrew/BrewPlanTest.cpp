// The migration plan from a generated Intel prefix: every case builds its own prefix and must
// give exactly its Brewfile.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "homebrew/BrewMigration.hpp"
#include "model/JsonReader.hpp"
#include "support/BrewPrefixBuilder.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

using test::BrewPrefixBuilder;
using test::ReceiptShape;
using Keys = ReceiptShape::Keys;

struct Prefixes {
    BrewPrefixBuilder old;
    BrewPrefixBuilder native;
};

struct PlanCase {
    std::string what;
    std::function<void(const Prefixes&)> build;
    // "<old>" and "<native>" stand for the two prefixes.
    std::string brewfile;
};

ReceiptShape dependency() { return ReceiptShape{.onRequest = false}; }

ReceiptShape fromTap(std::string tap) { return ReceiptShape{.tap = std::move(tap)}; }

std::string nested(int levels) {
    return R"({"used_options":[],"built_on":)" + std::string(levels, '[') +
           std::string(levels, ']') + "}";
}

const std::vector<PlanCase> planCases = {
    {"formulae on request and as dependencies",
     [](const Prefixes& p) {
         p.old.keg("wget", "1.21.4", ReceiptShape{.dependencies = {"openssl@3", "libidn2"}});
         p.old.keg("openssl@3", "3.2.0", dependency());
         p.old.keg("libidn2", "2.3.4", dependency());
     },
     "brew 'wget'\n"},
    {"older receipts: on request when no other keg depends on it",
     [](const Prefixes& p) {
         p.old.keg("git", "2.30.0",
                   ReceiptShape{.keys = Keys::withoutOnRequest, .dependencies = {"pcre2"}});
         p.old.keg("pcre2", "10.36", ReceiptShape{.keys = Keys::withoutOnRequest});
         p.old.keg("tree", "1.8.0",
                   ReceiptShape{.keys = Keys::tappedFrom, .tap = "Homebrew/homebrew"});
     },
     "brew 'git'\n"
     "brew 'tree'\n"},
    {"two versions: the keg opt points to, though another is newer",
     [](const Prefixes& p) {
         p.old.keg("node", "18.0.0", ReceiptShape{.options = {"--with-a"}, .time = 100});
         p.old.keg("node", "20.0.0", ReceiptShape{.options = {"--with-b"}, .time = 200});
         p.old.optLink("node", "18.0.0");
     },
     "# node was built with options; homebrew/core formulae take none today, so brew passes "
     "over them\n"
     "brew 'node', args: ['with-a']\n"},
    {"two versions without opt: the newest receipt by its time",
     [](const Prefixes& p) {
         p.old.keg("node", "18.0.0", ReceiptShape{.options = {"--with-a"}, .time = 300});
         p.old.keg("node", "20.0.0", ReceiptShape{.options = {"--with-b"}, .time = 200});
     },
     "# node was built with options; homebrew/core formulae take none today, so brew passes "
     "over them\n"
     "brew 'node', args: ['with-a']\n"},
    {"opt links spelled otherwise: by the whole path, roundabout, and into another formula",
     [](const Prefixes& p) {
         for (const std::string name : {"node", "perl", "ruby"}) {
             p.old.keg(name, "1.0", ReceiptShape{.options = {"--with-a"}, .time = 100});
             p.old.keg(name, "2.0", ReceiptShape{.options = {"--with-b"}, .time = 200});
         }
         const auto opt = std::filesystem::path(p.old.root()) / "opt";
         std::filesystem::create_directories(opt);
         std::filesystem::create_symlink(p.old.root() + "/Cellar/node/1.0", opt / "node");
         std::filesystem::create_symlink("./../opt/../Cellar/ruby/1.0/", opt / "ruby");
         std::filesystem::create_symlink("../Cellar/node/1.0", opt / "perl");
     },
     "# node was built with options; homebrew/core formulae take none today, so brew passes "
     "over them\n"
     "brew 'node', args: ['with-a']\n"
     "# perl was built with options; homebrew/core formulae take none today, so brew passes "
     "over them\n"
     "brew 'perl', args: ['with-b']\n"
     "# ruby was built with options; homebrew/core formulae take none today, so brew passes "
     "over them\n"
     "brew 'ruby', args: ['with-a']\n"},
    {"a tapped formula with the default remote and one with its own",
     [](const Prefixes& p) {
         p.old.tap("acme", "tools", "https://github.com/acme/homebrew-tools");
         p.old.tap("corp", "internal", "git@git.corp.example:brew/homebrew-internal.git");
         p.old.tap("unused", "tap", "https://example.com/unused.git");
         p.old.keg("hammer", "1.0", fromTap("acme/tools"));
         p.old.keg("secret", "2.0", fromTap("corp/homebrew-internal"));
     },
     "tap 'acme/tools'\n"
     "tap 'corp/internal', 'git@git.corp.example:brew/homebrew-internal.git'\n"
     "brew 'acme/tools/hammer'\n"
     "brew 'corp/internal/secret'\n"},
    {"options of a tapped formula, and HEAD builds",
     [](const Prefixes& p) {
         p.old.tap("acme", "tools", std::nullopt);
         p.old.keg("hammer", "1.0",
                   ReceiptShape{.options = {"--with-x", "--without-y"}, .tap = "acme/tools"});
         p.old.keg("neovim", "HEAD-1a2b3c4", ReceiptShape{.head = true});
         p.old.keg("vim", "HEAD", ReceiptShape{.keys = Keys::tappedFrom, .head = true});
     },
     "tap 'acme/tools'\n"
     "brew 'acme/tools/hammer', args: ['with-x', 'without-y']\n"
     "brew 'neovim', args: ['HEAD']\n"
     "brew 'vim', args: ['HEAD']\n"},
    {"a pinned formula",
     [](const Prefixes& p) {
         p.old.keg("postgresql@14", "14.10", ReceiptShape{});
         p.old.optLink("postgresql@14", "14.10");
         p.old.pin("postgresql@14", "14.10");
     },
     "# postgresql@14 is pinned at 14.10; pin it again once installed: brew pin postgresql@14\n"
     "brew 'postgresql@14'\n"},
    {"a keg without a receipt and one installed from a file",
     [](const Prefixes& p) {
         p.old.keg("lost", "1.0", std::nullopt);
         p.old.keg("local", "0.1", ReceiptShape{.tap = std::nullopt});
         p.old.keg("kept", "1.0", ReceiptShape{});
         std::filesystem::create_directories(p.old.root() + "/Cellar/empty");
     },
     "# Not planned: empty, whose INSTALL_RECEIPT.json is missing (no installed version)\n"
     "brew 'kept'\n"
     "# Not planned: local 0.1 was installed from a formula file, not from a tap\n"
     "# Not planned: lost 1.0, whose INSTALL_RECEIPT.json is missing\n"},
    {"malformed receipts: the rest is still planned",
     [](const Prefixes& p) {
         p.old.keg("a-text", "1", std::string("not json at all"));
         p.old.keg("b-types", "1", std::string(R"({"installed_on_request":"yes"})"));
         p.old.keg("c-huge", "1", std::string(maxReceiptBytes + 1, ' '));
         p.old.keg("d-deep", "1", nested(JsonReader::maxDepth + 10));
         p.old.keg("e-list", "1", std::string("[1,2]"));
         p.old.keg("f-good", "1", ReceiptShape{});
     },
     "# Not planned: a-text 1, whose INSTALL_RECEIPT.json is not JSON\n"
     "# Not planned: b-types 1, whose INSTALL_RECEIPT.json gives \"installed_on_request\" a value "
     "of the wrong type\n"
     "# Not planned: c-huge 1, whose INSTALL_RECEIPT.json is larger than 1048576 bytes\n"
     "# Not planned: d-deep 1, whose INSTALL_RECEIPT.json is nested deeper than 256 levels\n"
     "# Not planned: e-list 1, whose INSTALL_RECEIPT.json is not a JSON object\n"
     "brew 'f-good'\n"},
    {"names, options and remotes with quotes, interpolation and line feeds",
     [](const Prefixes& p) {
         p.old.keg("it's", "1", ReceiptShape{});
         p.old.keg("x\nsystem('id')", "1", ReceiptShape{});
         p.old.keg("tool", "1",
                   ReceiptShape{.options = {"--with-#{`id`}", "--with-ok", "--a'b", "--c\nd"}});
         p.old.tap("q", "remote", "https://example.com/it's/repo.git");
         p.old.keg("quoted", "1", fromTap("q/remote"));
         p.old.tap("bad", "url", "https://example.com/a b\n");
         p.old.keg("carried", "1", fromTap("bad/url"));
         p.old.tap("ev'il", "tap", std::nullopt);
         p.old.keg("bad-tap", "1", fromTap("ev'il/tap"));
     },
     "# Left out: tap \"bad/url\", whose remote \"https://example.com/a b\" holds a character "
     "Homebrew does not allow in a URL\n"
     "# Left out: tap \"ev'il/tap\", which holds a character Homebrew does not allow in a tap "
     "name\n"
     "tap 'q/remote', 'https://example.com/it\\'s/repo.git'\n"
     "# Left out: brew \"ev'il/tap/bad-tap\", whose tap holds a character Homebrew does not "
     "allow in a tap name\n"
     "# Left out: brew \"bad/url/carried\", as the line of its tap was left out\n"
     "# Left out: brew \"it's\", which holds a character Homebrew does not allow in a formula "
     "name\n"
     "brew 'q/remote/quoted'\n"
     "# tool was built with options; homebrew/core formulae take none today, so brew passes "
     "over them\n"
     "# Left out: the option \"with-#{`id`}\" of brew \"tool\", which holds a character "
     "Homebrew does not allow in an option\n"
     "# Left out: the option \"a'b\" of brew \"tool\", which holds a character Homebrew does "
     "not allow in an option\n"
     "# Left out: the option \"c\\x0ad\" of brew \"tool\", which holds a character Homebrew "
     "does not allow in an option\n"
     "brew 'tool', args: ['with-ok']\n"
     "# Left out: brew \"x\\x0asystem('id')\", which holds a character Homebrew does not allow "
     "in a formula name\n"},
    {"a formula whose tap is gone, and one of a tap named oddly",
     [](const Prefixes& p) {
         p.old.keg("orphan", "1", fromTap("gone/away"));
         p.old.keg("odd", "1", fromTap("no-slash"));
     },
     "# Not planned: odd 1, which names the tap \"no-slash\", which is no tap name\n"
     "# Not planned: orphan 1, which comes from the tap gone/away, which is gone from <old>\n"},
    {"casks of two taps, and of a retired one",
     [](const Prefixes& p) {
         p.old.keg("wget", "1.0", ReceiptShape{});
         p.old.tap("acme", "apps", std::nullopt);
         p.old.cask("firefox", std::nullopt);
         p.old.cask("slack", "homebrew/cask");
         p.old.cask("hammer-app", "acme/apps");
         p.old.cask("font-fira-code", "homebrew/cask-fonts");
         p.old.keg("grep", "3.1", fromTap("homebrew/dupes"));
         p.old.cask("gone-app", "other/apps");
         p.old.caskWithReceipt("broken", "{");
     },
     "tap 'acme/apps'\n"
     "# homebrew/cask-fonts is a retired official tap: not tapped, as what it held is in "
     "homebrew/core and homebrew/cask now\n"
     "# homebrew/dupes is a retired official tap: not tapped, as what it held is in "
     "homebrew/core and homebrew/cask now\n"
     "brew 'grep'\n"
     "brew 'wget'\n"
     "# Not planned: cask broken, whose .metadata/INSTALL_RECEIPT.json is not JSON\n"
     "cask 'firefox'\n"
     "cask 'font-fira-code'\n"
     "# Not planned: cask gone-app, which comes from the tap other/apps, which is gone from "
     "<old>\n"
     "cask 'acme/apps/hammer-app'\n"
     "cask 'slack'\n"},
    {"native twins",
     [](const Prefixes& p) {
         p.old.keg("wget", "1.0", ReceiptShape{});
         p.old.keg("curl", "8.0", ReceiptShape{});
         p.old.cask("firefox", std::nullopt);
         p.native.keg("wget", "1.1", ReceiptShape{});
         p.native.cask("firefox", std::nullopt);
     },
     "brew 'curl'\n"
     "# Already installed natively: wget (in <native>)\n"
     "# Already installed natively: cask firefox (in <native>)\n"},
    {"a prefix without a Cellar", [](const Prefixes& p) { p.old.cask("firefox", std::nullopt); },
     "# No Cellar in <old>: nothing to plan\n"},
    {"a Cellar of dependencies alone",
     [](const Prefixes& p) { p.old.keg("openssl@3", "3.2.0", dependency()); },
     "# Nothing to plan: no formula installed on request and no cask in <old>\n"},
};

std::string withPrefixes(std::string text, const std::string& old, const std::string& native) {
    text = std::regex_replace(text, std::regex("<old>"), old);
    return std::regex_replace(text, std::regex("<native>"), native);
}

TEST(BrewPlan, GivenEachPrefixWeShouldWriteExactlyItsBrewfile) {
    for (const auto& planCase : planCases) {
        const test::TempDir dir;
        const Prefixes prefixes{BrewPrefixBuilder(dir / "usr/local"),
                                BrewPrefixBuilder(dir / "opt/homebrew")};
        std::filesystem::create_directories(prefixes.old.root());
        planCase.build(prefixes);
        const auto plan = migrationBrewfile(prefixes.old.root(), prefixes.native.root());
        ASSERT_TRUE(std::holds_alternative<std::string>(plan)) << planCase.what;
        EXPECT_EQ(std::get<std::string>(plan),
                  withPrefixes(planCase.brewfile, prefixes.old.root(), prefixes.native.root()))
            << planCase.what;
    }
}

TEST(BrewPlan, GivenAPrefixThatCannotBeListedWeShouldSayWhy) {
    const test::TempDir dir;
    const auto missing = migrationBrewfile(dir / "missing", dir / "native");
    ASSERT_TRUE(std::holds_alternative<PrefixUnlisted>(missing));
    EXPECT_EQ(std::get<PrefixUnlisted>(missing).reason, "No such file or directory");
    const auto file = dir.write("file", "");
    EXPECT_TRUE(std::holds_alternative<PrefixUnlisted>(migrationBrewfile(file, dir / "native")));
}

}  // namespace
}  // namespace morvane
