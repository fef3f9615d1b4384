#include "SyntheticHits.hpp"

#include <array>
#include <random>
#include <string>

namespace morvane::bench {

namespace {

constexpr std::uint32_t seed = 20240611;
constexpr int hitsPerApplication = 40;
constexpr int hitsPerFormula = 6;
constexpr double firstTime = 631152000.0;  // 2021-01-01 in reference-date seconds
constexpr double timeSpan = 3 * 365 * 86400.0;
constexpr std::int64_t minSize = 300;
constexpr std::int64_t maxSize = 6000000;

constexpr std::array<const char*, 12> words = {"aurora", "beacon", "cobalt", "delta",
                                               "ember",  "falcon", "glyph",  "harbor",
                                               "indigo", "jasper", "lumen",  "nebula"};

const std::array<ArchNames, 5> archChoices = {{
    {"x86_64"},
    {"arm64"},
    {"arm64", "x86_64"},
    {"i386", "x86_64"},
    {"i386", "ppc"},
}};

class Maker {
  public:
    BinaryHit next(std::size_t index) {
        BinaryHit hit;
        hit.path = pathFor(index);
        hit.archs = archChoices[pick(archChoices.size())];
        hit.size = std::uniform_int_distribution<std::int64_t>(minSize, maxSize)(random_);
        // Fractions of a second, as file systems report them, so doubles must round-trip.
        hit.mtime = firstTime + std::uniform_real_distribution<double>(0, timeSpan)(random_);
        hit.ctime = hit.mtime - std::uniform_real_distribution<double>(0, timeSpan)(random_);
        return hit;
    }

  private:
    std::size_t pick(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
    }
    std::string word() { return words[pick(words.size())]; }

    // Hits of one application, formula or support folder share its name.
    static std::string named(std::size_t unit) {
        return std::string(words[unit % words.size()]) + " " + std::to_string(unit);
    }

    std::string pathFor(std::size_t index) {
        const auto app = named(index / hitsPerApplication);
        const auto unit = std::to_string(index / hitsPerApplication);
        const auto item = std::to_string(index);
        switch (index % 10) {
            case 0:
                return "/Applications/" + app + ".app/Contents/MacOS/" + word();
            case 1:
            case 2:
            case 3:
                return "/Applications/" + app + ".app/Contents/Frameworks/" + word() + item +
                       ".framework/Versions/A/" + word() + item;
            case 4:
                return "/Applications/" + app + ".app/Contents/PlugIns/" + word() + item +
                       ".bundle/Contents/MacOS/" + word();
            case 5:
                return "/Users/alex/Library/Application Support/" + app + "/Plugins/lib" + word() +
                       item + ".dylib";
            case 6:
            case 7:
                return "/usr/local/Cellar/" + named(index / hitsPerFormula) + "/1.2." +
                       std::to_string(index % 7) + "/bin/" + word() + item;
            default:
                return "/usr/lib/" + word() + "/lib" + word() + item + ".dylib";
        }
    }

    std::mt19937_64 random_{seed};
};

}  // namespace

std::vector<BinaryHit> syntheticHits(std::size_t count) {
    Maker maker;
    std::vector<BinaryHit> hits;
    hits.reserve(count);
    for (std::size_t i = 0; i < count; ++i) hits.push_back(maker.next(i));
    return hits;
}

}  // namespace morvane::bench
