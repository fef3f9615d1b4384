#include "removal/VolumeNames.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace morvane {

std::string volumeNameKey(std::string_view name) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* decomposition = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
    if (U_SUCCESS(status)) text = decomposition->normalize(text, status);
    text.foldCase(U_FOLD_CASE_DEFAULT);
    // Folding can undo the decomposition of some characters.
    if (U_SUCCESS(status)) text = decomposition->normalize(text, status);
    std::string key;
    text.toUTF8String(key);
    return key;
}

}  // namespace morvane
