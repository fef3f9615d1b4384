#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ChildProcess.hpp"
#include "platform/OsascriptRunner.hpp"
#include "support/ExecutableScript.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

using test::contentOf;

namespace fs = std::filesystem;

// closingQuote stays npos when the source ends before an unescaped quote is found.
struct Literal {
    std::string text;
    std::size_t closingQuote = std::string::npos;
};

// The text an AppleScript string literal stands for, given the source from just after its
// opening quote, and where its closing quote is.
Literal appleScriptLiteral(std::string_view source) {
    Literal literal;
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '"') {
            literal.closingQuote = i;
            return literal;
        }
        if (source[i] == '\\' && i + 1 < source.size()) ++i;
        literal.text += source[i];
    }
    return literal;
}

constexpr std::string_view expectedStart = "do shell script \"";
constexpr std::string_view expectedEnd = "\" with administrator privileges";

TEST(OsascriptRunner, GivenAnOrdinaryPathWeShouldBuildTheExactSource) {
    const std::string source = appleScriptSource("/private/var/folders/xy/T/qf_sys_cleanup.sh");
    EXPECT_EQ(source,
              "do shell script \"/bin/sh \\\"/private/var/folders/xy/T/qf_sys_cleanup.sh\\\"\" "
              "with administrator privileges");
    // The opening with its quote takes 17 characters, "/bin/sh " 8 and the escaped quote 2, which
    // makes 27.
    EXPECT_EQ(source.find("/private"), 27u);
    // After ".sh" come the escaped quote (2), the closing quote (1) and " with administrator
    // privileges" (30), which makes 33.
    EXPECT_EQ(source.size() - source.find(".sh") - 3, 33u);
}

TEST(OsascriptRunner, GivenAFolderNameWithQuotesOrShellCharactersTheShellShouldGetTheExactPath) {
    test::TempDir dir;
    // The marker lies outside the odd folder, so the script can name it in plain single quotes.
    const std::string marker = dir / "ran";
    const std::string folder = dir.makeDir("odd \"quoted\" \\back\\ $(echo x) `echo x` $HOME");
    const std::string script = folder + "/qf_sys_cleanup.sh";
    dir.write(fs::path(script).lexically_relative(dir.path()).string(),
              "printf ran > '" + marker + "'\n");

    const std::string source = appleScriptSource(script);
    ASSERT_TRUE(source.starts_with(expectedStart));
    ASSERT_TRUE(source.ends_with(expectedEnd));
    const std::string literalSource = source.substr(expectedStart.size());
    const Literal literal = appleScriptLiteral(literalSource);
    // No character of the folder name may end the literal early.
    EXPECT_EQ(literal.closingQuote, literalSource.size() - expectedEnd.size());
    const std::string& command = literal.text;
    ASSERT_TRUE(command.starts_with("/bin/sh \""));

    // `do shell script` hands its text to /bin/sh -c.
    const ChildOutcome outcome = runToCompletion("/bin/sh", {"-c", command});
    EXPECT_EQ(outcome.exitStatus, 0);
    // If the shell had expanded any part of the folder name, it would have looked for another path
    // and the marker would be missing.
    EXPECT_EQ(contentOf(marker), "ran");
}

TEST(OsascriptRunner, GivenTheRunnerProgramWeShouldPassExactlyTheOptionAndTheSource) {
    test::TempDir dir;
    const std::string seen = dir / "seen";
    const std::string program = test::writeExecutableScript(
        dir, "osascript", "printf '%s\\n' \"$#\" \"$1\" \"$2\" > '" + seen + "'\nexit 1\n");
    OsascriptRunner runner(program);

    const ChildOutcome outcome = runner.runScript("/tmp/private folder/qf_sys_cleanup.sh");

    // A program that started and then failed is no launch error.
    EXPECT_EQ(outcome.launchError, std::nullopt);
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(contentOf(seen),
              "2\n-e\n" + appleScriptSource("/tmp/private folder/qf_sys_cleanup.sh") + "\n");
}

TEST(OsascriptRunner, GivenAMissingRunnerWeShouldReportTheLaunchFailure) {
    OsascriptRunner runner("/nonexistent/osascript");
    EXPECT_EQ(runner.runScript("/tmp/x.sh").launchError,
              std::optional<std::string>("No such file or directory"));
}

}  // namespace
}  // namespace morvane
