#include "scan/SignatureLookup.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <unordered_set>
#include <utility>

#include "model/Classification.hpp"
#include "platform/ThreadPriority.hpp"
#include "scan/RowIndex.hpp"

namespace morvane {

namespace {

void runLookups(const std::stop_token& stop, const std::vector<std::string>& roots,
                const SignInfoLookup& lookup, SignaturePublications& publications) {
    lowerCurrentThreadPriority();
    SignatureMap pending;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        if (stop.stop_requested()) return;
        pending.insert_or_assign(roots[i], lookup(roots[i]));
        if ((i + 1) % signaturePublicationInterval == 0 && publications.claim())
            publications.post(std::exchange(pending, {}), false);
    }
    publications.post(std::move(pending), true);
}

}  // namespace

SignaturePublications::SignaturePublications(MainQueue& mainQueue, SignaturePublisher publish)
    : mainQueue_(mainQueue), publish_(std::make_shared<SignaturePublisher>(std::move(publish))) {}

bool SignaturePublications::claim() { return !waiting_->exchange(true); }

void SignaturePublications::post(SignatureMap lookedUp, bool finished) {
    mainQueue_.post([publish = publish_, waiting = waiting_, lookedUp = std::move(lookedUp),
                     finished]() mutable {
        (*publish)(std::move(lookedUp), finished);
        waiting->store(false);
    });
}

std::vector<std::string> missingSignatureRoots(const std::vector<BundleGroup>& groups,
                                               const SignatureMap& signatures) {
    std::vector<std::string> missing;
    std::unordered_set<std::string> seen;
    for (const auto& group : groups)
        if (!signatures.contains(group.root) && seen.insert(group.root).second)
            missing.push_back(group.root);
    return missing;
}

// Rows are made at the first hit they show, and kept by category, first made first within one.
std::vector<std::string> missingSignatureRoots(const HitList& hits, bool intelOnly,
                                               const SignatureMap& signatures) {
    std::array<std::vector<std::string>, allCategories.size()> byBucket;
    std::unordered_set<std::string> seen;
    std::string lastRoot;  // hits of one root mostly come together
    for (const BinaryHit& hit : hits) {
        if (intelOnly && !isLegacyOnly(hit.archs)) continue;
        auto root = bundleRoot(hit.path).root;
        if (root == lastRoot) continue;
        lastRoot = root;
        if (signatures.contains(root) || !seen.insert(root).second) continue;
        byBucket[bucketOf(classifyCategory(root))].push_back(std::move(root));
    }
    std::vector<std::string> missing;
    for (auto& bucket : byBucket)
        std::move(bucket.begin(), bucket.end(), std::back_inserter(missing));
    return missing;
}

void mergeSignatures(SignatureMap& current, const SignatureMap& lookedUp) {
    for (const auto& [root, info] : lookedUp) current.insert_or_assign(root, info);
}

// The entries are moved over as they were made, on the lookup's thread: a copy made here would
// stay while the originals' room sat unused in that thread's heap. An entry new to `current`
// changes an Apple flag when it has one, so counting them before and after the move tells without
// a lookup of each.
bool mergeSignatures(SignatureMap& current, SignatureMap&& lookedUp) {
    const auto appleEntries = [](const SignatureMap& entries) {
        return std::count_if(entries.begin(), entries.end(),
                             [](const auto& entry) { return entry.second.isApple; });
    };
    const auto appleBefore = appleEntries(lookedUp);
    current.merge(lookedUp);  // leaves the entries of roots `current` already holds
    bool appleFlagsChanged = appleEntries(lookedUp) < appleBefore;
    for (auto& [root, info] : lookedUp) {
        SignInfo& kept = current.find(root)->second;
        appleFlagsChanged = appleFlagsChanged || kept.isApple != info.isApple;
        kept = std::move(info);
    }
    return appleFlagsChanged;
}

std::optional<std::jthread> startSignatureLookup(std::vector<std::string> roots,
                                                 SignInfoLookup lookup, MainQueue& mainQueue,
                                                 SignaturePublisher publish,
                                                 const ThreadStarter& startThread) {
    return startThread([roots = std::move(roots), lookup = std::move(lookup),
                        publications = SignaturePublications(mainQueue, std::move(publish))](
                           const std::stop_token& stop) mutable {
        runLookups(stop, roots, lookup, publications);
    });
}

}  // namespace morvane
