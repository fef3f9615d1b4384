#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/SignInfo.hpp"
#include "platform/MainQueue.hpp"
#include "scan/BackgroundLane.hpp"
#include "scan/PublishedSignatures.hpp"

namespace morvane {

// The signatures of the roots, looked up or loaded with the cache. Lives on the main thread. The
// map is shared with saves and rebuilds under way, so they take it without a copy; a change while
// one of them still reads it changes a copy, made on the background lane when it is large. Each
// map and version is published for threads that look roots up beside the main thread.
class SignatureStore {
  public:
    // Told when looked-up entries have been merged, before what was to follow the merge: whether
    // an Apple flag changed, so the rows need rebuilding.
    using Merged = std::function<void(bool appleFlagsChanged)>;

    SignatureStore(MainQueue& mainQueue, BackgroundLane& lane, std::size_t backgroundCopySignatures,
                   Merged merged);
    SignatureStore(const SignatureStore&) = delete;
    SignatureStore& operator=(const SignatureStore&) = delete;
    ~SignatureStore();

    [[nodiscard]] const SignatureMap& map() const { return *signatures_; }
    [[nodiscard]] std::shared_ptr<const SignatureMap> shared() const { return signatures_; }
    // Counts the changes of the map.
    [[nodiscard]] std::uint64_t version() const { return version_; }
    // A loaded map, which may lack entries of the one it replaces.
    void replace(SignatureMap signatures);
    // Merges looked-up entries, then runs `then` (which may be empty). Lookups published while
    // the lane copies the map wait for the copy, in order, with what follows each.
    void merge(SignatureMap lookedUp, std::function<void()> then);
    // The map, for whoever frees it when the Scanner goes.
    [[nodiscard]] std::shared_ptr<SignatureMap> release();
    // Lives on with whoever reads it.
    [[nodiscard]] std::shared_ptr<const PublishedSignatures> published() const {
        return published_;
    }

  private:
    struct LookedUp {
        SignatureMap signatures;
        std::function<void()> then;
    };

    [[nodiscard]] bool sharedElsewhere() const;
    SignatureMap& change();
    void publish() { published_->publish(signatures_, version_); }
    [[nodiscard]] bool apply(SignatureMap&& lookedUp);
    void adoptCopy(const std::shared_ptr<const SignatureMap>& base,
                   std::shared_ptr<SignatureMap> copy);

    MainQueue& mainQueue_;
    BackgroundLane& lane_;
    std::size_t backgroundCopySignatures_;
    Merged merged_;
    std::shared_ptr<SignatureMap> signatures_ = std::make_shared<SignatureMap>();
    std::uint64_t version_ = 0;
    std::shared_ptr<PublishedSignatures> published_ = std::make_shared<PublishedSignatures>();
    std::vector<LookedUp> waitingForCopy_;
    // Posted work checks this before touching a store that may have gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace morvane
