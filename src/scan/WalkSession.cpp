#include "scan/WalkSession.hpp"

#include <algorithm>
#include <utility>

#include "platform/ThreadPriority.hpp"
#include "removal/TrashMoves.hpp"
#include "scan/BackgroundLane.hpp"
#include "scan/CacheLocation.hpp"
#include "scan/HeldWalk.hpp"
#include "scan/Walk.hpp"

namespace morvane {

// Runs on the walk's thread and hands each publication to the main thread.
class WalkSession::PostingSink final : public WalkSink {
  public:
    PostingSink(WalkSession& session, std::uint64_t generation)
        : session_(session),
          alive_(session.alive_),
          generation_(generation),
          copyRoots_(session.settings_.copyRoots),
          signatures_(session.settings_.signatures) {}

    // From now until `stopPreparing`, the publications are handed over through `lane`, in order;
    // the lane is to outlive them.
    void prepareOn(BackgroundLane& lane) { lane_ = &lane; }
    void stopPreparing() { lane_ = nullptr; }

    void progress(const std::string& path, std::int64_t examined, std::int64_t found) override {
        post([path, examined, found](WalkPublisher& publisher) {
            publisher.publishProgress(path, examined, found);
        });
    }
    // The hits are grouped by root on the lane, off the main thread, which then files whole
    // roots, and off the walking thread, which would otherwise publish the folders its helpers
    // listed that much later; the roots are looked up in the signatures there too, and those of
    // the rows they make, when signatures are looked up, join the unsigned ones without a copy.
    void batch(std::vector<BinaryHit> newHits, std::int64_t examined) override {
        inOrder([this, block = std::make_shared<const HitBlock>(std::move(newHits)), examined] {
            auto prepared =
                std::make_shared<PreparedBatch>(prepareBatch(block, copyRoots_, signatures_.get()));
            postNow([prepared = std::move(prepared), examined](WalkPublisher& publisher) mutable {
                publisher.publishBatch(std::move(prepared), examined);
            });
        });
    }
    void plainFiles(std::shared_ptr<const PlainFileRecord> record, bool complete) override {
        plainFiles_ = std::move(record);
        complete_ = complete;
    }
    // Hands the cache's signatures and date to the main thread before any publication of the
    // walk, and keeps its hits for the walk to reuse. The signatures are made into their map (or,
    // in a file not laid out as this program writes it, read) on the lane, beside the walk;
    // should they prove not valid, the cache seeds nothing but that reuse of its hits, each of
    // which was read whole.
    HitList seed(std::optional<CacheFileReading> reading) {
        HitList hits(reading ? std::move(reading->file().hits) : std::vector<BinaryHit>{});
        auto shared = reading ? std::make_shared<CacheFileReading>(std::move(*reading)) : nullptr;
        inOrder([this, reading = std::move(shared), hits] {
            auto read = reading ? std::move(*reading).finish() : std::nullopt;
            session_.mainQueue_.post(
                [session = &session_, alive = alive_, read = std::move(read), hits]() mutable {
                    if (!alive.expired())
                        session->publisher_.publishSeed(std::move(read), std::move(hits));
                });
        });
        return hits;
    }
    void finish() override {
        post([plainFiles = std::move(plainFiles_),
              complete = complete_](WalkPublisher& publisher) mutable {
            publisher.publishFinish(std::move(plainFiles), complete);
        });
    }

  private:
    template <typename Job>
    void inOrder(Job job) {
        if (lane_) {
            lane_->run(std::move(job));
        } else {
            job();
        }
    }
    // Through the lane when there is one, so that each publication follows those before it.
    template <typename Work>
    void post(Work work) {
        inOrder([this, work = std::move(work)]() mutable { postNow(std::move(work)); });
    }
    template <typename Work>
    void postNow(Work work) {
        session_.mainQueue_.post([session = &session_, alive = alive_, generation = generation_,
                                  work = std::move(work)]() mutable {
            if (alive.expired() || session->generation_ != generation) return;
            work(session->publisher_);
        });
    }

