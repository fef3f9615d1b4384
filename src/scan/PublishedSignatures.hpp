#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "model/SignInfo.hpp"

namespace morvane {

// The signatures as the main thread last left them, for a thread beside it to read: the map is
// withdrawn before the main thread changes it, so one taken before then is shared and the change
// goes to a copy, never to the map being read.
class PublishedSignatures {
  public:
    struct Snapshot {
        std::shared_ptr<const SignatureMap> map;  // none while withdrawn
        std::uint64_t version = 0;                // see SignatureStore::version
    };

    // Main thread.
    void publish(std::shared_ptr<const SignatureMap> map, std::uint64_t version);
    void withdraw();
    // Any thread.
    [[nodiscard]] Snapshot take() const;

  private:
    mutable std::mutex mutex_;
    Snapshot snapshot_;
};

}  // namespace morvane
