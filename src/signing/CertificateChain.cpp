#include "signing/CertificateChain.hpp"

#include <openssl/x509v3.h>

#include <algorithm>

namespace morvane {

namespace {

X509* issuerIn(X509* subject, const std::vector<X509Pointer>& pool,
               const std::vector<X509*>& taken) {
    for (const auto& candidate : pool) {
        if (std::ranges::find(taken, candidate.get()) != taken.end()) continue;
        if (X509_check_issued(candidate.get(), subject) == X509_V_OK) return candidate.get();
    }
    return nullptr;
}

}  // namespace

std::vector<X509*> issuerChain(X509* leaf, const std::vector<X509Pointer>& pool) {
    std::vector<X509*> chain{leaf};
    while (X509_check_issued(chain.back(), chain.back()) != X509_V_OK) {
        X509* issuer = issuerIn(chain.back(), pool, chain);
        if (!issuer) break;
        chain.push_back(issuer);
    }
    return chain;
}

std::optional<std::string> subjectEntry(const X509* certificate, int nid) {
    const X509_NAME* name = X509_get_subject_name(certificate);
    int index = -1;
    int last = -1;
    while ((index = X509_NAME_get_index_by_NID(name, nid, index)) >= 0) last = index;
    if (last < 0) return std::nullopt;
    const ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, last));
    unsigned char* text = nullptr;
    const int length = ASN1_STRING_to_UTF8(&text, data);
    if (length < 0) return std::nullopt;
    std::string value(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
    OPENSSL_free(text);
    return value;
}

}  // namespace morvane
