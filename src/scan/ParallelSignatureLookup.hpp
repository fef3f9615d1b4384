#pragma once

#include <string>
#include <thread>
#include <vector>

#include "platform/MainQueue.hpp"
#include "scan/SignatureLookup.hpp"

namespace morvane {

// Like startSignatureLookup, with the same publications (the map after every
// signaturePublicationInterval finished lookups unless one still waits for the main thread,
// then once more with `finished` set), but
// `threads` threads at background priority (0: one per core) look the roots up at once, each
// root once, in no fixed order. For a program that waits for every signature, such as the
// command line; the window keeps one thread that stays out of the user's way. Asked to stop, the
// returned thread stops its helpers and posts nothing more. `mainQueue` must outlive it. Helpers
// that cannot be started are done without; nothing, and nothing posted, when not even the
// returned thread can be.
[[nodiscard]] std::optional<std::jthread> startParallelSignatureLookup(
    std::vector<std::string> roots, SignInfoLookup lookup, MainQueue& mainQueue,
    SignaturePublisher publish, unsigned threads,
    const ThreadStarter& startThread = startSystemThread);

}  // namespace morvane
