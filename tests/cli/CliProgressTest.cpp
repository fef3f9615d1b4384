// The progress line and the summary as a person sees them in a terminal (a pseudo-terminal read
// through a terminal emulator), and nothing of them where a program reads standard error.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <filesystem>
#include <regex>

#include "cli/ScanProcess.hpp"
#include "platform/WholeFile.hpp"
#include "removal/AdminScript.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

namespace json = boost::json;
using test::thinMachO;

constexpr std::uint32_t x86_64 = 0x01000007;
constexpr int terminalRows = 24;
const std::regex summary(R"(\d+ rows?, \d+ Mach-O files?, \d+ files? examined, \d+\.\d s)");

// Runs morvane-scan with standard error on a pseudo-terminal of the given width (0: one that
// reports none) and standard output into a file. Reports as JSON: the exit status, every frame
// (the text between carriage returns and line feeds, control sequences taken out) with its
// width in display columns, and the non-empty lines of the screen at the end, as the terminal
// emulator pyte shows them.
constexpr const char* terminalRun = R"(
import fcntl, json, os, pty, re, struct, sys, termios
import pyte
from wcwidth import wcswidth

columns, shown, rows, report, out, binary = sys.argv[1:7]
columns, shown, rows = int(columns), int(shown), int(rows)
master, slave = pty.openpty()
fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
pid = os.fork()
if pid == 0:
    os.setsid()
    fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
    os.dup2(slave, 2)
    os.dup2(os.open(out, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644), 1)
    os.dup2(os.open("/dev/null", os.O_RDONLY), 0)
    os.execv(binary, [binary] + sys.argv[7:])
os.close(slave)
data = b""
while True:
    try:
        chunk = os.read(master, 65536)
    except OSError:  # the terminal's last holder has gone
        break
    if not chunk:
        break
    data += chunk
_, status = os.waitpid(pid, 0)
text = data.decode("utf-8", "replace")
control = re.compile(r"\x1b\[[0-9;?]*[ -/]*[@-~]")
frames = [control.sub("", f) for f in re.split(r"[\r\n]", text)]
frames = [f for f in frames if f]
screen = pyte.Screen(shown, rows)
pyte.Stream(screen).feed(text)
json.dump({"status": os.waitstatus_to_exitcode(status),
           "frames": frames,
           "widths": [wcswidth(f) for f in frames],
           "escapes": "\x1b" in text,
           "screen": [line.rstrip() for line in screen.display if line.strip()]},
          open(report, "w"))
)";

// A python3 that has the terminal emulator: Debian installs it for its own interpreter, which
// may not be the first python3 on PATH.
std::optional<std::string> pythonWithPyte() {
    for (const char* python : {"python3", "/usr/bin/python3"})
        if (test::runShell(std::string(python) + " -c 'import pyte, wcwidth' 2>/dev/null") == 0)
            return python;
    return std::nullopt;
}

struct TerminalRun {
    int status = -1;
    std::vector<std::string> frames;
    std::vector<std::int64_t> widths;
    bool escapes = false;
    std::vector<std::string> screen;
    std::string out;
};

class CliProgress : public ::testing::Test {
  protected:
    void SetUp() override {
        python = pythonWithPyte();
        if (!python) GTEST_SKIP() << "python3 with pyte is not installed";
        // Wide characters in the file names, so the end of every shortened path holds some; more
        // than 2000 files, so the walk reports progress twice; a few rows, so signatures are read.
        root = dir.makeDir("根のフォルダ/名前の長いフォルダ/" + std::string(40, 'x'));
        for (int i = 0; i < 2400; ++i) {
            const std::string folder = "App" + std::to_string(i % 8) + ".app/Contents/MacOS/";
            const std::string relative = root.substr(dir.path().string().size() + 1) + "/" +
                                         folder + "道具" + std::to_string(i);
            dir.write(relative, i % 5 == 0 ? thinMachO(x86_64) : "text");
        }
    }

    // `width` is what the terminal reports; `shown` the columns of the emulated screen.
    TerminalRun runOnTerminal(int width, int shown, const std::vector<std::string>& args) {
        const std::string report = dir / "report.json";
        const std::string out = dir / "stdout";
        std::string command = *python + " -c " + shellQuote(terminalRun);
        for (const auto& value :
             {std::to_string(width), std::to_string(shown), std::to_string(terminalRows), report,
              out, std::string(MORVANE_SCAN_BINARY)})
            command += " " + shellQuote(value);
        for (const auto& arg : args) command += " " + shellQuote(arg);
        TerminalRun run;
        if (test::runShell(command) != 0) return run;
        const auto parsed = json::parse(readWholeFile(report).value_or("{}")).as_object();
        run.status = static_cast<int>(parsed.at("status").as_int64());
        for (const auto& frame : parsed.at("frames").as_array())
            run.frames.emplace_back(frame.as_string());
        for (const auto& width : parsed.at("widths").as_array())
            run.widths.push_back(width.as_int64());
        run.escapes = parsed.at("escapes").as_bool();
        for (const auto& line : parsed.at("screen").as_array())
            run.screen.emplace_back(line.as_string());
        run.out = readWholeFile(out).value_or("");
        return run;
    }

