#include "scan/SignatureStore.hpp"

#include <utility>

#include "scan/SignatureLookup.hpp"

namespace morvane {

SignatureStore::SignatureStore(MainQueue& mainQueue, BackgroundLane& lane,
                               std::size_t backgroundCopySignatures, Merged merged)
    : mainQueue_(mainQueue),
      lane_(lane),
      backgroundCopySignatures_(backgroundCopySignatures),
      merged_(std::move(merged)) {
    publish();
}

SignatureStore::~SignatureStore() { published_->withdraw(); }

std::shared_ptr<SignatureMap> SignatureStore::release() {
    published_->withdraw();
    return std::move(signatures_);
}

// Roots found unsigned before are no guide to a replaced map: the version changes.
void SignatureStore::replace(SignatureMap signatures) {
    signatures_ = std::make_shared<SignatureMap>(std::move(signatures));
    ++version_;
    publish();
}

// The count is read through a weak pointer's lock, an acquiring step (use_count() alone is a
// relaxed read), so the reads of a holder that let go of it on its own thread happen before a
// change made in place. The published map is withdrawn first, so that only the holders who took
// it count.
bool SignatureStore::sharedElsewhere() const {
    return std::weak_ptr<const SignatureMap>(signatures_).lock().use_count() > 2;
}

SignatureMap& SignatureStore::change() {
    published_->withdraw();
    ++version_;
    if (sharedElsewhere()) signatures_ = std::make_shared<SignatureMap>(*signatures_);
    return *signatures_;
}

// Many signatures shared with a save or a rebuild under way are copied on the lane: the copy
// would hold the main thread longer than a frame.
void SignatureStore::merge(SignatureMap lookedUp, std::function<void()> then) {
    published_->withdraw();  // until merged
    const bool copying = !waitingForCopy_.empty();
    const bool copyHere = !sharedElsewhere() || signatures_->size() < backgroundCopySignatures_;
    if (!copying && copyHere) {
        merged_(apply(std::move(lookedUp)));
        if (then) then();
        return;
    }
    waitingForCopy_.push_back({std::move(lookedUp), std::move(then)});
    if (copying) return;
    lane_.run(
        [base = shared(), queue = &mainQueue_, store = this, alive = std::weak_ptr<int>(alive_)] {
            auto copy = std::make_shared<SignatureMap>(*base);
            queue->post([store, alive, base, copy = std::move(copy)]() mutable {
                if (!alive.expired()) store->adoptCopy(base, std::move(copy));
            });
        });
}

// Fixes follow new Apple flags at the next regroup; other entries change no row.
bool SignatureStore::apply(SignatureMap&& lookedUp) {
    const bool appleFlagsChanged = mergeSignatures(change(), std::move(lookedUp));
    publish();
    return appleFlagsChanged;
}

// A map replaced meanwhile (a cache load) is newer than the copy, which then goes unused. The
// lookups that waited are told as one merge.
void SignatureStore::adoptCopy(const std::shared_ptr<const SignatureMap>& base,
                               std::shared_ptr<SignatureMap> copy) {
    if (signatures_ == base) signatures_ = std::move(copy);
    auto waiting = std::move(waitingForCopy_);
    waitingForCopy_.clear();
    bool appleFlagsChanged = false;
    for (auto& lookedUp : waiting)
        appleFlagsChanged = apply(std::move(lookedUp.signatures)) || appleFlagsChanged;
    merged_(appleFlagsChanged);
    for (const auto& lookedUp : waiting)
        if (lookedUp.then) lookedUp.then();
}

}  // namespace morvane
