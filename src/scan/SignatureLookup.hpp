#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/BundleGroup.hpp"
#include "model/HitList.hpp"
#include "model/SignInfo.hpp"
#include "platform/MainQueue.hpp"
#include "platform/ThreadStart.hpp"

namespace morvane {

// Lookups between two publications of the signatures map, at the least.
inline constexpr std::size_t signaturePublicationInterval = 40;

// The summary of one root; called on the lookup thread, so it must touch no shared state.
using SignInfoLookup = std::function<SignInfo(const std::string& root)>;
// Main thread: the entries looked up since the previous publication; `finished` on the last.
using SignaturePublisher = std::function<void(SignatureMap&& lookedUp, bool finished)>;

// The publications of one lookup run, of which at most one waits for the main thread at a time:
// entries found while one waits join the next. A main thread busy elsewhere is then handed a few
// large merges instead of a queue of small ones, which it would work through without a pause for
// its timers and redraws.
class SignaturePublications {
  public:
    SignaturePublications(MainQueue& mainQueue, SignaturePublisher publish);

    // True, once, when no publication waits: the caller then posts one. Any thread.
    [[nodiscard]] bool claim();
    // Hands `lookedUp` to the publisher on the main thread, which frees the claim once it ran.
    void post(SignatureMap lookedUp, bool finished);

  private:
    MainQueue& mainQueue_;
    std::shared_ptr<SignaturePublisher> publish_;
    std::shared_ptr<std::atomic<bool>> waiting_ = std::make_shared<std::atomic<bool>>(false);
};

// The roots of `groups`, in list order and each once, that have no entry in `signatures`.
[[nodiscard]] std::vector<std::string> missingSignatureRoots(const std::vector<BundleGroup>& groups,
                                                             const SignatureMap& signatures);

// The same roots, in the same order, for the rows that `hits` would make with `intelOnly`,
// worked out without making the rows.
[[nodiscard]] std::vector<std::string> missingSignatureRoots(const HitList& hits, bool intelOnly,
                                                             const SignatureMap& signatures);

// Adds or replaces every published entry; entries the publication lacks stay, so overlapping
// runs never lose each other's results.
void mergeSignatures(SignatureMap& current, const SignatureMap& lookedUp);
// The same, taking over the entries rather than copying them; true when the merge changed whether
// some root counts as Apple signed, the one thing of a signature the rows depend on.
bool mergeSignatures(SignatureMap& current, SignatureMap&& lookedUp);

// Starts one thread at background priority that looks up `roots` in order, one at a time, and
// posts `publish` to `mainQueue` after every signaturePublicationInterval lookups unless a
// publication still waits there (what it found then joins the next), and once more at the end
// (also when the count is a multiple of the interval), the last with `finished` set.
// Stops early, posting nothing more, only when the returned thread is asked to stop (its owner
// is going away). `mainQueue` must outlive the returned thread. Start no run for an empty list:
// the closing publication would regroup and save for nothing. Nothing when the thread cannot be
// started; nothing is posted then.
[[nodiscard]] std::optional<std::jthread> startSignatureLookup(
    std::vector<std::string> roots, SignInfoLookup lookup, MainQueue& mainQueue,
    SignaturePublisher publish, const ThreadStarter& startThread = startSystemThread);

}  // namespace morvane
