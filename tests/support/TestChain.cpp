/*
 * Makes throwaway RSA keys and X.509 certificates in memory and links them into a root, an
 * intermediate and a leaf. A certificate takes its issuer's name and key identifier from the one
 * made before it, so a chain is built from the root down. Two ready chains are built on first use
 * and kept for the whole run, which spares repeated key generation.
 */
#include "support/TestChain.hpp"

#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace morvane::test {

namespace {

constexpr int keyBits = 2048;
constexpr long secondsPerDay = 24 * 60 * 60;

KeyPointer newKey() {
    KeyPointer key(EVP_RSA_gen(keyBits));
    if (!key) throw std::runtime_error("key generation failed");
    return key;
}

// Needs the certificate's public key and the issuer's extensions to be in place: "hash" is
// computed from the former, "keyid" is read from the issuer's subject key identifier. X509_add_ext
// stores a copy, hence the free.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) throw std::runtime_error("extension failed");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

struct Validity {
    long fromDays;
    long toDays;
};

// `issuer` null: self-signed. `forger` set: signed by that key, though issuer names and key
// identifiers are `issuer`'s.
TestIdentity makeIdentity(const std::string& commonName, const std::string& organisation,
                          const TestIdentity* issuer, bool authority, long serial,
                          Validity validity, EVP_PKEY* forger = nullptr) {
    TestIdentity identity{X509Pointer(X509_new()), newKey()};
    X509* certificate = identity.certificate.get();
    // Version numbers count from zero, so 2 means X.509 v3, the one that allows extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
    X509_gmtime_adj(X509_getm_notBefore(certificate), validity.fromDays * secondsPerDay);
    X509_gmtime_adj(X509_getm_notAfter(certificate), validity.toDays * secondsPerDay);
    X509_set_pubkey(certificate, identity.key.get());
    X509_NAME* name = X509_get_subject_name(certificate);
    const auto add = [&](const char* field, const std::string& value) {
        X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1,
                                   0);
    };
    add("CN", commonName);
    if (!organisation.empty()) add("O", organisation);
    X509* issuerCertificate = issuer ? issuer->certificate.get() : certificate;
    // For a self-signed certificate this copies its own subject, which must be filled by now.
    X509_set_issuer_name(certificate, X509_get_subject_name(issuerCertificate));
    addExtension(certificate, issuerCertificate, NID_basic_constraints,
                 authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
    addExtension(certificate, issuerCertificate, NID_key_usage,
                 authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
    addExtension(certificate, issuerCertificate, NID_subject_key_identifier, "hash");
    if (issuer) addExtension(certificate, issuerCertificate, NID_authority_key_identifier, "keyid");
    if (!authority) addExtension(certificate, issuerCertificate, NID_ext_key_usage, "codeSigning");
    // A forger's key comes first, then the issuer's, then the certificate's own. Signing is the
    // last step, as the signature covers the fields and extensions set above.
    EVP_PKEY* signingKey = forger ? forger : issuer ? issuer->key.get() : identity.key.get();
    if (X509_sign(certificate, signingKey, EVP_sha256()) <= 0)
        throw std::runtime_error("certificate signing failed");
    return identity;
}

}  // namespace

CertificateFingerprint TestChain::rootFingerprint() const {
    return *fingerprintOf(root.certificate.get());
}

TestChain makeTestChain(const ChainNames& names, IntermediateSigner signer) {
    TestChain chain;
    chain.root = makeIdentity(names.root, "Test Anchors", nullptr, true, 1, {-3650, 3650});
    // With the default signer this is null and makeIdentity falls back to the root's key. With a
    // stray key only the intermediate's signature fails to match its issuer; the leaf is still
    // correctly signed by the intermediate.
    const auto stray = signer == IntermediateSigner::strayKey ? newKey() : KeyPointer();
    chain.intermediate = makeIdentity(names.intermediateCommonName, names.intermediateOrganisation,
                                      &chain.root, true, 2, {-3650, 3650}, stray.get());
    chain.leaf = makeIdentity(names.leafCommonName, "Test Signer", &chain.intermediate, false, 3,
                              {-730, -365});
    return chain;
}

const TestChain& appleLikeChain() {
    static const TestChain chain =
        makeTestChain({"Test Root CA", "Apple Code Signing Certification Authority", "Apple Inc.",
                       "Software Signing"});
    return chain;
}

// Its root shares the name "Test Root CA" with appleLikeChain's but has a key of its own, so the
// two fingerprints differ and neither chain's anchors match the other.
const TestChain& developerChain() {
    static const TestChain chain =
        makeTestChain({"Test Root CA", "Developer ID Certification Authority", "Apple Inc.",
                       "Developer ID Application: Example Tools Ltd (AB12CD34EF)"});
    return chain;
}

}  // namespace morvane::test
