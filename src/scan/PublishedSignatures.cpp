#include "scan/PublishedSignatures.hpp"

#include <utility>

namespace morvane {

void PublishedSignatures::publish(std::shared_ptr<const SignatureMap> map, std::uint64_t version) {
    const std::lock_guard lock(mutex_);
    snapshot_ = {std::move(map), version};
}

void PublishedSignatures::withdraw() {
    const std::lock_guard lock(mutex_);
    snapshot_.map.reset();
}

PublishedSignatures::Snapshot PublishedSignatures::take() const {
    const std::lock_guard lock(mutex_);
    return snapshot_;
}

}  // namespace morvane
