#include <gtest/gtest.h>
#include <openssl/err.h>

#include <stdexcept>
#include <string>

#include "signing/CertificateChain.hpp"
#include "signing/CmsSignature.hpp"
#include "signing/SignedAttributes.hpp"
#include "support/SignedMachO.hpp"
#include "support/TestChain.hpp"

namespace morvane {
namespace {

using test::appleLikeChain;
using test::cmsOver;
using test::developerChain;

ByteView view(const std::string& bytes) {
    return std::as_bytes(std::span(bytes.data(), bytes.size()));
}

// What OpenSSL's own verification says about the detached signature.
bool openSslAccepts(const std::string& der, const std::string& content) {
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
    const CmsPointer cms(d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(der.size())));
    const BioPointer input(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
    const bool accepted = cms && CMS_verify(cms.get(), nullptr, nullptr, input.get(), nullptr,
                                            CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) == 1;
    ERR_clear_error();
    return accepted;
}

const std::string content = "a CodeDirectory stands here";
// Two hash-list entries that DER orders the other way round, for the unsorted cases.
const test::DirectoryHashes twoDirectories{
    {{CodeHashType::sha1, content}, {CodeHashType::sha256, "an alternate"}}};

TEST(CmsSignature, GivenEachEncodingWeShouldVerifyTheDetachedContentOnly) {
    const struct {
        const char* given;
        bool unsorted;
        bool ber;
    } cases[] = {{"DER", false, false},
                 {"BER with indefinite lengths", false, true},
                 {"signed attributes stored out of DER order", true, false},
                 {"out of order and BER", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const auto der = cmsOver(content, appleLikeChain(), c.unsorted, c.ber, twoDirectories);
        ASSERT_EQ(der[1] == '\x80', c.ber) << "the fixture's length form";
        const auto signature = CmsSignature::parse(view(der));
        ASSERT_TRUE(signature.has_value());
        EXPECT_TRUE(signature->signs(view(content)));
        EXPECT_FALSE(signature->signs(view(content + "!")));
        EXPECT_FALSE(signature->signs(view(std::string("A") + content.substr(1))));
    }
}

TEST(CmsSignature, GivenUnsortedSignedAttributesOpenSslAloneShouldRefuseWhatWeAccept) {
    const auto unsorted = cmsOver(content, appleLikeChain(), true, false, twoDirectories);
    EXPECT_FALSE(openSslAccepts(unsorted, content));
    EXPECT_TRUE(CmsSignature::parse(view(unsorted))->signs(view(content)));
    // The sorted original is fine for both, so the refusal above is the ordering alone.
    EXPECT_TRUE(
        openSslAccepts(cmsOver(content, appleLikeChain(), false, false, twoDirectories), content));
}

TEST(CmsSignature, GivenUnsortedAttributesWithAForeignSignatureWeShouldRefuse) {
    auto unsorted = cmsOver(content, appleLikeChain(), true, false, twoDirectories);
    // Flip one octet near the end, inside the RSA signature value.
    unsorted[unsorted.size() - 10] = static_cast<char>(unsorted[unsorted.size() - 10] ^ 0x01);
    const auto signature = CmsSignature::parse(view(unsorted));
    ASSERT_TRUE(signature.has_value());
    EXPECT_FALSE(signature->signs(view(content)));
}

// The fields of the signer's information around its signed attributes, each an OID of 9 bytes
// in these fixtures: the digest algorithm just before them, the signature algorithm just after.
enum class AlgorithmField { digest, signature };

std::string oid(std::initializer_list<unsigned char> content) {
    std::string encoded{'\x06', static_cast<char>(content.size())};
    for (const unsigned char byte : content) encoded += static_cast<char>(byte);
    return encoded;
}

const std::string sha256Oid = oid({0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01});
const std::string rsaEncryptionOid = oid({0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01});

// The signature stays valid: the algorithm fields lie outside what is signed.
std::string withAlgorithm(std::string der, AlgorithmField field, const std::string& replacement) {
    auto stored = storedSignedAttributes(view(der));
    if (!stored) throw std::runtime_error("no signed attributes");
    std::string attributes(reinterpret_cast<const char*>(stored->data()), stored->size());
    attributes[0] = '\xA0';
    const auto start = der.find(attributes);
    const auto at = field == AlgorithmField::digest
                        ? der.rfind(sha256Oid, start)
                        : der.find(rsaEncryptionOid, start + attributes.size());
    if (start == std::string::npos || at == std::string::npos)
        throw std::runtime_error("algorithm field not found");
    return der.replace(at, replacement.size(), replacement);
}

// CMS_verify is the oracle: with the attributes in DER order it decides alone, and our reading
// of attributes stored out of order must agree with it.
TEST(CmsSignature, GivenEachAlgorithmIdentifierWeShouldJudgeItAsOpenSslDoes) {
    const struct {
        const char* given;
        AlgorithmField field;
        std::string identifier;
        bool accepted;
    } cases[] = {
        {"rsaEncryption as signed", AlgorithmField::signature, rsaEncryptionOid, true},
        {"sha256WithRSAEncryption", AlgorithmField::signature,
         oid({0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B}), true},
        {"sha1WithRSAEncryption: OpenSSL reads only its key part", AlgorithmField::signature,
         oid({0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x05}), true},
        {"an unknown signature algorithm", AlgorithmField::signature,
         oid({0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x63}), false},
        {"a DSA signature algorithm for an RSA key", AlgorithmField::signature,
         oid({0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x03, 0x02}), false},
        {"RSASSA-PSS without its parameters", AlgorithmField::signature,
         oid({0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0A}), false},
        {"SHA-384 named as the digest", AlgorithmField::digest,
         oid({0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02}), false},
        {"an unknown digest", AlgorithmField::digest,
         oid({0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x63}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const auto sorted =
            withAlgorithm(cmsOver(content, appleLikeChain(), false, false, twoDirectories), c.field,
                          c.identifier);
        const auto unsorted = withAlgorithm(
            cmsOver(content, appleLikeChain(), true, false, twoDirectories), c.field, c.identifier);
        ASSERT_EQ(openSslAccepts(sorted, content), c.accepted);
        EXPECT_EQ(CmsSignature::parse(view(sorted))->signs(view(content)), c.accepted);
        EXPECT_EQ(CmsSignature::parse(view(unsorted))->signs(view(content)), c.accepted);
    }
}

TEST(CmsSignature, GivenEmbeddedCertificatesWeShouldListTheSignerThenItsIssuers) {
    const auto& chain = developerChain();
    const auto signature = CmsSignature::parse(view(cmsOver(content, chain, false, false)));
    ASSERT_TRUE(signature.has_value());
    X509* signer = signature->signerCertificate();
    ASSERT_NE(signer, nullptr);
    std::vector<std::string> names;
    for (X509* certificate : issuerChain(signer, signature->certificates()))
        names.push_back(*subjectEntry(certificate, NID_commonName));
    EXPECT_EQ(names,
              (std::vector<std::string>{"Developer ID Application: Example Tools Ltd (AB12CD34EF)",
                                        "Developer ID Certification Authority", "Test Root CA"}));
}

TEST(CmsSignature, GivenBytesThatAreNoSignedDataWeShouldGiveNothing) {
    for (const std::string& bytes :
         {std::string(), std::string("\x30\x03\x02\x01\x01", 5), std::string(200, '\xff')})
        EXPECT_FALSE(CmsSignature::parse(view(bytes)).has_value());
}

}  // namespace
}  // namespace morvane
