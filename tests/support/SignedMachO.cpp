#include "support/SignedMachO.hpp"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "signing/PageHashes.hpp"

namespace morvane::test {

namespace {

constexpr std::uint32_t machMagic64 = 0xFEEDFACF;
constexpr std::uint32_t fileTypeExecute = 2;
constexpr std::uint32_t commandSegment64 = 0x19;
constexpr std::uint32_t commandCodeSignature = 0x1D;
constexpr std::size_t headerSize = 32;
constexpr std::size_t segmentCommandSize = 72;
constexpr std::size_t linkeditCommandSize = 16;
constexpr std::size_t sectionHeaderSize = 80;
constexpr std::size_t commandsSize = 2 * segmentCommandSize + linkeditCommandSize;
constexpr std::size_t directoryHeaderSize = 88;
constexpr std::uint32_t directoryVersion = 0x20400;
constexpr std::uint32_t flagAdhoc = 0x2;
constexpr std::size_t cmsReserve = 12 * 1024;
constexpr std::uint32_t sliceAlignmentLog2 = 14;
constexpr const char* identifier = "org.morvane.fixture";

void putLittle(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void putBig(std::string& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void putName(std::string& out, const char* name) {
    std::string field(name);
    field.resize(16, '\0');
    out += field;
}

struct Section {
    const char* name;
    std::uint64_t offset;
    std::uint64_t size;
};

void putSegment(std::string& out, const char* name, std::uint64_t vmAddress, std::uint64_t offset,
                std::uint64_t size, const std::vector<Section>& sections = {}) {
    putLittle(out, commandSegment64, 4);
    putLittle(out, segmentCommandSize + sections.size() * sectionHeaderSize, 4);
    putName(out, name);
    putLittle(out, vmAddress, 8);
    putLittle(out, (size + 0xFFFF) & ~std::uint64_t{0xFFFF}, 8);
    putLittle(out, offset, 8);
    putLittle(out, size, 8);
    putLittle(out, 5, 4);  // r-x
    putLittle(out, 5, 4);
    putLittle(out, sections.size(), 4);
    putLittle(out, 0, 4);
    for (const auto& section : sections) {
        putName(out, section.name);
        putName(out, name);
        putLittle(out, vmAddress + section.offset, 8);
        putLittle(out, section.size, 8);
        putLittle(out, section.offset, 4);
        putLittle(out, 0, 4);  // alignment
        putLittle(out, 0, 8);  // no relocations
        putLittle(out, 0, 4);  // flags
        for (int reserved = 0; reserved < 3; ++reserved) putLittle(out, 0, 4);
    }
}

std::size_t commandsSizeOf(const MachOSignatureOptions& options) {
    return commandsSize + (options.infoPlistSection ? sectionHeaderSize : 0);
}

std::size_t embeddedPlistSize(const MachOSignatureOptions& options) {
    return options.infoPlistSection && options.infoPlist ? options.infoPlist->size() : 0;
}

std::string header(const MachOSignatureOptions& options, std::size_t signatureOffset,
                   std::size_t signatureSize) {
    std::string out;
    putLittle(out, machMagic64, 4);
    putLittle(out, options.cpuType, 4);
    putLittle(out, options.cpuSubtype, 4);
    putLittle(out, fileTypeExecute, 4);
    putLittle(out, 3, 4);
    putLittle(out, commandsSizeOf(options), 4);
    putLittle(out, 0, 4);
    putLittle(out, 0, 4);
    std::vector<Section> sections;
    if (options.infoPlistSection)
        sections.push_back(
            {"__info_plist", headerSize + commandsSizeOf(options), embeddedPlistSize(options)});
    putSegment(out, "__TEXT", 0x100000000, 0, signatureOffset, sections);
    putSegment(out, "__LINKEDIT", 0x100000000 + 0x100000, signatureOffset, signatureSize);
    putLittle(out, commandCodeSignature, 4);
    putLittle(out, linkeditCommandSize, 4);
    putLittle(out, signatureOffset, 4);
    putLittle(out, signatureSize, 4);
    return out;
}

std::string hashOf(const std::string& bytes, CodeHashType type) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), out, &length, digestFor(type), nullptr);
    return std::string(reinterpret_cast<char*>(out), hashLength(type));
}

std::optional<std::string> teamOf(const MachOSignatureOptions& options, bool slotZero) {
    return slotZero && options.slotZeroTeam ? options.slotZeroTeam : options.team;
}

std::size_t stringsSize(const MachOSignatureOptions& options, bool slotZero) {
    const auto team = teamOf(options, slotZero);
    return std::string(identifier).size() + 1 + (team ? team->size() + 1 : 0);
}

std::string blobWithHeader(std::uint32_t magic, const std::string& payload) {
    std::string out;
    putBig(out, magic, 4);
    putBig(out, 8 + payload.size(), 4);
    return out + payload;
}

// The sealed items by special slot, as their hashes are taken: blobs whole, files as they are.
std::vector<std::pair<std::uint32_t, std::string>> sealedItems(
    const MachOSignatureOptions& options) {
    std::vector<std::pair<std::uint32_t, std::string>> items;
    if (options.infoPlist) items.emplace_back(fixtureSlotInfoPlist, *options.infoPlist);
    if (options.requirements)
        items.emplace_back(fixtureSlotRequirements,
                           blobWithHeader(0xFADE0C01, *options.requirements));
    if (options.codeResources) items.emplace_back(fixtureSlotResources, *options.codeResources);
    if (options.entitlements)
        items.emplace_back(fixtureSlotEntitlements,
                           blobWithHeader(0xFADE7171, *options.entitlements));
    if (options.derEntitlements)
        items.emplace_back(fixtureSlotDerEntitlements,
                           blobWithHeader(0xFADE7172, *options.derEntitlements));
    return items;
}

std::size_t specialSlotCount(const MachOSignatureOptions& options) {
    return sealedItems(options).empty() ? 0 : fixtureSpecialSlots;
}

std::string specialSlotHashes(const MachOSignatureOptions& options, CodeHashType type) {
    const std::size_t count = specialSlotCount(options);
    std::vector<std::string> hashes(count, std::string(hashLength(type), '\0'));
    for (const auto& [slot, bytes] : sealedItems(options)) hashes[slot - 1] = hashOf(bytes, type);
    std::string out;
    for (std::size_t slot = count; slot >= 1; --slot) out += hashes[slot - 1];
    return out;
}

std::string codeDirectory(const MachOSignatureOptions& options, CodeHashType type,
                          const std::string& code, bool slotZero) {
    const std::size_t pageSize = options.pageSizeLog2 == 0 ? std::max<std::size_t>(code.size(), 1)
                                                           : std::size_t{1} << options.pageSizeLog2;
    const std::size_t slots = (code.size() + pageSize - 1) / pageSize;
    const std::size_t identOffset = directoryHeaderSize;
    const std::size_t teamOffset = identOffset + std::string(identifier).size() + 1;
    const auto team = teamOf(options, slotZero);
    const std::size_t hashOffset = directoryHeaderSize + stringsSize(options, slotZero) +
                                   specialSlotCount(options) * hashLength(type);
    const std::size_t length = hashOffset + slots * hashLength(type);
    const std::uint64_t limit32 = options.codeLimitIn64BitField ? 0 : code.size();
    const std::uint64_t limit64 = options.codeLimitIn64BitField ? code.size() : 0;

    std::string out;
    putBig(out, 0xFADE0C02, 4);
    putBig(out, length, 4);
    putBig(out, directoryVersion, 4);
    putBig(out, options.signer ? 0 : flagAdhoc, 4);
    putBig(out, hashOffset, 4);
    putBig(out, identOffset, 4);
    putBig(out, specialSlotCount(options), 4);
    putBig(out, slots, 4);
    putBig(out, limit32, 4);
    out += static_cast<char>(hashLength(type));
    out += static_cast<char>(type);
    out += '\0';  // platform
    out += static_cast<char>(options.pageSizeLog2);
    putBig(out, 0, 4);  // spare2
    putBig(out, 0, 4);  // scatter
    putBig(out, team ? teamOffset : 0, 4);
    putBig(out, 0, 4);  // spare3
    putBig(out, limit64, 8);
    putBig(out, 0, 8);  // exec segment base, limit, flags
    putBig(out, 0, 8);
    putBig(out, 0, 8);
    out += identifier;
    out += '\0';
    if (team) out += *team + '\0';
    out += specialSlotHashes(options, type);
    for (std::size_t start = 0; start < code.size(); start += pageSize)
        out += hashOf(code.substr(start, pageSize), type);
    return out;
}

std::string superBlob(const std::vector<std::pair<std::uint32_t, std::string>>& blobs) {
    std::string index, data;
    std::size_t offset = 12 + 8 * blobs.size();
    for (const auto& [slot, blob] : blobs) {
        putBig(index, slot, 4);
        putBig(index, offset + data.size(), 4);
        data += blob;
    }
    std::string out;
    putBig(out, 0xFADE0CC0, 4);
    putBig(out, 12 + index.size() + data.size(), 4);
    putBig(out, blobs.size(), 4);
    return out + index + data;
}

std::string filler(std::size_t size, std::uint32_t seed) {
    std::string out(size, '\0');
    for (auto& c : out) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    return out;
}

std::string attributeEncoding(X509_ATTRIBUTE* attribute) {
    unsigned char* der = nullptr;
    const int length = i2d_X509_ATTRIBUTE(attribute, &der);
    std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return out;
}

void replaceOnce(std::string& bytes, const std::string& from, const std::string& to) {
    const auto at = bytes.find(from);
    if (at == std::string::npos || from.size() != to.size())
        throw std::runtime_error("fixture surgery found nothing to replace");
    bytes.replace(at, from.size(), to);
}

std::string signRsaSha256(EVP_PKEY* key, const std::string& text) {
    const DigestContextPointer context(EVP_MD_CTX_new());
    std::size_t length = 0;
    EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key);
    EVP_DigestSign(context.get(), nullptr, &length,
                   reinterpret_cast<const unsigned char*>(text.data()), text.size());
    std::string signature(length, '\0');
    EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return signature;
}

