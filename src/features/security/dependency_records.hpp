#pragma once
// What the security commands answer about a repository's dependencies and identities: the
// vulnerability scan with its findings, the bill of materials, the findings read from an outside
// dependency-scan report, the commit identity and a generated SSH key.
//
// Replies only, never stored. Every key is written every time, an absent text as null, so the
// front end can tell "none" from an older build that did not send the key.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::security {

struct VulnFinding {
    std::string package;
    std::string version;
    std::string ecosystem;
    std::string vuln_id;
    std::string summary;
    std::string severity;

    bool operator==(const VulnFinding&) const = default;
};

constexpr auto record_fields(const VulnFinding*) {
    using namespace records;
    return record<VulnFinding>("VulnFinding",
                               req("package", &VulnFinding::package),
                               req("version", &VulnFinding::version),
                               req("ecosystem", &VulnFinding::ecosystem),
                               req("vuln_id", &VulnFinding::vuln_id),
                               req("summary", &VulnFinding::summary),
                               req("severity", &VulnFinding::severity));
}

struct VulnScanResult {
    std::vector<VulnFinding> findings;
    std::uint32_t queried = 0;  // packages asked about
    bool degraded = false;      // the scan ran in a reduced way; degraded_reason says why
    std::optional<std::string> degraded_reason;
    std::uint64_t elapsed_ms = 0;

    bool operator==(const VulnScanResult&) const = default;
};

constexpr auto record_fields(const VulnScanResult*) {
    using namespace records;
    return record<VulnScanResult>("VulnScanResult",
                                  req("findings", &VulnScanResult::findings),
                                  req("queried", &VulnScanResult::queried),
                                  req("degraded", &VulnScanResult::degraded),
                                  opt("degraded_reason", &VulnScanResult::degraded_reason),
                                  req("elapsed_ms", &VulnScanResult::elapsed_ms));
}

struct SbomComponent {
    std::string name;
    std::string version;
    std::string ecosystem;
    std::string source;

    bool operator==(const SbomComponent&) const = default;
};

constexpr auto record_fields(const SbomComponent*) {
    using namespace records;
    return record<SbomComponent>("SbomComponent",
                                 req("name", &SbomComponent::name),
                                 req("version", &SbomComponent::version),
                                 req("ecosystem", &SbomComponent::ecosystem),
                                 req("source", &SbomComponent::source));
}

// One finding of an outside dependency-scan report; reports do not always pin a version.
struct ScaFinding {
    std::string source;
    std::string package;
    std::optional<std::string> version;
    std::string vuln_id;
    std::string severity;
    std::string title;

    bool operator==(const ScaFinding&) const = default;
};

constexpr auto record_fields(const ScaFinding*) {
    using namespace records;
    return record<ScaFinding>("ScaFinding",
                              req("source", &ScaFinding::source),
                              req("package", &ScaFinding::package),
                              opt("version", &ScaFinding::version),
                              req("vuln_id", &ScaFinding::vuln_id),
                              req("severity", &ScaFinding::severity),
                              req("title", &ScaFinding::title));
}

// The identity commits of a repository are made with, and where Git found it.
struct CommitIdentity {
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::string source;

    bool operator==(const CommitIdentity&) const = default;
};

constexpr auto record_fields(const CommitIdentity*) {
    using namespace records;
    return record<CommitIdentity>("CommitIdentity",
                                  opt("name", &CommitIdentity::name),
                                  opt("email", &CommitIdentity::email),
                                  req("source", &CommitIdentity::source));
}

// A generated SSH key: where it lies and what it is. Never holds the key or its passphrase.
struct SshKeyInfo {
    std::string path;
    std::string kind;
    std::optional<std::uint32_t> bits;  // ed25519 keys have no size to report
    std::optional<std::string> fingerprint;
    std::optional<std::string> comment;
    bool in_agent = false;
    bool has_passphrase = false;

    bool operator==(const SshKeyInfo&) const = default;
};

constexpr auto record_fields(const SshKeyInfo*) {
    using namespace records;
    return record<SshKeyInfo>("SshKeyInfo",
                              req("path", &SshKeyInfo::path),
                              req("kind", &SshKeyInfo::kind),
                              opt("bits", &SshKeyInfo::bits),
                              opt("fingerprint", &SshKeyInfo::fingerprint),
                              opt("comment", &SshKeyInfo::comment),
                              req("in_agent", &SshKeyInfo::in_agent),
                              req("has_passphrase", &SshKeyInfo::has_passphrase));
}

}  // namespace qm::security
