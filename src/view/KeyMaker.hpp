#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/ThreadStart.hpp"
#include "view/CollationKeys.hpp"
#include "view/RowKeyJob.hpp"

namespace morvane {

// Makes the keys of one RowKeyJob at a time on a thread of its own, so that a publication of many
// new rows costs the main thread only the copy of their roots.
class KeyMaker {
  public:
    // `deliver` receives each job's keys, on the worker thread.
    using Delivery = std::function<void(std::unique_ptr<RowKeyBlock>)>;

    // Without a thread (the system can create no other) a job's keys are made at once.
    KeyMaker(const std::string& locale, Delivery deliver,
             ThreadStarter startThread = startSystemThread);
    // Asks the job under way to stop and waits for it.
    ~KeyMaker();
    KeyMaker(const KeyMaker&) = delete;
    KeyMaker& operator=(const KeyMaker&) = delete;

    // Starts the job; a job still under way is asked to stop first and waited for (its keys are
    // delivered only if it had finished).
    void make(RowKeyJob job);

  private:
    void finishJob();

    CollationKeys keys_;  // the worker's own: one collator per thread
    Delivery deliver_;
    ThreadStarter startThread_;
    std::jthread worker_;
};

}  // namespace morvane
