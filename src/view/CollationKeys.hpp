#pragma once

#include <unicode/ucol.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "model/Category.hpp"

namespace morvane {

// The locale whose collation orders the table's text: `userLocale` (an ICU locale name), except
// that the POSIX locale and the root, which order names by code point (case counts, no numeric
// runs), are replaced by US English.
[[nodiscard]] std::string collationLocale(std::string_view userLocale);
// collationLocale of the user's locale as the environment sets it (LC_ALL, LC_MESSAGES, LANG).
[[nodiscard]] std::string defaultCollationLocale();

// Collation keys under the rules of the window's sort (the locale's collation, case-insensitive,
// runs of digits by their value): two texts compare as their keys' bytes do. One instance is used
// by one thread at a time.
class CollationKeys {
  public:
    // `locale`: an ICU locale name; one ICU does not know collates as the root does.
    explicit CollationKeys(const std::string& locale = defaultCollationLocale());
    ~CollationKeys();
    CollationKeys(const CollationKeys&) = delete;
    CollationKeys& operator=(const CollationKeys&) = delete;

    // The key of `text` (UTF-8; an ill-formed sequence counts as U+FFFD), without ICU's closing
    // zero byte.
    [[nodiscard]] std::string key(std::string_view text) const;
    // The key of the category's label, made once.
    [[nodiscard]] const std::string& categoryKey(Category category) const {
        return categoryKeys_[static_cast<std::size_t>(category)];
    }

  private:
    UCollator* collator_ = nullptr;
    mutable std::vector<UChar> utf16_;  // the text being keyed, kept for its room
    std::array<std::string, allCategories.size()> categoryKeys_;
};

}  // namespace morvane