    test::TempDir dir;
    std::optional<std::string> python;
    std::string root;
};

bool anyFrameHolds(const TerminalRun& run, const std::string& text) {
    return std::any_of(run.frames.begin(), run.frames.end(), [&](const std::string& frame) {
        return frame.find(text) != std::string::npos;
    });
}

struct WidthCase {
    const char* given;
    int reported;  // what the terminal says its width is
    int columns;   // what the program should take it to be
};

// Given a terminal, every frame of the progress should fit it, both phases should show, and at
// the end the screen should hold the summary alone; standard output holds the CSV alone.
TEST_F(CliProgress, GivenATerminalEveryLineShouldFitAndTheLastShouldBeTheSummary) {
    const WidthCase cases[] = {
        {"60 columns", 60, 60},
        {"a terminal that reports no width", 0, 80},
    };
    const auto plain = test::runScan({"--threads", "1", root});
    ASSERT_EQ(plain.status, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const auto run = runOnTerminal(c.reported, c.columns, {"--threads", "1", root});
        ASSERT_EQ(run.status, 0);
        ASSERT_FALSE(run.frames.empty());
        for (std::size_t i = 0; i < run.frames.size(); ++i) {
            EXPECT_GE(run.widths[i], 0) << "a frame holds a control character: " << run.frames[i];
            EXPECT_LE(run.widths[i], c.columns) << run.frames[i];
        }
        const auto widest = *std::max_element(run.widths.begin(), run.widths.end());
        EXPECT_GT(widest, c.columns - 10) << "the paths are long enough to fill the line";
        EXPECT_TRUE(anyFrameHolds(run, "files examined, ")) << "the walk's phase";
        EXPECT_TRUE(anyFrameHolds(run, "/道具")) << "a path shortened in the middle";
        EXPECT_TRUE(anyFrameHolds(run, "\u2026")) << "a path shortened in the middle";
        EXPECT_TRUE(anyFrameHolds(run, "Reading signatures 8/8 [###")) << "the signatures' phase";
        ASSERT_EQ(run.screen.size(), 1u) << "the progress line is cleared";
        EXPECT_TRUE(std::regex_match(run.screen.back(), summary)) << run.screen.back();
        EXPECT_TRUE(run.screen.back().starts_with("8 rows, 480 Mach-O files, 2400 files examined"))
            << run.screen.back();
        EXPECT_EQ(run.out, plain.out);
    }
}

// Given --quiet, a terminal should see neither progress nor summary, but still every error.
TEST_F(CliProgress, GivenQuietWeShouldShowNoProgressAndNoSummaryButErrors) {
    const auto quiet = runOnTerminal(60, 60, {"--quiet", root});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_FALSE(quiet.escapes);
    EXPECT_TRUE(quiet.frames.empty());

    const std::string missing = dir / "missing";
    const auto failed = runOnTerminal(60, 60, {"--quiet", missing});
    EXPECT_EQ(failed.status, 2);
    EXPECT_FALSE(failed.escapes);
    ASSERT_FALSE(failed.screen.empty());
    EXPECT_TRUE(failed.screen.front().starts_with("morvane-scan: not a folder"))
        << failed.screen.front();
}

// Given standard error that is a pipe or a file, a run should write no control sequence there,
// and nothing at all when it succeeds.
TEST_F(CliProgress, GivenStandardErrorThatIsNoTerminalWeShouldWriteNoControlSequence) {
    const auto run = test::runScan({root});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::string captured = dir / "stderr";
    ASSERT_EQ(test::runShell(test::quotedScanBinary() + " " + shellQuote(root) + " " +
                             shellQuote(dir / "missing") + " 2>&1 >/dev/null | cat > " +
                             shellQuote(captured)),
              0);
    const std::string err = readWholeFile(captured).value_or("");
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
    EXPECT_EQ(err.find('\r'), std::string::npos) << err;
    EXPECT_TRUE(err.starts_with("morvane-scan: not a folder")) << err;
}

}  // namespace
}  // namespace morvane
