#include "model/ArchNames.hpp"

#include <algorithm>
#include <bit>

namespace morvane {

namespace {

constexpr std::uint64_t codeMask = 0xF;

// The packed code of a name: its place in knownCpuNames plus one; 0 for any other name.
std::uint64_t codeOf(std::string_view name) {
    const auto* known = std::find(knownCpuNames.begin(), knownCpuNames.end(), name);
    return known == knownCpuNames.end()
               ? 0
               : static_cast<std::uint64_t>(known - knownCpuNames.begin()) + 1;
}

}  // namespace

ArchNames::ArchNames(std::initializer_list<std::string_view> names) {
    for (const auto name : names) push_back(name);
}

ArchNames::ArchNames(const ArchNames& other)
    : packed_(other.packed_),
      spelled_(other.spelled_ ? std::make_unique<std::vector<std::string>>(*other.spelled_)
                              : nullptr) {}

ArchNames& ArchNames::operator=(const ArchNames& other) {
    if (this != &other) *this = ArchNames(other);
    return *this;
}

void ArchNames::push_back(std::string_view name) {
    if (!spelled_) {
        const std::size_t count = size();
        const std::uint64_t code = codeOf(name);
        if (code != 0 && count < packedCapacity) {
            packed_ |= code << (bitsPerName * count);
            return;
        }
        spelled_ = std::make_unique<std::vector<std::string>>(begin(), end());
        packed_ = 0;
    }
    spelled_->emplace_back(name);
}

std::size_t ArchNames::size() const {
    if (spelled_) return spelled_->size();
    return (static_cast<std::size_t>(std::bit_width(packed_)) + bitsPerName - 1) / bitsPerName;
}

std::string_view ArchNames::operator[](std::size_t index) const {
    if (spelled_) return (*spelled_)[index];
    return knownCpuNames[((packed_ >> (bitsPerName * index)) & codeMask) - 1];
}

bool ArchNames::contains(std::string_view name) const {
    return std::find(begin(), end(), name) != end();
}

bool operator==(const ArchNames& a, const ArchNames& b) {
    if (a.spelled_ || b.spelled_) return a.spelled_ && b.spelled_ && *a.spelled_ == *b.spelled_;
    return a.packed_ == b.packed_;
}

}  // namespace morvane