constexpr const char* plistAttributeOid = "1.2.840.113635.100.9.1";
constexpr const char* byTypeAttributeOid = "1.2.840.113635.100.9.2";

std::string derSequence(const std::string& contents) {
    if (contents.size() >= 0x80) throw std::runtime_error("fixture sequence too long");
    return std::string("\x30", 1) + static_cast<char>(contents.size()) + contents;
}

std::string algorithmOid(CodeHashType type) {
    switch (type) {
        case CodeHashType::sha1:
            return std::string("\x06\x05\x2B\x0E\x03\x02\x1A", 7);
        case CodeHashType::sha384:
            return std::string("\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x02", 11);
        default:
            return std::string("\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01", 11);
    }
}

std::string fullHash(CodeHashType type, const std::string& bytes) {
    const auto digest = digestOf(type, std::as_bytes(std::span(bytes.data(), bytes.size())));
    return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

// SEQUENCE { digest algorithm, OCTET STRING full hash }, in the order of `hashes`.
std::vector<std::string> byTypeValues(const DirectoryHashes& hashes) {
    std::vector<std::string> values;
    for (const auto& [type, bytes] : hashes.directories) {
        const auto hash = fullHash(type, bytes);
        values.push_back(
            derSequence(algorithmOid(type) + '\x04' + static_cast<char>(hash.size()) + hash));
    }
    return values;
}

std::string hashPlist(const DirectoryHashes& hashes) {
    plist_t root = plist_new_dict();
    plist_t list = plist_new_array();
    for (const auto& [type, bytes] : hashes.directories)
        plist_array_append_item(list, plist_new_data(fullHash(type, bytes).data(), 20));
    plist_dict_set_item(root, "cdhashes", list);
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    std::string text(xml, length);
    std::free(xml);
    plist_free(root);
    return text;
}

void addAttribute(CMS_SignerInfo* signer, const char* oid, int type,
                  const std::vector<std::string>& values) {
    ASN1_OBJECT* object = OBJ_txt2obj(oid, 1);
    X509_ATTRIBUTE* attribute = X509_ATTRIBUTE_new();
    X509_ATTRIBUTE_set1_object(attribute, object);
    for (const auto& value : values)
        X509_ATTRIBUTE_set1_data(attribute, type,
                                 reinterpret_cast<const unsigned char*>(value.data()),
                                 static_cast<int>(value.size()));
    CMS_signed_add1_attr(signer, attribute);
    X509_ATTRIBUTE_free(attribute);
    ASN1_OBJECT_free(object);
}

void addHashLists(CMS_SignerInfo* signer, const DirectoryHashes& hashes) {
    if (hashes.directories.empty()) return;
    if (hashes.byType)
        addAttribute(signer, byTypeAttributeOid, V_ASN1_SEQUENCE, byTypeValues(hashes));
    if (hashes.plist)
        addAttribute(signer, plistAttributeOid, V_ASN1_OCTET_STRING, {hashPlist(hashes)});
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) out += part;
    return out;
}

