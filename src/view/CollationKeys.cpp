#include "view/CollationKeys.hpp"

#include <unicode/locid.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cctype>

namespace morvane {

namespace {

constexpr UChar32 replacementCharacter = 0xFFFD;

bool isPosixOrRoot(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.empty() || lower == "root" || lower == "c" || lower == "posix" ||
           lower.ends_with("_posix");
}

}  // namespace

std::string collationLocale(std::string_view userLocale) {
    return isPosixOrRoot(userLocale) ? std::string("en_US") : std::string(userLocale);
}

std::string defaultCollationLocale() {
    return collationLocale(icu::Locale::getDefault().getName());
}

CollationKeys::CollationKeys(const std::string& locale) {
    // Numeric mode, case-insensitive: as a file browser orders names.
    UErrorCode status = U_ZERO_ERROR;
    collator_ = ucol_open(locale.c_str(), &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        collator_ = ucol_open("", &status);
    }
    ucol_setAttribute(collator_, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    ucol_setAttribute(collator_, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    for (const Category category : allCategories)
        categoryKeys_[static_cast<std::size_t>(category)] = key(rawValue(category));
}

CollationKeys::~CollationKeys() {
    if (collator_) ucol_close(collator_);
}

std::string CollationKeys::key(std::string_view text) const {
    // UTF-16 is never longer in units than UTF-8 is in bytes.
    utf16_.resize(std::max<std::size_t>(text.size(), 1));
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(utf16_.data(), static_cast<int32_t>(utf16_.size()), &length, text.data(),
                         static_cast<int32_t>(text.size()), replacementCharacter, nullptr, &status);
    if (U_FAILURE(status)) length = 0;
    const UChar* characters = utf16_.data();
    std::string key(static_cast<std::size_t>(text.size()) * 2 + 16, '\0');
    int32_t needed =
        ucol_getSortKey(collator_, characters, length, reinterpret_cast<uint8_t*>(key.data()),
                        static_cast<int32_t>(key.size()));
    if (needed > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(needed));
        needed = ucol_getSortKey(collator_, characters, length,
                                 reinterpret_cast<uint8_t*>(key.data()), needed);
    }
    // The key ends with a zero byte, which adds nothing to the order.
    key.resize(needed > 0 ? static_cast<std::size_t>(needed) - 1 : 0);
    return key;
}

}  // namespace morvane
