// Cost of naming a file's architectures: the per-file work of every scan.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <string>

#include "BenchFolder.hpp"
#include "macho/ArchReader.hpp"

namespace {

using morvane::bench::BenchFolder;

// Every file made here has this size, so the cases differ in content and not in length.
constexpr std::size_t fileSize = 2048;

// The braces pick the initializer-list constructor, so the string is four bytes long even when
// some are zero: 3 becomes 00 00 00 03.
std::string bigEndian(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string littleEndian(std::uint32_t value) {
    return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
            static_cast<char>(value >> 24)};
}

// resize would also cut a header longer than fileSize; the longest one here takes 68 bytes,
// leaving 1980 of filler.
std::string padded(std::string header) {
    header.resize(fileSize, '\x5a');
    return header;
}

std::string thinX86_64() {
    // The magic is stored low byte first, CF FA ED FE in the file, then CPU type and subtype; the
    // rest is filler.
    return padded(littleEndian(0xFEEDFACF) + littleEndian(0x01000007) + littleEndian(3));
}

std::string universalThreeWay() {
    std::string bytes = bigEndian(0xCAFEBABE) + bigEndian(3);
    const std::array<std::uint32_t, 3> cpus = {0x12, 0x7, 0x01000007};
    // Each entry is five 32-bit fields: CPU type, subtype, offset, size and alignment as a power
    // of two (2^14 = 0x4000). The offsets 0x4000, 0x8000 and 0xC000 lie past the 2048-byte file,
    // so it holds no slice content.
    for (std::size_t i = 0; i < cpus.size(); ++i)
        bytes += bigEndian(cpus[i]) + bigEndian(0) + bigEndian(0x4000 * (i + 1)) +
                 bigEndian(0x4000) + bigEndian(14);
    return padded(bytes);
}

std::string plainText() { return padded("Lorem ipsum dolor sit amet, consectetur adipiscing"); }

// The reader on a file in the page cache: open, fstat, one read, close, parse.
void readArchsOnFile(benchmark::State& state, const std::string& bytes) {
    // Must outlive the loop, since its destructor deletes the file.
    const BenchFolder folder;
    const auto path = folder.write("file", bytes);
    for (auto _ : state) benchmark::DoNotOptimize(morvane::readArchs(path));
}

void BM_ReadArchs_ThinX86_64(benchmark::State& state) { readArchsOnFile(state, thinX86_64()); }
void BM_ReadArchs_Universal3(benchmark::State& state) {
    readArchsOnFile(state, universalThreeWay());
}
void BM_ReadArchs_PlainText(benchmark::State& state) { readArchsOnFile(state, plainText()); }

// The parse alone, without the system calls.
void BM_ArchsFromHeader_Universal3(benchmark::State& state) {
    const auto bytes = universalThreeWay();
    const auto view = std::as_bytes(std::span(bytes.data(), bytes.size()));
    for (auto _ : state) benchmark::DoNotOptimize(morvane::archsFromHeader(view));
}

BENCHMARK(BM_ReadArchs_ThinX86_64);
BENCHMARK(BM_ReadArchs_Universal3);
BENCHMARK(BM_ReadArchs_PlainText);
BENCHMARK(BM_ArchsFromHeader_Universal3);

}  // namespace
