#pragma once

#include <unicode/ucol.h>

#include <QLocale>
#include <array>
#include <string>
#include <string_view>

#include "model/Category.hpp"

namespace morvane {

// Collation keys under the rules of the window's sort (the locale's collation, case-insensitive,
// runs of digits by their value): two texts compare as their keys' bytes do. One instance is used
// by one thread at a time.
class CollationKeys {
  public:
    explicit CollationKeys(const QLocale& locale = QLocale());
    ~CollationKeys();
    CollationKeys(const CollationKeys&) = delete;
    CollationKeys& operator=(const CollationKeys&) = delete;

    // The key of `text` (UTF-8), without ICU's closing zero byte.
    [[nodiscard]] std::string key(std::string_view text) const;
    // The key of the category's label, made once.
    [[nodiscard]] const std::string& categoryKey(Category category) const {
        return categoryKeys_[static_cast<std::size_t>(category)];
    }

  private:
    UCollator* collator_ = nullptr;
    std::array<std::string, allCategories.size()> categoryKeys_;
};

}  // namespace morvane
