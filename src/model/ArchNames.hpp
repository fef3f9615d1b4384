#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// The CPU names the Mach-O reader gives for the CPU types it knows, in ascending order.
inline constexpr std::array<std::string_view, 6> knownCpuNames = {
    "arm", "arm64", "i386", "ppc", "ppc64", "x86_64",
};

// The CPU names of one file as a list of strings, in their order, repeats kept. A scan holds one
// per hit, so a list of known names is packed into one word (four bits a name); only a list with
// another name, or longer than a word holds, spells its names out on the heap.
class ArchNames {
  public:
    class const_iterator {
      public:
        using iterator_category = std::input_iterator_tag;
        using iterator_concept = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() = default;
        const_iterator(const ArchNames* names, std::size_t index) : names_(names), index_(index) {}
        reference operator*() const { return (*names_)[index_]; }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(names_, index_++); }
        bool operator==(const const_iterator&) const = default;

      private:
        const ArchNames* names_ = nullptr;
        std::size_t index_ = 0;
    };
    using value_type = std::string_view;
    using iterator = const_iterator;

    ArchNames() = default;
    ArchNames(std::initializer_list<std::string_view> names);
    ArchNames(const ArchNames& other);
    ArchNames& operator=(const ArchNames& other);
    ArchNames(ArchNames&&) noexcept = default;
    ArchNames& operator=(ArchNames&&) noexcept = default;
    ~ArchNames() = default;

    // Adds the name after the others.
    void push_back(std::string_view name);

    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] bool empty() const { return packed_ == 0 && !spelled_; }
    // The name at `index` (below size()).
    [[nodiscard]] std::string_view operator[](std::size_t index) const;
    [[nodiscard]] const_iterator begin() const { return const_iterator(this, 0); }
    [[nodiscard]] const_iterator end() const { return const_iterator(this, size()); }
    [[nodiscard]] bool contains(std::string_view name) const;

    // Equal when both hold the same names in the same order.
    friend bool operator==(const ArchNames& a, const ArchNames& b);

  private:
    static constexpr unsigned bitsPerName = 4;
    static constexpr std::size_t packedCapacity = 64 / bitsPerName;

    // Names by their place in knownCpuNames plus one, from the lowest bits up; 0 ends the list.
    // Always 0 while the names are spelled out, so that every list has one form.
    std::uint64_t packed_ = 0;
    std::unique_ptr<std::vector<std::string>> spelled_;
};

}  // namespace morvane
