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

// The stored form of a held password: a well-formed hash stays as it is,
// any other text (a password as an older file kept it) is hashed.
std::string StorePassword(const std::string& held);
// The held form of a password that was just typed: always its hash, even
// when the text looks like one; the empty text (no password) stays empty.
std::string HashTypedPassword(const std::string& typed);
bool PasswordMatches(const std::string& typed, const std::string& held);
// A hash as this program writes it: the "#A2ID#" marker and the exact
// Base64 text of an Argon2id string. Other text, marker or not, is a
// password as typed.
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
