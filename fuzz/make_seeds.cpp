// Writes the seed corpora of the fuzz targets: real and hand-laid Mach-O headers, scan caches,
// signed Mach-O files and their signature blobs (signed with chains made on the spot), and
// Info.plist files in both forms. Nothing is downloaded.
#include <plist/plist.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/PlistBounds.hpp"
#include "scan/ScanFile.hpp"
#include "support/HostilePlist.hpp"
#include "support/InfoPlist.hpp"
#include "support/MachOBuilder.hpp"
#include "support/SignedMachO.hpp"
#include "support/SignedMachOBundle.hpp"
#include "support/TestChain.hpp"

namespace {

namespace fs = std::filesystem;
using namespace morvane;
using namespace morvane::test;

constexpr std::size_t headerReadLimit = 4096;

class Corpus {
  public:
    Corpus(const fs::path& root, const std::string& name) : folder_(root / name) {
        fs::create_directories(folder_);
    }
    void add(const std::string& bytes) {
        std::ofstream out(folder_ / ("seed-" + std::to_string(count_++)), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    [[nodiscard]] std::size_t count() const { return count_; }

  private:
    fs::path folder_;
    std::size_t count_ = 0;
};

void putBig(std::string& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void putLittle(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string thinHeader(std::uint32_t magic, std::uint32_t cpuType, bool bigEndian) {
    std::string bytes;
    putLittle(bytes, magic, 4);
    if (bigEndian)
        putBig(bytes, cpuType, 4);
    else
        putLittle(bytes, cpuType, 4);
    bytes.resize(32, '\0');
    return bytes;
}

std::string universalHeader(const std::vector<std::uint32_t>& cpuTypes, bool wide) {
    std::string bytes;
    putBig(bytes, wide ? 0xCAFEBABF : 0xCAFEBABE, 4);
    putBig(bytes, cpuTypes.size(), 4);
    for (const auto cpuType : cpuTypes) {
        putBig(bytes, cpuType, 4);
        putBig(bytes, 0, 4);
        putBig(bytes, 0x4000, wide ? 8 : 4);
        putBig(bytes, 0x1000, wide ? 8 : 4);
        putBig(bytes, 14, 4);
        if (wide) putBig(bytes, 0, 4);
    }
    return bytes;
}

std::vector<std::string> compiledObjects() {
    const MachOBuilder builder;
    std::vector<std::string> objects;
    if (!builder.hasCompiler()) return objects;
    const auto folder = fs::temp_directory_path() / ("morvane-seeds-" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::vector<std::string> thin;
    for (const char* target :
         {"x86_64-apple-macos11", "arm64-apple-macos11", "i386-apple-macos10.13"}) {
        const auto output = (folder / (std::string(target) + ".o")).string();
        if (builder.compile(tinyCSource, target, output)) thin.push_back(output);
    }
    const auto universal = (folder / "universal.o").string();
    if (thin.size() >= 2 && builder.lipoCreate({thin[0], thin[1]}, universal))
        thin.push_back(universal);
    for (const auto& path : thin) {
        std::ifstream in(path, std::ios::binary);
        objects.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::remove_all(folder);
    return objects;
}

void archReaderSeeds(Corpus& corpus, const std::vector<std::string>& objects) {
    const std::vector<std::uint32_t> cpuTypes = {0x7,       0xC,       0x12, 0x1000007,
                                                 0x100000C, 0x1000012, 0x99};
    for (const auto cpuType : cpuTypes) {
        corpus.add(thinHeader(0xFEEDFACF, cpuType, false));
        corpus.add(thinHeader(0xFEEDFACE, cpuType, false));
        corpus.add(thinHeader(0xCEFAEDFE, cpuType, true));
        corpus.add(thinHeader(0xCFFAEDFE, cpuType, true));
    }
    corpus.add(universalHeader({0x1000007, 0x100000C}, false));
    corpus.add(universalHeader({0x1000007, 0x100000C, 0x7, 0x12}, true));
    corpus.add(universalHeader({0x99}, false));
    corpus.add(universalHeader({0x1000007}, false).substr(0, 12));  // cut inside the entry
    corpus.add(std::string("\xCA\xFE\xBA\xBE\x00\x00\x00\x00", 8));
    corpus.add(std::string("\xBE\xBA\xFE\xCA\x00\x00\x00\x02", 8));
    for (const auto& object : objects) corpus.add(object.substr(0, headerReadLimit));
}

ScanFile sampleCache() {
    ScanFile file;
    file.version = currentCacheVersion;
    file.date = 788918400.123456789;
    file.roots = {"/Applications", "/usr/local"};
    file.hits.push_back({"/Applications/Tool.app/Contents/MacOS/Tool",
                         {"x86_64"},
                         123456,
                         700000000.5,
                         690000000.25});
    file.hits.push_back(
        {"/usr/local/bin/odd \"name\",\nwith\tcontrol", {"arm64", "x86_64"}, 42, 1e-300, 0});
    file.hits.push_back({"/usr/local/lib/latin1-\xE9\xFF.dylib", {"i386", "ppc"}, 0, -1.5, 3.0});
    file.hits.push_back({"/opt/\xF0\x9F\x98\x80/cpu",
                         {"cpu(153)"},
                         9007199254740993,
                         1.7976931348623157e308,
                         5e-324});
    file.signatures["/Applications/Tool.app"] = {false, "Example Tools Ltd"};
    file.signatures["/usr/local/bin/odd \"name\",\nwith\tcontrol"] = {true, "Apple"};
    return file;
}

void scanFileSeeds(Corpus& corpus) {
    const ScanFile sample = sampleCache();
    corpus.add(encodeScanFile(sample));
    ScanFile empty;
    corpus.add(encodeScanFile(empty));
    corpus.add(
        R"({"version":3,"date":1,"roots":[],"hits":[{"path":"/a","archs":["x86_64"],"size":1,"mtime":2}]})");
    corpus.add(
        R"({"version":null,"date":0,"roots":["/"],"hits":[{"path":"/b","archs":[],"size":0,"mtime":0,"ctime":null}],"signatures":null})");
    corpus.add(
        R"({"version":2,"date":-0.0,"roots":["\ud83d\ude00","\udc80\udcff"],"hits":[],"signatures":{"\u0041":{"isApple":false,"vendor":"\n"}},"extra":[{"deep":[[[]]]},true,false,null,1e5]})");
    corpus.add(" {\"date\":1.5E+2 ,\"roots\" : [ ] , \"hits\":[ ] } ");
}

void signatureSeeds(Corpus& files, Corpus& blobs) {
    const TestChain& apple = appleLikeChain();
    const TestChain& developer = developerChain();
    std::vector<MachOSignatureOptions> variants;
    auto small = [] {
        MachOSignatureOptions options;
        options.codeSize = 700;
        options.pageSizeLog2 = 8;
        return options;
    };
    variants.push_back(small());  // ad-hoc: no CMS
    {
        auto options = small();
        options.signer = &apple;
        variants.push_back(options);
        options.signer = &developer;
        options.team = "AB12CD34EF";
        variants.push_back(options);
        options.directories = {CodeHashType::sha1, CodeHashType::sha256, CodeHashType::sha384};
        variants.push_back(options);
        options.unsortedAttributes = true;
        variants.push_back(options);
        options.unsortedAttributes = false;
        options.berEncoding = true;
        variants.push_back(options);
        options.berEncoding = false;
        options.codeLimitIn64BitField = true;
        options.pageSizeLog2 = 0;
        variants.push_back(options);
        options.cpuType = cpuX86_64;
        options.directories = {CodeHashType::sha256Truncated};
        variants.push_back(options);
        options.directories = {CodeHashType::sha1, CodeHashType::sha256};
        options.requirements = std::string(8, '\0');
        options.entitlements = "<plist><dict/></plist>";
        options.derEntitlements = std::string("\x70\x00", 2);
        options.infoPlist = xmlInfoPlist({{"CFBundleIdentifier", "org.example.fuzz"}});
        options.infoPlistSection = true;
        variants.push_back(options);
    }
    std::vector<SignedMachO> built;
    for (const auto& options : variants) {
        built.push_back(buildSignedMachO(options));
        files.add(built.back().bytes);
        blobs.add(
            built.back().bytes.substr(built.back().signatureOffset, built.back().signatureSize));
    }
    files.add(buildUniversal(
        {{cpuX86_64, 0, built[2].bytes}, {cpuArm64, subtypeArm64e, built[1].bytes}}));
    files.add(buildUniversal({{cpuPpc, 0, built[0].bytes}}));
}

// The CodeResources files of the signed bundle fixture, with both seals and the older one alone.
void resourceSealSeeds(Corpus& corpus) {
    const fs::path folder =
        fs::temp_directory_path() / ("morvane-seeds-" + std::to_string(getpid()));
    for (const bool legacy : {false, true}) {
        SignedBundleOptions options;
        options.files = {{"Resources/a.txt", "a"}, {"Resources/en.lproj/b.strings", "b"}};
        options.links = {{"Resources/link", "a.txt"}};
        options.legacySeal = legacy;
        fs::remove_all(folder);
        const auto bundle = writeSignedBundle(folder.string(), options);
        std::ifstream in(fs::path(bundle) / "Contents/_CodeSignature/CodeResources",
                         std::ios::binary);
        corpus.add(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    fs::remove_all(folder);
}

std::string richPlist(bool binary) {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "CFBundleExecutable", plist_new_string("Fuzz"));
    plist_dict_set_item(root, "CFBundleIdentifier", plist_new_string("org.example.fuzz"));
    plist_dict_set_item(root, "NSExecutable", plist_new_uint(7));
    plist_dict_set_item(root, "CFBundleShortVersionString", plist_new_real(1.5));
    plist_t list = plist_new_array();
    plist_array_append_item(list, plist_new_bool(1));
    plist_array_append_item(list, plist_new_data("\x00\x01\x02", 3));
    plist_array_append_item(list, plist_new_string("\xC3\xA9t\xC3\xA9"));
    plist_dict_set_item(root, "List", list);
    char* bytes = nullptr;
    std::uint32_t length = 0;
    if (binary)
        plist_to_bin(root, &bytes, &length);
    else
        plist_to_xml(root, &bytes, &length);
    std::string result(bytes, length);
    std::free(bytes);
    plist_free(root);
    return result;
}

void bundleInfoSeeds(Corpus& corpus) {
    const std::vector<PlistEntries> entrySets = {
        {{"CFBundleExecutable", "Fuzz"},
         {"CFBundleIdentifier", "org.example.fuzz"},
         {"CFBundleShortVersionString", "1.2.3"}},
        {{"NSExecutable", "Info.plist"}},
        {{"CFBundleExecutable", "../../etc/passwd"}},
        {{"CFBundleExecutable", ""}, {"NSExecutable", "MacOS"}},
        {},
    };
    for (const auto& entries : entrySets) {
        corpus.add(xmlInfoPlist(entries));
        corpus.add(binaryInfoPlist(entries));
    }
    corpus.add(richPlist(false));
    corpus.add(richPlist(true));
    corpus.add(
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>");
    // Small lists just within and a few levels past the nesting bound, a cycle and a bomb, so the
    // fuzzer starts at the edges of the bounds check.
    constexpr std::size_t fewPast = 3;
    constexpr std::size_t bombLevels = 40;
    for (const auto form : {PlistForm::xml, PlistForm::binary}) {
        corpus.add(nestedInfoPlist(form, maxPlistDepth));
        corpus.add(nestedInfoPlist(form, maxPlistDepth + fewPast));
    }
    corpus.add(cyclicInfoPlist());
    corpus.add(sharedInfoPlist(bombLevels));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_seeds OUTPUT_FOLDER\n";
        return 2;
    }
    const fs::path root = argv[1];
    Corpus arch(root, "arch_reader"), cache(root, "scan_file"), files(root, "code_signature"),
        blobs(root, "signature_blob"), plists(root, "bundle_info"), seals(root, "resource_seal");
    archReaderSeeds(arch, compiledObjects());
    scanFileSeeds(cache);
    signatureSeeds(files, blobs);
    bundleInfoSeeds(plists);
    resourceSealSeeds(seals);
    for (const auto* corpus : {&arch, &cache, &files, &blobs, &plists, &seals})
        std::cout << corpus->count() << ' ';
    std::cout << "seeds written to " << root.string() << "\n";
    return 0;
}