// Stores the per-hash-type list in reverse DER order, as a signer writing its own order might,
// and replaces the signature by one over the attributes as now stored.
void unsortAttributes(std::string& encoded, CMS_ContentInfo* cms, EVP_PKEY* key,
                      const DirectoryHashes& hashes) {
    CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms), 0);
    std::vector<std::string> attributes;
    for (int i = 0; i < CMS_signed_get_attr_count(signer); ++i)
        attributes.push_back(attributeEncoding(CMS_signed_get_attr(signer, i)));
    std::ranges::sort(attributes);
    const std::string stored = joined(attributes);
    const auto at = encoded.find(stored);
    if (at == std::string::npos) throw std::runtime_error("signed attributes not found");
    auto values = byTypeValues(hashes);
    std::ranges::sort(values);
    const auto sorted = joined(values);
    std::ranges::reverse(values);
    if (joined(values) == sorted) throw std::runtime_error("unsorted attributes need two values");
    std::string unsorted = stored;
    replaceOnce(unsorted, sorted, joined(values));
    encoded.replace(at, stored.size(), unsorted);
    // The signed text is the attributes' own header with the SET tag, then the contents; the
    // header (tag A0 and a DER length) sits right before the contents.
    const std::size_t headerLength = stored.size() < 0x80 ? 2 : stored.size() < 0x100 ? 3 : 4;
    std::string signedText = encoded.substr(at - headerLength, headerLength) + unsorted;
    if (static_cast<unsigned char>(signedText[0]) != 0xA0)
        throw std::runtime_error("unexpected attributes header");
    signedText[0] = '\x31';
    const ASN1_OCTET_STRING* old = CMS_SignerInfo_get0_signature(signer);
    const std::string oldSignature(reinterpret_cast<const char*>(ASN1_STRING_get0_data(old)),
                                   static_cast<std::size_t>(ASN1_STRING_length(old)));
    replaceOnce(encoded, oldSignature, signRsaSha256(key, signedText));
}

