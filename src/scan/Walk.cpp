#include "scan/Walk.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <tuple>
#include <utility>

#include "platform/FolderAccess.hpp"
#include "platform/ThreadPriority.hpp"
#include "scan/FolderAnchors.hpp"
#include "scan/FolderListing.hpp"

namespace morvane {

namespace {

// Folders listed ahead of the one the walk is publishing; bounds the memory their listings hold.
constexpr std::size_t maxFoldersAhead = 2048;
// Levels of a folder's position that order the work. Deeper folders of one such subtree are taken
// in the order they were found; real trees are not this deep, and each job of a chain thousands
// deep then holds and copies a bounded position instead of one as long as its depth.
constexpr std::size_t orderedLevels = 64;

// One folder to list. Its position in a one-thread depth-first walk (its first orderedLevels
// levels, then the order in which folders were found) orders the work, so helpers list first
// what is published first.
struct FolderJob {
    enum class State { pending, running, done };

    AnchorPointer anchor;
    const KernelStateFolders* kernelState = nullptr;  // of the root
    std::size_t rootLength = 0;                       // of the root's path with the "/" after it
    std::string relative{"."};                        // below the anchor; "." is the anchor itself
    std::size_t levels = 0;                           // of `relative`
    std::string path;  // until listed: paths past PATH_MAX would add up along a chain
    std::vector<std::uint32_t> position;  // at most orderedLevels long
    std::uint64_t found = 0;              // of the walk's folders, in the order they were found
    std::atomic<State> state{State::pending};
    bool listedAhead = false;
    std::vector<ListedItem> items;
    std::vector<std::shared_ptr<FolderJob>> subfolders;  // in listing order
};
using JobPointer = std::shared_ptr<FolderJob>;

// The job's folder below its root, as the root's kernel-state folders name it.
std::string_view belowRoot(const FolderJob& job) {
    if (job.path.size() <= job.rootLength) return ".";
    return std::string_view(job.path).substr(job.rootLength);
}

struct LaterPosition {
    bool operator()(const JobPointer& a, const JobPointer& b) const {
        return std::tie(a->position, a->found) > std::tie(b->position, b->found);
    }
};

// Lists folders on helper threads in walk order while the walking thread publishes.
// The walking thread lists a folder itself whenever no helper has started it, so with no helpers
// this is the plain one-thread walk.
class FolderScheduler {
  public:
    // Starts up to `helpers` helpers; those the system cannot start are done without.
    FolderScheduler(const ScanMemory& memory, std::stop_token stop, unsigned helpers,
                    const ThreadStarter& startThread)
        : memory_(memory), stop_(std::move(stop)) {
        for (unsigned i = 0; i < helpers; ++i) {
            auto helper = startThread([this](const std::stop_token&) { helpLoop(); });
            if (!helper) break;
            helpers_.push_back(std::move(*helper));
        }
    }

    ~FolderScheduler() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        workAvailable_.notify_all();
    }

    void add(const std::vector<JobPointer>& jobs) {
        if (helpers_.empty() || jobs.empty()) return;
        std::size_t wake = 0;
        {
            std::lock_guard lock(mutex_);
            for (const auto& job : jobs) queue_.push(job);
            wake = std::min(jobs.size(), idleHelpers_);
        }
        for (std::size_t i = 0; i < wake; ++i) workAvailable_.notify_one();
    }

    // Returns once the job's listing is complete, listing it here when nobody has started it.
    // While a helper lists it, this thread lists folders that come later instead of waiting:
    // with one helper the two would otherwise take turns.
    void await(FolderJob& job) {
        if (claim(job)) {
            list(job, walkerAnchors_);
            return;
        }
        while (!listed(job))
            if (!listAhead()) break;
        // Most jobs are listed by the time the walk reaches them: those take no lock.
        if (!listed(job)) {
            std::unique_lock lock(mutex_);
            walkerWaiting_ = true;
            listed_.wait(lock, [&] { return listed(job); });
            walkerWaiting_ = false;
        }
        if (job.listedAhead) releaseAhead();
    }

    [[nodiscard]] bool stopRequested() const { return stop_.stop_requested(); }

  private:
    static bool listed(const FolderJob& job) { return job.state == FolderJob::State::done; }

    // A helper that found the bound reached waits under the lock: taken here before the wake, it
    // cannot be between its check and its wait.
    void releaseAhead() {
        if (foldersAhead_.fetch_sub(1) != maxFoldersAhead) return;
        { std::lock_guard lock(mutex_); }
        workAvailable_.notify_one();
    }

    static bool claim(FolderJob& job) {
        auto expected = FolderJob::State::pending;
        return job.state.compare_exchange_strong(expected, FolderJob::State::running);
    }

