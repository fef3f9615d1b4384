#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace morvane {

using ByteView = std::span<const std::byte>;

enum class Endian { big, little };

// The `size` bytes at `offset`; absent unless they lie wholly inside `bytes`.
[[nodiscard]] inline std::optional<ByteView> bytesAt(ByteView bytes, std::uint64_t offset,
                                                     std::uint64_t size) {
    if (offset > bytes.size() || size > bytes.size() - offset) return std::nullopt;
    return bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
}

// The unsigned integer stored at `offset` in the given byte order; absent past the end. Every
// read of a file structure goes through this, so no offset from a file is trusted unchecked.
template <std::unsigned_integral T>
[[nodiscard]] std::optional<T> readInteger(ByteView bytes, std::uint64_t offset, Endian endian) {
    const auto field = bytesAt(bytes, offset, sizeof(T));
    if (!field) return std::nullopt;
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        const auto index = endian == Endian::big ? i : sizeof(T) - 1 - i;
        value = static_cast<T>((value << 8) | std::to_integer<T>((*field)[index]));
    }
    return value;
}

}  // namespace morvane
