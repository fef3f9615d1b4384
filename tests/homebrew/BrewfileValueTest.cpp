// The Brewfile is Ruby that brew bundle evaluates: what may reach it as code, and how.
#include <gtest/gtest.h>

#include "homebrew/BrewfileText.hpp"
#include "homebrew/GitOrigin.hpp"
#include "homebrew/TapName.hpp"

namespace morvane {
namespace {

struct ValueCase {
    BrewfileValue kind;
    std::string value;
    bool allowed;
};

TEST(BrewfileValue, GivenEachKindWeShouldAllowOnlyHomebrewsCharacters) {
    const std::vector<ValueCase> cases = {
        {BrewfileValue::tapPart, "Some_User-1", true},
        {BrewfileValue::tapPart, "", false},
        {BrewfileValue::tapPart, "a.b", false},
        {BrewfileValue::tapPart, "a'b", false},
        {BrewfileValue::formulaName, "openssl@3", true},
        {BrewfileValue::formulaName, "libxml++3", true},
        {BrewfileValue::formulaName, "a,b", false},  // inside Homebrew's own [+-.] range
        {BrewfileValue::formulaName, "a b", false},
        {BrewfileValue::formulaName, "a\nb", false},
        {BrewfileValue::formulaName, "#{x}", false},
        {BrewfileValue::formulaName, "caf\xc3\xa9", false},
        {BrewfileValue::caskToken, "firefox@developer-edition", true},
        {BrewfileValue::caskToken, "Firefox", false},
        {BrewfileValue::caskToken, "a+b", false},
        {BrewfileValue::option, "with-openssl=3", true},
        {BrewfileValue::option, "with-#{x}", false},
        {BrewfileValue::option, "a\\b", false},
        {BrewfileValue::url, "https://user@host.example:8443/p/homebrew-x.git?a=1&b=%20#f", true},
        {BrewfileValue::url, "git@github.com:user/homebrew-x.git", true},
        {BrewfileValue::url, "https://example.com/it's", true},
        {BrewfileValue::url, "https://example.com/a b", false},
        {BrewfileValue::url, "https://example.com/\"x\"", false},
        {BrewfileValue::url, "https://example.com/a\\b", false},
        {BrewfileValue::url, "https://example.com/\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isAllowed(c.kind, c.value), c.allowed)
            << static_cast<int>(c.kind) << " " << commentText(c.value);
}

TEST(BrewfileValue, GivenAnyTextTheQuotedStringAndTheCommentShouldStayWhatTheyAre) {
    EXPECT_EQ(rubyQuoted("plain"), "'plain'");
    EXPECT_EQ(rubyQuoted("it's #{x} \\n"), R"('it\'s #{x} \\n')");
    EXPECT_EQ(rubyQuoted("\\'"), R"('\\\'')");
    EXPECT_EQ(commentText("a\nb\r\x7f\\ \"#{x}\" caf\xc3\xa9"),
              R"(a\x0ab\x0d\x7f\\ "#{x}" caf\xc3\xa9)");
}

TEST(TapName, GivenTheNamesHomebrewHasUsedWeShouldSpellThemAsItDoesToday) {
    const std::vector<std::pair<std::string, std::optional<TapName>>> cases = {
        {"User/homebrew-Repo", TapName{"user", "repo"}},
        {"user/repo", TapName{"user", "repo"}},
        {"Homebrew/homebrew", coreTap},
        {"homebrew/homebrew-core", coreTap},
        {"caskroom/cask", caskTap},
        {"caskroom/fonts", TapName{"homebrew", "cask-fonts"}},
        {"norepo", std::nullopt},
        {"a/b/c", std::nullopt},
        {"/repo", std::nullopt},
        {"user/homebrew-", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(tapNamed(text), expected) << text;
    EXPECT_TRUE(isRetiredTap(*tapNamed("caskroom/versions")));
    EXPECT_TRUE(isRetiredTap(*tapNamed("homebrew/homebrew-cask-fonts")));
    EXPECT_FALSE(isRetiredTap(caskTap));
    EXPECT_FALSE(isRetiredTap(TapName{"other", "cask-fonts"}));
}

TEST(TapName, GivenARemoteWeShouldTellTheDefaultOneFromACustomOne) {
    const TapName tap{"user", "repo"};
    EXPECT_TRUE(isDefaultRemote(tap, "https://github.com/user/homebrew-repo"));
    EXPECT_TRUE(isDefaultRemote(tap, "https://github.com/User/homebrew-repo.git"));
    EXPECT_FALSE(isDefaultRemote(tap, "https://github.com/user/repo"));
    EXPECT_FALSE(isDefaultRemote(tap, "git@github.com:user/homebrew-repo.git"));
    EXPECT_FALSE(isDefaultRemote(tap, "https://github.com/user/homebrew-repo/other"));
}

TEST(GitOrigin, GivenAConfigWeShouldReadOriginsUrlAsGitDoes) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"[remote \"origin\"]\n\turl = https://a.example/x.git\n", "https://a.example/x.git"},
        {"[Remote \"origin\"]\n  URL=\"https://a.example/x y\" ; note\n", "https://a.example/x y"},
        {"[remote \"origin\"]\n\turl = https://a.example/x # note\r\n", "https://a.example/x"},
        {"[remote \"upstream\"]\n\turl = https://up.example\n[remote \"origin\"]\n"
         "\tfetch = +refs/heads/*\n",
         std::nullopt},
        {"[remote \"Origin\"]\n\turl = https://a.example\n", std::nullopt},
        {"[remote \"origin\"]\n\turl = https://first\n\turl = https://second\n[core]\n"
         "\turl = https://not-a-remote\n",
         "https://second"},
        {"", std::nullopt},
    };
    for (const auto& [config, url] : cases) EXPECT_EQ(originUrl(config), url) << config;
}

}  // namespace
}  // namespace morvane
