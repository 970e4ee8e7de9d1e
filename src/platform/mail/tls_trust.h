// Which certificate authorities a TLS connection trusts. Like the OpenSSL
// tools, the program honours SSL_CERT_FILE (a file of certificates) and
// SSL_CERT_DIR (a directory of hashed certificates, or several separated by
// ":") when they are set; what is not set stays the system's store.
// Verification is never turned off.
#pragma once

#include <curl/curl.h>

#include <string>

namespace velmora::mail {

struct TlsTrust {
    std::string caFile;  // empty: the system's bundle
    std::string caDir;   // empty: the system's directory
};

// SSL_CERT_FILE and SSL_CERT_DIR as set now.
TlsTrust TlsTrustFromEnvironment();

// Gives a libcurl handle the trust above. A non-empty `caFile` names the
// certificates to trust in place of SSL_CERT_FILE and the system's bundle.
void ApplyTlsTrust(CURL* easy, const std::string& caFile = {});

}  // namespace velmora::mail
