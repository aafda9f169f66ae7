#pragma once
// What this build trusts for signed add-ons, in one place: the pinned catalog and package signer
// keys, the rotation authorisation that lets the catalog's signer set change, and the domain
// labels the signed and hashed bytes begin with. Nothing here can be changed while the program
// runs. Builds configured with QM_TEST_TRUST_ROOT (never a release build; CMake refuses it)
// pin the test keys of tests/keys/ instead.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qm::addons::trust_root {

// Key id to Ed25519 public key in standard padded Base64 (44 characters).
const std::map<std::string, std::string>& pinned_catalog_key_texts();
const std::map<std::string, std::string>& pinned_package_key_texts();

// The raw bytes of a signed trust-root rotation document, when this build carries one.
std::optional<std::string> catalog_rotation_authorization();

// Domain labels (ASCII; each signed or hashed input starts with one and a zero byte).
std::string_view package_signature_label();  // 20 characters
std::string_view trust_identity_label();     // 30 characters
std::string_view catalog_identity_label();   // 33 characters
std::string_view trust_rotation_label();     // 39 characters

// True in a build whose keys are the test keys.
bool is_test_variant();

}  // namespace qm::addons::trust_root
