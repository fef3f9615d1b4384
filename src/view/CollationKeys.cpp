#include "view/CollationKeys.hpp"

#include <QString>

#include "ui/RowOrder.hpp"

namespace morvane {

CollationKeys::CollationKeys(const QLocale& locale) {
    // The rules QCollator applies for the window's sort: numeric mode, case-insensitive.
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray name = collationLocale(locale).bcp47Name().toLatin1();
    collator_ = ucol_open(name.constData(), &status);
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
    const QString utf16 = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const auto* characters = reinterpret_cast<const UChar*>(utf16.utf16());
    const auto length = static_cast<int32_t>(utf16.size());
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
