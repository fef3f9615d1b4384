#include "signing/CmsSignature.hpp"

#include <openssl/err.h>
#include <openssl/objects.h>

#include <array>
#include <cstring>
#include <limits>

#include "signing/SignedAttributes.hpp"

namespace morvane {

namespace {

std::vector<X509Pointer> embeddedCertificates(CMS_ContentInfo* cms) {
    std::vector<X509Pointer> result;
    STACK_OF(X509)* stack = CMS_get1_certs(cms);
    if (!stack) return result;
    for (int i = 0; i < sk_X509_num(stack); ++i) result.emplace_back(sk_X509_value(stack, i));
    sk_X509_free(stack);  // the references moved into `result`
    return result;
}

CMS_SignerInfo* onlySigner(CMS_ContentInfo* cms) {
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms);
    if (!signers || sk_CMS_SignerInfo_num(signers) != 1) return nullptr;
    return sk_CMS_SignerInfo_value(signers, 0);
}

bool digestEquals(const EVP_MD* digest, ByteView content, const ASN1_OCTET_STRING* expected) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> actual{};
    unsigned int length = 0;
    if (!expected ||
        EVP_Digest(content.data(), content.size(), actual.data(), &length, digest, nullptr) != 1)
        return false;
    return ASN1_STRING_length(expected) == static_cast<int>(length) &&
           std::memcmp(ASN1_STRING_get0_data(expected), actual.data(), length) == 0;
}

// The signature-algorithm field as OpenSSL's CMS_verify judges it for an RSA key: the key's own
// algorithm, or a signature algorithm pairing some digest with it. The same rule serves other
// keys. RSASSA-PSS, whose parameters are not read here, is refused.
bool signatureAlgorithmFits(CMS_SignerInfo* signer, EVP_PKEY* key) {
    X509_ALGOR* algorithm = nullptr;
    CMS_SignerInfo_get0_algs(signer, nullptr, nullptr, nullptr, &algorithm);
    if (!algorithm || !key) return false;
    const int named = OBJ_obj2nid(algorithm->algorithm);
    const int keyType = EVP_PKEY_get_base_id(key);
    if (named == NID_undef || named == NID_rsassaPss || keyType == EVP_PKEY_RSA_PSS) return false;
    if (named == keyType) return true;
    int pairedKey = NID_undef;
    return OBJ_find_sigid_algs(named, nullptr, &pairedKey) == 1 && pairedKey == keyType;
}

bool signatureVerifies(EVP_PKEY* key, const EVP_MD* digest, const std::vector<std::byte>& text,
                       const ASN1_OCTET_STRING* signature) {
    const DigestContextPointer context(EVP_MD_CTX_new());
    if (!context || !key || !signature ||
        EVP_DigestVerifyInit(context.get(), nullptr, digest, nullptr, key) != 1)
        return false;
    return EVP_DigestVerify(context.get(), ASN1_STRING_get0_data(signature),
                            static_cast<std::size_t>(ASN1_STRING_length(signature)),
                            reinterpret_cast<const unsigned char*>(text.data()), text.size()) == 1;
}

}  // namespace

std::optional<CmsSignature> CmsSignature::parse(ByteView der) {
    if (der.empty() || der.size() > static_cast<std::size_t>(std::numeric_limits<long>::max()))
        return std::nullopt;
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
    CmsPointer cms(d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(der.size())));
    ERR_clear_error();
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) return std::nullopt;
    auto certificates = embeddedCertificates(cms.get());
    return CmsSignature(std::move(cms), std::vector<std::byte>(der.begin(), der.end()),
                        std::move(certificates));
}

X509* CmsSignature::signerCertificate() const {
    CMS_SignerInfo* signer = onlySigner(cms_.get());
    if (!signer) return nullptr;
    for (const auto& certificate : certificates_)
        if (CMS_SignerInfo_cert_cmp(signer, certificate.get()) == 0) return certificate.get();
    return nullptr;
}

bool CmsSignature::signs(ByteView content) const {
    return verifiesWithOpenSsl(content) || verifiesOverStoredAttributes(content);
}

bool CmsSignature::verifiesWithOpenSsl(ByteView content) const {
    if (content.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
    const BioPointer input(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
    const bool verified = input && CMS_verify(cms_.get(), nullptr, nullptr, input.get(), nullptr,
                                              CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) == 1;
    ERR_clear_error();
    return verified;
}

// OpenSSL re-encodes the signed attributes in DER order before checking the signature, which
// refuses genuine signatures whose attributes were stored (and signed) in another order.
bool CmsSignature::verifiesOverStoredAttributes(ByteView content) const {
    CMS_SignerInfo* signer = onlySigner(cms_.get());
    X509* certificate = signerCertificate();
    const auto attributes = storedSignedAttributes(der_);
    if (!signer || !certificate || !attributes) return false;
    X509_ALGOR* digestAlgorithm = nullptr;
    CMS_SignerInfo_get0_algs(signer, nullptr, nullptr, &digestAlgorithm, nullptr);
    const EVP_MD* digest =
        digestAlgorithm ? EVP_get_digestbyobj(digestAlgorithm->algorithm) : nullptr;
    if (!digest) return false;
    const auto* messageDigest = static_cast<const ASN1_OCTET_STRING*>(CMS_signed_get0_data_by_OBJ(
        signer, OBJ_nid2obj(NID_pkcs9_messageDigest), -3, V_ASN1_OCTET_STRING));
    EVP_PKEY* key = X509_get0_pubkey(certificate);
    const bool verified =
        signatureAlgorithmFits(signer, key) && digestEquals(digest, content, messageDigest) &&
        signatureVerifies(key, digest, *attributes, CMS_SignerInfo_get0_signature(signer));
    ERR_clear_error();
    return verified;
}

}  // namespace morvane