    WalkSession& session_;
    std::weak_ptr<int> alive_;
    std::uint64_t generation_;
    bool copyRoots_;
    std::shared_ptr<const PublishedSignatures> signatures_;
    std::shared_ptr<const PlainFileRecord> plainFiles_;
    bool complete_ = false;
    BackgroundLane* lane_ = nullptr;
};

WalkSession::WalkSession(MainQueue& mainQueue, WalkPublisher& publisher, Settings settings)
    : mainQueue_(mainQueue), publisher_(publisher), settings_(std::move(settings)) {}

void WalkSession::beginPublishing() {
    trashedDuringWalk_.clear();
    publishing_ = true;
}

void WalkSession::endPublishing() {
    publishing_ = false;
    trashedDuringWalk_.clear();
}

// A stop ends the walk's `scanning` at once, but its closing batch is still to come.
void WalkSession::noteTrashed(const std::vector<std::string>& paths) {
    if (publishing_)
        trashedDuringWalk_.insert(trashedDuringWalk_.end(), paths.begin(), paths.end());
}

// The walk may have found files before they were moved to the Trash and publish them after; only
// then is each hit looked at, and the batch prepared again without them.
std::shared_ptr<PreparedBatch> WalkSession::withoutTrashed(
    std::shared_ptr<PreparedBatch> batch) const {
    if (trashedDuringWalk_.empty() || !batch->block) return batch;
    std::vector<BinaryHit> kept;
    for (const auto& hit : *batch->block) {
        const bool trashed =
            std::any_of(trashedDuringWalk_.begin(), trashedDuringWalk_.end(),
                        [&](const std::string& moved) { return isAtOrUnder(hit.path, moved); });
        if (!trashed) kept.push_back(hit);
    }
    if (kept.size() == batch->block->size()) return batch;
    return std::make_shared<PreparedBatch>(
        prepareBatch(std::make_shared<const HitBlock>(std::move(kept))));
}

void WalkSession::start(WalkRequest request) {
    const auto generation = ++generation_;
    retireTask();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto sink = std::make_shared<PostingSink>(*this, generation);
    const auto seedFile = request.seedFile;
    auto thread = settings_.startThread(
        [sink, request = std::move(request), threads = settings_.walkThreads,
         codingThreads = settings_.cacheCodingThreads, startThread = settings_.startThread,
         hold = settings_.holdWalk, ended](std::stop_token stop) mutable {
            lowerCurrentThreadPriority();
            {
                BackgroundLane preparing(startThread);  // ends once it has handed everything over
                sink->prepareOn(preparing);
                HitList previous = std::move(request.previous);
                if (request.seedFile)
                    previous =
                        sink->seed(CacheFileReading::start(*request.seedFile, codingThreads));
                // Indexed here, so the main thread never touches each previous hit.
                const ScanMemory memory{PreviousHits(previous, codingThreads), request.plainFiles,
                                        request.settledBefore};
                if (hold) {
                    HeldWalkSink held(*sink, stop);
                    walkRoots(request.roots, memory, std::move(stop), held, threads, startThread);
                } else {
                    walkRoots(request.roots, memory, std::move(stop), *sink, threads, startThread);
                }
                sink->stopPreparing();
            }
            *ended = true;
        });
    if (!thread) {
        if (settings_.noThread) settings_.noThread();
        if (seedFile) (void)sink->seed(CacheFileReading::start(*seedFile));
        // The closing publications of a walk that found nothing, as a stopped one makes them.
        sink->batch({}, 0);
        sink->plainFiles(std::make_shared<const PlainFileRecord>(), false);
        sink->finish();
        return;
    }
    task_ = Task{std::move(*thread), ended};
}

void WalkSession::stop() {
    if (task_) task_->thread.request_stop();
}

// A stopped walk may still be inside a slow file-system call (a hung network volume, say):
// instead of waiting for it here, on the main thread, it is kept aside until it has ended; its
// late posts are dropped by generation.
void WalkSession::retireTask() {
    std::erase_if(retiredTasks_, [](const Task& task) { return task.ended->load(); });
    if (!task_) return;
    task_->thread.request_stop();
    retiredTasks_.push_back(std::move(*task_));
    task_.reset();
}

}  // namespace morvane
