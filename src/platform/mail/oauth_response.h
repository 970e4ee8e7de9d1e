// The OAuth token answer and the token cache file. A token endpoint answers
// with JSON: access_token, refresh_token, expires_in and, on a sign-in, an
// id_token whose claims name the user ("email"; Microsoft accounts by
// "preferred_username"). The cache keeps one provider's five values in the
// program folder, written whole or not at all, readable by the user alone.
#pragma once

#include <chrono>
#include <string>

namespace velmora::mail {

class OAuthResponseParser {
public:
    std::string AccessToken;
    std::string RefreshToken;
    std::string UserEmail;
    int ExpiresIn = 0;  // seconds; 0 when the answer gave none
    std::chrono::system_clock::time_point IssueTime{};

    // Reads a token endpoint's answer. False when it is not a JSON object
    // (every value is then empty). `microsoftAccount` takes the user's
    // address from "preferred_username" (then "email") instead of "email".
    bool Load(const std::string& responseText, bool microsoftAccount);

    // Writes the five values to `path`: into a new file beside it with mode
    // 0600, flushed, then renamed over it. False with the reason in `error`;
    // the old file is then untouched.
    bool SaveCache(const std::string& path, std::string& error) const;

    // Reads a cache file written by SaveCache. False, with every value left
    // as it was, when the file is missing or not such a file.
    bool LoadCache(const std::string& path);
};

// The claims of a JSON web token as JSON text, its signature unchecked (the
// token came straight from the provider's token endpoint over TLS); empty
// when it is not a token.
std::string JwtClaims(const std::string& token);

}  // namespace velmora::mail
