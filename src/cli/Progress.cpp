/*
 * Shows a scan's progress by rewriting one terminal line whenever the Scanner reports a change.
 * Changes of the count redraw the walk, the end of scanning clears the line and works out how many
 * signatures are due, and signature changes then advance a bar. Frames go through draw(), which
 * limits their rate and width and notes that a line is on screen, so that say() and finish() can
 * remove it before they write.
 */
#include "cli/Progress.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "cli/TerminalText.hpp"
#include "scan/SignatureLookup.hpp"

namespace morvane::cli {

namespace {

// What a terminal that reports no width is taken to be.
constexpr std::size_t fallbackWidth = 80;
// Frames closer together than this are skipped: a terminal cannot show them anyway.
constexpr auto frameInterval = std::chrono::milliseconds(50);
constexpr std::size_t maxBarWidth = 30;
// With less room than these minimums the bar or the path is left out.
constexpr std::size_t minBarWidth = 5;
constexpr std::size_t minPathWidth = 8;
constexpr std::string_view clearLine = "\r\x1b[K";
constexpr std::string_view clearToEnd = "\x1b[K";

// Set by SIGWINCH: the width is read again before the next frame.
volatile std::sig_atomic_t windowResized = 0;

// Only sets a flag, as little else is allowed in a signal handler; columns() does the reading.
extern "C" void noteWindowResized(int) { windowResized = 1; }

void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a terminal gone away: progress is not worth an error
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::size_t widthOfTerminal(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return fallbackWidth;
    return size.ws_col;
}

std::string counted(std::size_t count, std::string_view noun) {
    return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

std::string bar(std::size_t done, std::size_t total, std::size_t width) {
    // Multiplying first keeps the fraction: 3 of 8 at width 30 gives 90 / 8 = 11 marks and 19
    // dashes, where 3 / 8 alone would be 0. A total of 0 gives a full bar instead of a division by
    // zero.
    const std::size_t filled = total == 0 ? width : std::min(width, done * width / total);
    return "[" + std::string(filled, '#') + std::string(width - filled, '-') + "]";
}

}  // namespace

Progress::Progress(int fd, bool shown, bool readsSignatures)
    : fd_(fd), shown_(shown && ::isatty(fd) == 1), readsSignatures_(readsSignatures) {
    // Nothing is drawn, so the width is not needed and the signal handler is not installed.
    if (!shown_) return;
    struct sigaction action {};
    action.sa_handler = noteWindowResized;
    // Lets restartable system calls elsewhere in the program carry on after a resize instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGWINCH, &action, nullptr);
    terminalWidth_ = widthOfTerminal(fd_);
}

void Progress::follow(Scanner& scanner) {
    scanner_ = &scanner;
    if (!shown_) return;
    scanner.addObserver([this](ScannerField field) {
        // finish() turns shown_ off while the observer stays registered, so later changes must
        // draw nothing.
        if (!shown_) return;
        if (field == ScannerField::scannedCount && scanner_->scanning() &&
            scanner_->scannedCount() > 0)
            walked();
        if (field == ScannerField::scanning && !scanner_->scanning()) walkEnded();
        // The number to read stays 0 until walkEnded() sets it, so earlier signature changes are
        // ignored.
        if (field == ScannerField::signatures && signaturesToRead_ > 0) signaturesRead();
    });
}

void Progress::say(const std::string& line) {
    clear();
    writeAll(fd_, line + "\n");
}

void Progress::finish() {
    if (!shown_ || !scanner_) return;
    clear();
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started_;
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.1f s", seconds.count());
    const auto examined =
        static_cast<std::size_t>(std::max<std::int64_t>(0, scanner_->scannedCount()));
    writeAll(fd_, counted(scanner_->groups().size(), "row") + ", " +
                      counted(scanner_->allHits().size(), "Mach-O file") + ", " +
                      counted(examined, "file") + " examined, " + duration + "\n");
    shown_ = false;  // the summary is the last word
}

void Progress::walked() {
    // The larger count wins, so the figure is never lower than the hits already listed.
    const auto found = std::max<std::size_t>(static_cast<std::size_t>(scanner_->foundCount()),
                                             scanner_->allHits().size());
    const std::string counts = std::to_string(scanner_->scannedCount()) + " files examined, " +
                               counted(found, "Mach-O file") + "  ";
    // The min() keeps the unsigned subtraction from wrapping: counts wider than the terminal leave
    // a room of 0.
    const std::size_t room = columns() - std::min(columns(), displayWidth(counts));
    std::string line = counts;
    if (room >= minPathWidth)
        line += shortenedInTheMiddle(printable(scanner_->currentPath()), room);
    draw(line, false);
}

void Progress::walkEnded() {
    clear();
    if (!readsSignatures_) return;
    // Signatures known by now are the baseline; signaturesRead() counts those added since.
    signaturesBefore_ = scanner_->signatures().size();
    signaturesToRead_ = missingSignatureRoots(scanner_->groups(), scanner_->signatures()).size();
    if (signaturesToRead_ > 0) signaturesRead();
}

void Progress::signaturesRead() {
    const std::size_t read =
        std::min(signaturesToRead_, scanner_->signatures().size() - signaturesBefore_);
    const std::string text = "Reading signatures " + std::to_string(read) + "/" +
                             std::to_string(signaturesToRead_) + " ";
    // The 2 stands for the brackets of bar(). On 80 columns, 79 are usable; "Reading signatures
    // 3/8 " takes 23, so 54 are left and the bar is capped at 30.
    const std::size_t room = columns() - std::min(columns(), displayWidth(text) + 2);
    std::string line = text;
    if (room >= minBarWidth) line += bar(read, signaturesToRead_, std::min(room, maxBarWidth));
    // The first and last frames skip the rate limit, so the full bar is not dropped.
    draw(line, read == 0 || read == signaturesToRead_);
}

// One column is left free: a line that fills the last column makes some terminals wrap.
std::size_t Progress::columns() {
    if (windowResized) {
        // Reset before the width is read, so a resize that arrives in between causes another
        // reading.
        windowResized = 0;
        terminalWidth_ = widthOfTerminal(fd_);
    }
    return terminalWidth_ - 1;
}

void Progress::draw(const std::string& line, bool now) {
    const auto time = std::chrono::steady_clock::now();
    // After clear() the next frame is drawn at once, however recent the last one was.
    if (!now && lineShown_ && time - lastDrawn_ < frameInterval) return;
    lastDrawn_ = time;
    lineShown_ = true;
    // The new text overwrites the old, then the erase removes what a longer earlier line left on
    // the right.
    writeAll(fd_, "\r" + cutToWidth(line, columns()) + std::string(clearToEnd));
}

void Progress::clear() {
    if (!lineShown_) return;
    writeAll(fd_, clearLine);
    lineShown_ = false;
}

}  // namespace morvane::cli
