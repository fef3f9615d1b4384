#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "scan/Scanner.hpp"

namespace morvane::cli {

// The progress of a run as one line on a terminal, rewritten in place and never wider than the
// terminal, and a closing summary. Phases: the walk (files examined, Mach-O files found, the
// current path shortened in the middle), then the signature reads (done / total with a bar).
// Silent when `fd` is not a terminal or `shown` is false: no control sequence is ever written
// then. Lives on the main thread, as the Scanner does, and outlives the Scanner it follows.
class Progress {
  public:
    // `readsSignatures`: the Scanner looks up signatures after the walk.
    Progress(int fd, bool shown, bool readsSignatures);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Shows the progress of this Scanner's run from now on.
    void follow(Scanner& scanner);
    // Writes a line (an error message) on `fd` whether or not progress is shown, without mixing
    // it into the progress line.
    void say(const std::string& line);
    // Clears the progress line and writes the summary: rows, Mach-O files, files examined and
    // the seconds since the Progress was made.
    void finish();
    // Takes the progress line off the terminal, so that text written there next starts on a
    // line of its own; the next update draws it again.
    void clear();

  private:
    void walked();
    void walkEnded();
    void signaturesRead();
    void draw(const std::string& line, bool now);
    [[nodiscard]] std::size_t columns();

    Scanner* scanner_ = nullptr;
    int fd_;
    bool shown_;
    bool readsSignatures_;
    std::size_t terminalWidth_ = 0;
    bool lineShown_ = false;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastDrawn_{};
    std::size_t signaturesBefore_ = 0;
    std::size_t signaturesToRead_ = 0;
};

}  // namespace morvane::cli
