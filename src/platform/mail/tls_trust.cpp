/*
 * Applies SSL_CERT_FILE and SSL_CERT_DIR to a libcurl handle, with the peer and host name checks
 * switched on whatever the caller passes.
 */
#include "platform/mail/tls_trust.h"

#include <cstdlib>

namespace velmora::mail {

namespace {

std::string environment(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

}  // namespace

TlsTrust TlsTrustFromEnvironment() { return {environment("SSL_CERT_FILE"), environment("SSL_CERT_DIR")}; }

void ApplyTlsTrust(CURL* easy, const std::string& caFile) {
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    const TlsTrust trust = TlsTrustFromEnvironment();
    const std::string& file = caFile.empty() ? trust.caFile : caFile;
    // libcurl copies the string, so `trust` may end with this function; an empty path leaves
    // libcurl's own default in place.
    if (!file.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, file.c_str());
    if (!trust.caDir.empty()) curl_easy_setopt(easy, CURLOPT_CAPATH, trust.caDir.c_str());
}

}  // namespace velmora::mail