std::string bioBytes(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

}  // namespace

std::string cmsOver(const std::string& content, const TestChain& signer, bool unsortedAttributes,
                    bool berEncoding, const DirectoryHashes& hashes) {
    STACK_OF(X509)* extra = sk_X509_new_null();
    sk_X509_push(extra, signer.intermediate.certificate.get());
    sk_X509_push(extra, signer.root.certificate.get());
    const unsigned flags = CMS_DETACHED | CMS_BINARY | (berEncoding ? CMS_STREAM : 0);
    const BioPointer input(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
    CmsPointer cms(CMS_sign(nullptr, nullptr, extra, nullptr, flags | CMS_PARTIAL));
    sk_X509_free(extra);
    CMS_SignerInfo* info = cms ? CMS_add1_signer(cms.get(), signer.leaf.certificate.get(),
                                                 signer.leaf.key.get(), EVP_sha256(), flags)
                               : nullptr;
    if (!info) throw std::runtime_error("CMS signer failed");
    addHashLists(info, hashes);
    if (!berEncoding && CMS_final(cms.get(), input.get(), nullptr, flags) != 1)
        throw std::runtime_error("CMS_final failed");
    const BioPointer output(BIO_new(BIO_s_mem()));
    if (berEncoding) {
        const BioPointer again(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
        i2d_CMS_bio_stream(output.get(), cms.get(), again.get(), flags);
    } else {
        i2d_CMS_bio(output.get(), cms.get());
    }
    auto encoded = bioBytes(output.get());
    if (unsortedAttributes) unsortAttributes(encoded, cms.get(), signer.leaf.key.get(), hashes);
    ERR_clear_error();
    return encoded;
}

SignedMachO buildSignedMachO(const MachOSignatureOptions& options) {
    const std::size_t codeEnd =
        headerSize + commandsSizeOf(options) + embeddedPlistSize(options) + options.codeSize;
    const std::size_t signatureOffset = (codeEnd + 15) & ~std::size_t{15};
    std::size_t reserve = 12 + 8 * (options.directories.size() + 1) + cmsReserve;
    for (const auto type : options.directories)
        reserve += directoryHeaderSize + stringsSize(options, true) +
                   (signatureOffset / 4096 + 2 + specialSlotCount(options)) * hashLength(type);
    for (const auto& [slot, bytes] : sealedItems(options)) reserve += 8 + bytes.size();
    reserve = (reserve + 15) & ~std::size_t{15};

    std::string code = header(options, signatureOffset, reserve) +
                       (embeddedPlistSize(options) ? *options.infoPlist : std::string()) +
                       filler(options.codeSize, 7);
    code.resize(signatureOffset, '\0');

    SignedMachO result;
    std::vector<std::pair<std::uint32_t, std::string>> blobs;
    for (std::size_t i = 0; i < options.directories.size(); ++i)
        blobs.emplace_back(i == 0 ? 0u : 0x1000u + static_cast<std::uint32_t>(i - 1),
                           codeDirectory(options, options.directories[i], code, i == 0));
    for (const auto& [slot, bytes] : sealedItems(options))
        if (slot != fixtureSlotInfoPlist && slot != fixtureSlotResources)
            blobs.emplace_back(slot, bytes);
    if (options.signer) {
        DirectoryHashes hashes{{}, options.hashPlist, options.hashesByType};
        for (std::size_t i = 0; i < options.directories.size(); ++i)
            hashes.directories.emplace_back(options.directories[i], blobs[i].second);
        const auto cms = cmsOver(blobs.front().second, *options.signer, options.unsortedAttributes,
                                 options.berEncoding, hashes);
        std::string wrapped;
        putBig(wrapped, 0xFADE0B01, 4);
        putBig(wrapped, 8 + cms.size(), 4);
        blobs.emplace_back(0x10000u, wrapped + cms);
    }
    auto signature = superBlob(blobs);
    if (signature.size() > reserve) throw std::runtime_error("signature larger than reserved");
    std::size_t blobOffset = 12 + 8 * blobs.size();
    result.blobOffsets.resize(fixtureSpecialSlots + 1);
    for (std::size_t i = 0; i < blobs.size(); ++i) {
        if (i < options.directories.size())
            result.directoryOffsets.push_back(signatureOffset + blobOffset);
        else if (blobs[i].first <= fixtureSpecialSlots)
            result.blobOffsets[blobs[i].first] = signatureOffset + blobOffset;
        blobOffset += blobs[i].second.size();
    }
    signature.resize(reserve, '\0');
    result.bytes = code + signature;
    result.signatureOffset = signatureOffset;
    result.signatureSize = reserve;
    result.codeLimit = signatureOffset;
    for (std::size_t i = 0; i < options.directories.size(); ++i)
        result.hashOffsets.push_back(directoryHeaderSize + stringsSize(options, i == 0) +
                                     specialSlotCount(options) *
                                         hashLength(options.directories[i]));
    return result;
}

std::string buildUniversal(const std::vector<UniversalSlice>& slices) {
    std::string out;
    putBig(out, 0xCAFEBABE, 4);
    putBig(out, slices.size(), 4);
    const std::size_t alignment = std::size_t{1} << sliceAlignmentLog2;
    std::size_t offset = alignment;
    std::string body;
    for (const auto& slice : slices) {
        putBig(out, slice.cpuType, 4);
        putBig(out, slice.cpuSubtype, 4);
        putBig(out, offset, 4);
        putBig(out, slice.bytes.size(), 4);
        putBig(out, sliceAlignmentLog2, 4);
        body.resize(offset - alignment, '\0');
        body += slice.bytes;
        offset = alignment + ((body.size() + alignment - 1) & ~(alignment - 1));
    }
    out.resize(alignment, '\0');
    return out + body;
}

}  // namespace morvane::test
