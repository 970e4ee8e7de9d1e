// Stored forms of passwords and server credentials.
//
// Compared passwords (administrator, certification, vacation, employees' own)
// are kept as salted one-way hashes; server credentials (mail password, OAuth
// client secret) as "<" + Base64 of their protected bytes + ">". Older files
// with passwords as typed, or credentials as typed or as Base64 of the plain
// bytes, are still read.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

std::string StorePassword(const std::string& held);
bool PasswordMatches(const std::string& typed, const std::string& held);
bool IsHashedPassword(std::string_view held);

std::string EncodeCredential(const std::string& value);
std::string DecodeCredential(const std::string& stored);

std::string Base64Encode(std::string_view bytes);
std::string Base64Decode(std::string_view text, bool filter);

std::string StripPlainMarker(const std::string& value);

// Where the installation's protection key lives:
// $XDG_CONFIG_HOME/velmora/credential.key, by default under ~/.config.
std::string CredentialKeyPath();

}  // namespace velmora
