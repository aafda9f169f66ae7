#pragma once
// The request of generating an SSH key pair in the user's SSH folder.
#include <optional>
#include <string>

#include "core/records/fields.hpp"

namespace qm::security {

// sec_ssh_generate; kind "rsa", "ecdsa" or "ed25519", filename inside the SSH folder
struct GenerateRequest {
    std::string kind;
    std::string filename;
    std::optional<std::string> comment;

    bool operator==(const GenerateRequest&) const = default;
};

constexpr auto record_fields(const GenerateRequest*) {
    using namespace records;
    using R = GenerateRequest;
    return record<R>("GenerateRequest", req("kind", &R::kind),
                                        req("filename", &R::filename),
                                        opt("comment", &R::comment))
        .settings_rules();
}
}  // namespace qm::security
