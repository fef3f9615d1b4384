#include "export/CsvText.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "model/Time.hpp"

namespace morvane {

namespace {

// Room in one line for all but the name and the path (each at most the root): the category,
// fix, CPU names, flag, date and count with their quotes and commas, and a short vendor.
constexpr std::size_t rowOverhead = 128;
constexpr double secondsPerDay = 86400;
// Day numbers (since 1970-01-01) of 0000-01-01 and 9999-12-31: the range a four-digit year can
// show. Later or earlier instants are written as these days.
constexpr std::int64_t firstFourDigitDay = -719528;
constexpr std::int64_t lastFourDigitDay = 2932896;

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Proleptic Gregorian date of a day count since 1970-01-01 (H. Hinnant's civil_from_days).
CivilDate civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
    return {year, month, day};
}

std::int64_t clampedUnixDay(double referenceSeconds) {
    const double day = std::floor(unixTimeFromReference(referenceSeconds) / secondsPerDay);
    if (!(day >= static_cast<double>(firstFourDigitDay))) return firstFourDigitDay;
    if (day > static_cast<double>(lastFourDigitDay)) return lastFourDigitDay;
    return static_cast<std::int64_t>(day);
}

void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    out += text;
    out += '"';
}

}  // namespace

void appendCsvRow(std::string& out, const BundleGroup& group, const SignatureMap& signatures) {
    const auto signature = signatures.find(group.root);
    const bool hasSignature = signature != signatures.end();
    const double created = group.created();
    appendQuoted(out, rawValue(group.category));
    out += ',';
    appendQuotedEscaped(out, group.name());
    out += ',';
    appendQuotedEscaped(out, hasSignature ? std::string_view(signature->second.vendor) : "");
    out += ',';
    out += rawValue(group.fix);
    out += ',';
    appendQuoted(out, group.cpuSummary());
    out += ',';
    out += hasSignature && signature->second.isApple ? "true" : "false";
    out += ',';
    if (created > 0) out += isoDateUtc(created);
    out += ',';
    out += std::to_string(group.legacyCount());
    out += ',';
    appendQuotedEscaped(out, group.root);
    out += '\n';
}

void appendQuotedEscaped(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::string isoDateUtc(double referenceSeconds) {
    if (std::isnan(referenceSeconds)) return {};
    const CivilDate date = civilFromDays(clampedUnixDay(referenceSeconds));
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(date.year),
                  date.month, date.day);
    return text;
}

std::string csvText(const std::vector<BundleGroup>& groups, const SignatureMap& signatures) {
    // Sized once from above: a text that doubles as it grows holds up to three times its size
    // while it is copied, and the pages reserved but never written cost no memory.
    std::size_t size = csvHeader.size();
    for (const auto& group : groups) size += 2 * group.root.size() + rowOverhead;
    std::string out;
    out.reserve(size);
    out += csvHeader;
    for (const auto& group : groups) appendCsvRow(out, group, signatures);
    return out;
}

}  // namespace morvane