    // Lists the job's folder, opened from its anchor with the calling thread's descriptors.
    void list(FolderJob& job, AnchorCache& anchors) {
        const int fd = anchors.open(job.anchor, job.relative);
        if (fd >= 0)
            job.items = listFolder(fd, belowRoot(job), job.path, memory_, *job.kernelState, stop_);
        const AnchorPointer below = anchorBelow(job, fd, anchors);
        const bool anchored = below != job.anchor;
        for (std::uint32_t i = 0; i < job.items.size(); ++i) {
            const auto& item = job.items[i];
            if (item.kind != ListedItem::Kind::folder) continue;
            auto sub = std::make_shared<FolderJob>();
            sub->anchor = below;
            sub->kernelState = job.kernelState;
            sub->rootLength = job.rootLength;
            sub->relative =
                anchored || job.relative == "." ? item.name : childPath(job.relative, item.name);
            sub->levels = anchored ? 1 : job.levels + 1;
            sub->path = childPath(job.path, item.name);
            sub->position.reserve(std::min(job.position.size() + 1, orderedLevels));
            sub->position = job.position;
            if (sub->position.size() < orderedLevels) sub->position.push_back(i);
            sub->found = foundFolders_.fetch_add(1, std::memory_order_relaxed);
            job.subfolders.push_back(sub);
        }
        std::string().swap(job.path);
        add(job.subfolders);
        // The walker sets its flag, then looks at the state; this sets the state, then looks at
        // the flag: one of the two sees the other's change.
        job.state = FolderJob::State::done;
        if (walkerWaiting_) {
            std::lock_guard lock(mutex_);
            listed_.notify_one();
        }
    }

    // The anchor the job's subfolders are opened from: the job's own folder, kept open by this
    // thread, once it lies far enough below its anchor; else the job's anchor. Closes `fd`
    // unless it is kept.
    static AnchorPointer anchorBelow(const FolderJob& job, int fd, AnchorCache& anchors) {
        if (fd < 0) return job.anchor;
        const bool far =
            job.levels >= anchorSpacing || job.relative.size() >= maxAnchoredPathLength;
        const bool hasSubfolders = std::ranges::any_of(job.items, [](const ListedItem& item) {
            return item.kind == ListedItem::Kind::folder;
        });
        if (!far || !hasSubfolders) {
            close(fd);
            return job.anchor;
        }
        auto anchor =
            std::make_shared<const FolderAnchor>(FolderAnchor{job.anchor, -1, job.relative});
        anchors.adopt(anchor, fd);
        return anchor;
    }

    void helpLoop() {
        lowerCurrentThreadPriority();
        // Opening and closing files from many threads otherwise queues on one table lock; the
        // copy holds the root descriptors, and the helper opens the checkpoints it needs itself.
        usePrivateDescriptorTable();
        AnchorCache anchors;
        while (auto job = nextJob()) {
            if (claimAhead(*job)) list(*job, anchors);
        }
    }

    // Claims a job listed before the walk reaches it; it counts against the folders ahead.
    bool claimAhead(FolderJob& job) {
        if (!claim(job)) return false;
        job.listedAhead = true;  // read by the walker once the job is listed
        ++foldersAhead_;
        return true;
    }

    // Lists the first folder waiting for a helper, if any may be listed ahead now.
    bool listAhead() {
        JobPointer job;
        {
            std::lock_guard lock(mutex_);
            while (!job && !queue_.empty() && foldersAhead_ < maxFoldersAhead &&
                   !stop_.stop_requested()) {
                auto next = queue_.top();
                queue_.pop();
                if (next->state == FolderJob::State::pending) job = std::move(next);
            }
        }
        if (!job) return false;
        if (claimAhead(*job)) list(*job, walkerAnchors_);
        return true;
    }

    JobPointer nextJob() {
        std::unique_lock lock(mutex_);
        ++idleHelpers_;
        workAvailable_.wait(lock, [&] {
            return finished_ || stop_.stop_requested() ||
                   (!queue_.empty() && foldersAhead_ < maxFoldersAhead);
        });
        --idleHelpers_;
        if (finished_ || stop_.stop_requested()) return nullptr;
        auto job = queue_.top();
        queue_.pop();
        return job;
    }

    const ScanMemory& memory_;
    std::stop_token stop_;
    AnchorCache walkerAnchors_;  // the walking thread's
    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable listed_;
    std::priority_queue<JobPointer, std::vector<JobPointer>, LaterPosition> queue_;
    std::atomic<std::size_t> foldersAhead_{0};
    std::size_t idleHelpers_ = 0;
    std::atomic<std::uint64_t> foundFolders_{0};
    std::atomic<bool> walkerWaiting_{false};
    bool finished_ = false;
    std::vector<std::jthread> helpers_;  // last: joined before the state above goes
};

// Publishes what the listings hold in one-thread depth-first order.
class Publisher {
  public:
    Publisher(WalkSink& sink, std::shared_ptr<const PlainFileRecord> previousPlainFiles)
        : sink_(sink), previousPlainFiles_(std::move(previousPlainFiles)) {
        pending_.reserve(batchInterval);
    }

