#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace morvane {

// The root of a row. A scan holds one per row, and most roots are their first hit's path or a
// prefix of it, so a root made by a scan views those bytes and keeps the hit block that holds them
// alive instead of copying them; a root made from a string owns its text. Reads like an immutable
// string; copies share the text.
class RootPath {
  public:
    RootPath() = default;
    RootPath(std::string text);  // NOLINT(google-explicit-constructor)
    RootPath(const char* text) : RootPath(std::string(text)) {}  // NOLINT
    explicit RootPath(std::string_view text) : RootPath(std::string(text)) {}
    RootPath(const RootPath&) = default;
    RootPath& operator=(const RootPath&) = default;
    RootPath(RootPath&& other) noexcept;
    RootPath& operator=(RootPath&& other) noexcept;
    ~RootPath() = default;

    // `text` lies in memory that `owner` keeps unchanged for as long as it lives.
    [[nodiscard]] static RootPath within(std::shared_ptr<const void> owner, std::string_view text);

    [[nodiscard]] std::string_view view() const { return {text_.get(), size_}; }
    operator std::string_view() const { return view(); }  // NOLINT(google-explicit-constructor)
    [[nodiscard]] std::string str() const { return std::string(view()); }
    // For callers that keep a string of their own, as the lists of roots do.
    operator std::string() const { return str(); }  // NOLINT(google-explicit-constructor)
    [[nodiscard]] const char* data() const { return text_.get(); }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] bool starts_with(std::string_view text) const { return view().starts_with(text); }
    [[nodiscard]] bool ends_with(std::string_view text) const { return view().ends_with(text); }

    friend bool operator==(const RootPath& a, const RootPath& b) { return a.view() == b.view(); }
    friend bool operator==(const RootPath& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const RootPath& a, const std::string& b) { return a.view() == b; }
    friend bool operator==(const RootPath& a, const char* b) { return a.view() == b; }
    friend auto operator<=>(const RootPath& a, const RootPath& b) { return a.view() <=> b.view(); }

  private:
    // The first byte, sharing the ownership of whatever holds the text.
    std::shared_ptr<const char> text_;
    std::size_t size_ = 0;
};

std::ostream& operator<<(std::ostream& out, const RootPath& root);

// Whether `roots` holds `root`, looked up through `key`, a string kept between lookups so that a
// loop over many rows makes no string for each.
[[nodiscard]] bool containsRoot(const std::set<std::string>& roots, const RootPath& root,
                                std::string& key);

}  // namespace morvane

template <>
struct std::hash<morvane::RootPath> {
    std::size_t operator()(const morvane::RootPath& root) const noexcept {
        return std::hash<std::string_view>{}(root.view());
    }
};
