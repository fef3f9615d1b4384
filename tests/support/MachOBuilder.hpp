#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::test {

// Builds real Mach-O files with the cross compiler and lipo found on PATH, so tests read what a
// toolchain writes rather than hand-made bytes. Every run passes its arguments directly (no shell).
class MachOBuilder {
  public:
    // Looks up "clang" and "llvm-lipo", falling back to their versioned names.
    MachOBuilder();

    // Empty when both tools were found; otherwise which are missing, for a skip message.
    [[nodiscard]] std::string missingTools() const;
    [[nodiscard]] bool hasCompiler() const { return compiler_.has_value(); }
    [[nodiscard]] bool hasLipo() const { return lipo_.has_value(); }

    // Compiles the C `source` for `target` (such as "x86_64-apple-macos11") into the object file
    // `output`. False when the compiler is missing or fails.
    [[nodiscard]] bool compile(std::string_view source, std::string_view target,
                               const std::string& output) const;
    // Joins the thin files into one universal file. False when lipo is missing or fails.
    [[nodiscard]] bool lipoCreate(const std::vector<std::string>& inputs,
                                  const std::string& output) const;

  private:
    std::optional<std::string> compiler_;
    std::optional<std::string> lipo_;
};

// A tiny C translation unit that every target compiles.
inline constexpr std::string_view tinyCSource = "int morvane_probe(int x) { return x + 1; }\n";

}  // namespace morvane::test
