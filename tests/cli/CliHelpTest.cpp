// What a new user reads first: --help, --version, the manual page and the README, all saying
// the same, and the manual page installed beside the program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "cli/ScanProcess.hpp"
#include "platform/WholeFile.hpp"
#include "removal/AdminScript.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

using test::runScan;

// The source directory comes from the build as a macro, so the tests read the README and manual
// page of the source tree and not an installed copy. manualPage is built from sourceDir and must
// stay below it: globals of one file are initialised in the order they are defined.
const std::string sourceDir = MORVANE_SOURCE_DIR;
const std::string manualPage = sourceDir + "/src/cli/morvane-scan.1";

// A final line feed adds no empty line at the end, but blank lines in between are kept as "",
// which section() relies on to find where a section stops.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines of one "Heading:" section of the help, up to the blank line that ends it.
std::vector<std::string> section(const std::string& help, const std::string& heading) {
    std::vector<std::string> lines;
    bool inside = false;
    for (const auto& line : linesOf(help)) {
        // The whole line has to equal the heading, colon included. A heading that is not found
        // gives an empty list, the same as a section with no lines.
        if (line == heading) {
            inside = true;
        } else if (inside && line.empty()) {
            break;
        } else if (inside) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The option names the help lists ("-h, --help" gives two), and the exit statuses.
std::vector<std::string> optionNames(const std::string& help) {
    std::vector<std::string> names;
    // A name counts only after exactly two spaces at the start of the line or after a comma and a
    // space, so a dash inside a description is not taken for an option. In "  -h, --help" the
    // first alternative finds -h and the second --help; group 1 leaves out what stands before the
    // name.
    const std::regex name(R"((?:^  |, )(--?[a-z-]+))");
    for (const auto& line : section(help, "Options:"))
        for (std::sregex_iterator it(line.begin(), line.end(), name), end; it != end; ++it)
            names.push_back((*it)[1]);
    return names;
}

std::vector<std::string> exitStatuses(const std::string& help) {
    std::vector<std::string> statuses;
    // The status is the single character after the two-space indent, so "  3  ..." gives "3". A
    // line shorter than two characters would make substr throw.
    for (const auto& line : section(help, "Exit status:")) statuses.push_back(line.substr(2, 1));
    return statuses;
}

// The manual page's text with roff's escaped minus signs and backslashes made plain.
std::string plainManualPage() {
    std::string text = readWholeFile(manualPage).value_or("");
    // The minus signs have to come first. Were \e turned into a backslash before them, the page's
    // "\e-" would become "\-" and then lose its backslash.
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    return std::regex_replace(text, std::regex(R"(\\e)"), "\\");
}

TEST(CliHelp, GivenHelpOrVersionWeShouldPrintThemOnStandardOutputAndSucceed) {
    const auto help = runScan({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(help.out.starts_with("usage: morvane-scan [--deep] [--all]")) << help.out;
    EXPECT_EQ(runScan({"-h"}).out, help.out);
    EXPECT_EQ(runScan({"--deep", "--help", "/nowhere"}).out, help.out) << "help wins";
    for (const auto& heading : {"Options:", "Formats:", "Exit status:", "Examples:"})
        EXPECT_FALSE(section(help.out, heading).empty()) << heading;
    // The comparison covers order as well as names, so a new option has to be added here at the
    // place where the help lists it.
    EXPECT_EQ(optionNames(help.out),
              (std::vector<std::string>{"--deep", "--all", "--no-signatures", "--cache",
                                        "--threads", "--format", "--null", "--quiet", "--leftovers",
                                        "--brew-plan", "-o", "-h", "--help", "--version"}));
    // Each line of the section is checked by itself, so a description wrapped onto a second line
    // would need the word there too.
    for (const auto& line : section(help.out, "Options:"))
        EXPECT_NE(
            line.find(line.starts_with("  -h") || line.starts_with("  --version") ? "exit"
                                                                                  : "default"),
            std::string::npos)
            << "every option says what it does by default: " << line;
    EXPECT_EQ(exitStatuses(help.out), (std::vector<std::string>{"0", "1", "2", "3", "4"}));

    const auto version = runScan({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("morvane-scan ") + MORVANE_PROJECT_VERSION + "\n");
    EXPECT_EQ(version.err, "");
}

TEST(CliHelp, GivenTheHelpTheReadmeAndTheManualPageShouldSayTheSame) {
    const auto help = runScan({"--help"}).out;
    // An empty help would leave the loops below with nothing to compare, and they would pass.
    ASSERT_FALSE(help.empty());
    const std::string readme = readWholeFile(sourceDir + "/README.md").value_or("");
    EXPECT_NE(readme.find("```\n" + help + "```\n"), std::string::npos)
        << "the README's command line section should hold the help as it prints";

    const std::string page = plainManualPage();
    ASSERT_FALSE(page.empty());
    for (const auto& name : optionNames(help)) {
        // The name must stand on a line set by .B, .BI or .BR, with a space or quote before it and
        // a space, quote, comma or line end after it. So -h is found in `.BR -h ", " --help` but
        // not inside a longer name that begins the same way.
        const std::regex entry("\n\\.B[IR]? (.*[ \"])?" + name + "([ \",]|\n)");
        EXPECT_TRUE(std::regex_search(page, entry)) << name;
    }
    for (const auto& status : exitStatuses(help))
        EXPECT_NE(page.find(".B " + status + "\n"), std::string::npos) << status;
    // The help's two-space indent is cut off, since the page has the example directly after .B.
    for (const auto& example : section(help, "Examples:"))
        EXPECT_NE(page.find(".B " + example.substr(2)), std::string::npos) << example;
}

TEST(CliHelp, GivenTheManualPageGroffShouldFormatItWithoutAWarning) {
    if (test::runShell("command -v groff >/dev/null") != 0) GTEST_SKIP() << "groff is missing";
    const test::TempDir dir;
    const std::string warnings = dir / "warnings";
    // -ww turns on groff's warnings and -z drops the formatted page, so standard error is what is
    // left to look at. A warning need not change the exit status, hence the check of the captured
    // file as well.
    ASSERT_EQ(test::runShell("groff -man -ww -z " + shellQuote(manualPage) + " 2>" +
                             shellQuote(warnings)),
              0);
    EXPECT_EQ(readWholeFile(warnings), "");
}

TEST(CliHelp, GivenAnInstallTheManualPageShouldLandBesideTheProgram) {
    const test::TempDir prefix;
    // cmake --install copies what the build directory already holds and builds nothing, so the
    // program must have been built before. --prefix replaces the configured prefix with the
    // temporary folder.
    ASSERT_EQ(test::runShell(shellQuote(MORVANE_CMAKE_COMMAND) + " --install " +
                             shellQuote(MORVANE_BUILD_DIR) + " --component cli --prefix " +
                             shellQuote(prefix.path().string()) + " >/dev/null"),
              0);
    struct stat program {};
    ASSERT_EQ(stat((prefix / "bin/morvane-scan").c_str(), &program), 0);
    // A program copied without its owner's execute bit would exist and still not run.
    EXPECT_NE(program.st_mode & S_IXUSR, 0u);
    EXPECT_EQ(readWholeFile(prefix / "share/man/man1/morvane-scan.1"), readWholeFile(manualPage));
}

}  // namespace
}  // namespace morvane
