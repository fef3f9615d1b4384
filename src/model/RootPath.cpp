#include "model/RootPath.hpp"

#include <ostream>
#include <utility>

namespace morvane {

RootPath::RootPath(std::string text) {
    auto owned = std::make_shared<const std::string>(std::move(text));
    const char* first = owned->data();
    size_ = owned->size();
    text_ = std::shared_ptr<const char>(std::move(owned), first);
}

RootPath::RootPath(RootPath&& other) noexcept
    : text_(std::move(other.text_)), size_(std::exchange(other.size_, 0)) {}

RootPath& RootPath::operator=(RootPath&& other) noexcept {
    text_ = std::move(other.text_);
    size_ = std::exchange(other.size_, 0);
    return *this;
}

RootPath RootPath::within(std::shared_ptr<const void> owner, std::string_view text) {
    RootPath root;
    root.text_ = std::shared_ptr<const char>(std::move(owner), text.data());
    root.size_ = text.size();
    return root;
}

bool containsRoot(const std::set<std::string>& roots, const RootPath& root, std::string& key) {
    key.assign(root.view());
    return roots.contains(key);
}

std::ostream& operator<<(std::ostream& out, const RootPath& root) { return out << root.view(); }

}  // namespace morvane
