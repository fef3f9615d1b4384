#include "view/RowKeyJob.hpp"

#include "model/Text.hpp"

namespace morvane {

namespace {

// BundleGroup::name of a root: its last non-empty component, or the root itself.
std::string_view nameOf(std::string_view root) {
    const auto pieces = pathComponents(root);
    return pieces.empty() ? root : pieces.back();
}

}  // namespace

std::unique_ptr<RowKeyBlock> makeRowKeys(const RowKeyJob& job, const CollationKeys& keys,
                                         std::stop_token stop) {
    auto block = std::make_unique<RowKeyBlock>();
    block->epoch = job.epoch;
    block->publication = job.publication;
    block->order = job.order;
    block->bytes = job.roots;
    // Offsets first: the views are taken once the buffer has stopped growing.
    struct Spans {
        std::size_t name, nameLength, root, rootLength;
    };
    std::vector<Spans> spans;
    spans.reserve(job.rows.size());
    for (const RowKeyJob::Row& row : job.rows) {
        if (stop.stop_requested()) return nullptr;
        const std::string_view root =
            std::string_view(job.roots).substr(row.rootBegin, row.rootLength);
        const std::string name = keys.key(nameOf(root));
        const std::string rootKey = keys.key(root);
        spans.push_back(
            {block->bytes.size(), name.size(), block->bytes.size() + name.size(), rootKey.size()});
        block->bytes += name;
        block->bytes += rootKey;
    }
    const std::string_view bytes = block->bytes;
    block->entries.reserve(job.rows.size());
    block->index.reserve(job.rows.size());
    block->sorted.reserve(job.rows.size());
    for (std::size_t i = 0; i < job.rows.size(); ++i) {
        const RowKeyJob::Row& row = job.rows[i];
        RowEntry entry;
        entry.root = bytes.substr(row.rootBegin, row.rootLength);
        entry.name = bytes.substr(spans[i].name, spans[i].nameLength);
        entry.rootKey = bytes.substr(spans[i].root, spans[i].rootLength);
        entry.cpu = row.cpu;
        entry.valuesStale = row.cpu == nullptr;
        entry.created = row.created;
        entry.hitCount = row.hitCount;
        entry.category = row.category;
        entry.fix = row.fix;
        entry.presorted = true;
        block->entries.push_back(entry);
    }
    for (std::size_t i = 0; i < job.rows.size(); ++i) {
        RowEntry* entry = &block->entries[i];
        block->index.emplace(entry->root, entry);
        block->sorted.push_back({job.rows[i].position, entry});
    }
    if (stop.stop_requested()) return nullptr;
    sortRows(block->sorted, block->order, keys);
    return block;
}

}  // namespace morvane
