#include <gtest/gtest.h>
#include <openssl/err.h>

#include "signing/CertificateChain.hpp"
#include "signing/CmsSignature.hpp"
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