    // `rootPath` is the root job's path, which its listing lets go.
    void walkRoot(FolderScheduler& scheduler, const JobPointer& root, const std::string& rootPath) {
        struct Frame {
            JobPointer job;
            std::size_t pathLength;  // of the folder's path, kept by path_ while it is walked
            std::size_t nextItem = 0;
            std::size_t nextSubfolder = 0;
        };
        path_ = rootPath;
        scheduler.await(*root);
        std::vector<Frame> stack{{root, path_.size()}};
        while (!stack.empty()) {
            Frame& frame = stack.back();
            FolderJob& job = *frame.job;
            path_.resize(frame.pathLength);
            if (frame.nextItem == job.items.size()) {
                job.items = {};  // a stale queue entry may still point at the job
                stack.pop_back();
                continue;
            }
            if (scheduler.stopRequested()) return;
            auto& item = job.items[frame.nextItem++];
            if (item.kind == ListedItem::Kind::file) {
                publishFile(path_, item);
                continue;
            }
            auto sub = std::move(job.subfolders[frame.nextSubfolder++]);
            scheduler.await(*sub);
            if (!path_.ends_with('/')) path_ += '/';
            path_ += item.name;
            stack.push_back({std::move(sub), path_.size()});
        }
    }

    void close(bool complete) {
        sink_.batch(std::move(pending_), examined_);
        sink_.plainFiles(plainFileRecord(), complete);
        sink_.finish();
    }

  private:
    void publishFile(const std::string& folderPath, ListedItem& item) {
        ++examined_;
        if (item.hit) ++found_;
        if (examined_ % progressInterval == 0)
            sink_.progress(item.hit ? item.hit->path : childPath(folderPath, item.name), examined_,
                           found_);
        if (item.plainFingerprint != 0) plainFiles_.push_back(item.plainFingerprint);
        if (item.plainBefore) ++plainBefore_;
        if (!item.hit) return;
        pending_.push_back(std::move(*item.hit));
        if (pending_.size() >= batchInterval) {
            sink_.batch(std::move(pending_), examined_);
            pending_.clear();
            pending_.reserve(batchInterval);  // grown once, and held without spare room
        }
    }

    // Every fingerprint found was in the previous record and as many were found as it holds: the
    // same set, unless the walk met one file twice (then the previous record holds at most some
    // fingerprints no file has now, which match nothing).
    std::shared_ptr<const PlainFileRecord> plainFileRecord() {
        if (previousPlainFiles_ && plainBefore_ == plainFiles_.size() &&
            plainFiles_.size() == previousPlainFiles_->size())
            return previousPlainFiles_;
        return std::make_shared<const PlainFileRecord>(std::move(plainFiles_));
    }

    WalkSink& sink_;
    std::string path_;  // of the folder being published, grown and cut back as the walk goes
    std::shared_ptr<const PlainFileRecord> previousPlainFiles_;
    std::vector<BinaryHit> pending_;
    std::vector<std::uint64_t> plainFiles_;
    std::size_t plainBefore_ = 0;
    std::int64_t examined_ = 0;
    std::int64_t found_ = 0;
};

unsigned helperCount(unsigned threads) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    return threads - 1;
}

}  // namespace

void walkRoots(const std::vector<std::string>& roots, const ScanMemory& memory,
               std::stop_token stop, WalkSink& sink, unsigned threads,
               const ThreadStarter& startThread) {
    std::vector<JobPointer> rootJobs;
    std::vector<int> rootFds;
    std::vector<std::unique_ptr<KernelStateFolders>> kernelState;
    for (std::uint32_t i = 0; i < roots.size(); ++i) {
        auto job = std::make_shared<FolderJob>();
        const int rootFd = open(roots[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        job->anchor = std::make_shared<const FolderAnchor>(FolderAnchor{nullptr, rootFd, {}});
        kernelState.push_back(std::make_unique<KernelStateFolders>(rootFd));
        job->kernelState = kernelState.back().get();
        job->rootLength = childPath(roots[i], "").size();
        job->path = roots[i];
        job->position = {i};
        rootFds.push_back(rootFd);
        rootJobs.push_back(std::move(job));
    }
    Publisher publisher(sink, memory.plainFiles);
    {
        FolderScheduler scheduler(memory, stop, helperCount(threads), startThread);
        scheduler.add(rootJobs);
        for (std::size_t i = 0; i < rootJobs.size(); ++i) {
            publisher.walkRoot(scheduler, std::exchange(rootJobs[i], nullptr), roots[i]);
            if (stop.stop_requested()) break;
        }
    }
    for (const int fd : rootFds)
        if (fd >= 0) close(fd);
    publisher.close(!stop.stop_requested());  // after the helpers have ended
}

}  // namespace morvane
