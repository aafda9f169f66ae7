#pragma once
// The small files of the package store and the runtime: a package's signature
// (`signature.bundle.json` in the package archive), what the store knows of one installed
// package, an add-on's package state (the active package and the one kept for rollback) and one
// entry of the runtime session journal (an invocation that started and was not yet cleared).
//
// All four refuse keys they do not know and keys given twice. The state file and the journal
// entry are written as JSON indented by two spaces, with no line feed after the last brace.
// Where these files live and how they are replaced is the package store's business.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/uuid.hpp"
#include "core/records/describe.hpp"
#include "core/records/fields.hpp"
#include "features/addons/keyword_records.hpp"

namespace qm::addons {

// The largest signature.bundle.json the package validation reads; a larger entry is refused
// unread.
inline constexpr std::size_t kSignatureBundleLimit = 65536;

struct SignatureBundle {
    std::string algorithm;  // only "ed25519" verifies
    std::string key_id;     // one of the package signer keys built into the host
    std::string signature;  // 64 bytes as unpadded base64url: 86 characters

    bool operator==(const SignatureBundle&) const = default;
};

constexpr auto record_fields(const SignatureBundle*) {
    using namespace records;
    using R = SignatureBundle;
    return record<R>("SignatureBundle", req("algorithm", &R::algorithm), req("keyId", &R::key_id),
                     req("signature", &R::signature))
        .strict();
}

struct InstalledPackageRecord {
    std::string addon_id;
    std::string version;
    std::string package_digest;  // SHA-256 of the archive, 64 lower-case hex digits
    std::string content_digest;  // SHA-256 over the entries but the signature bundle
    PackageTrust trust = PackageTrust::Signed;
    std::optional<std::string> signer_key_id;    // none for an unsigned package; written as null
    std::optional<std::uint64_t> catalog_sequence;  // the signed catalog it came from; left out when none
    std::string manifest_path;

    bool operator==(const InstalledPackageRecord&) const = default;
};

constexpr auto record_fields(const InstalledPackageRecord*) {
    using namespace records;
    using R = InstalledPackageRecord;
    return record<R>("InstalledPackageRecord",
                     req("addonId", &R::addon_id),
                     req("version", &R::version),
                     req("packageDigest", &R::package_digest),
                     req("contentDigest", &R::content_digest),
                     req("trust", &R::trust),
                     opt("signerKeyId", &R::signer_key_id),
                     opt("catalogSequence", &R::catalog_sequence).omit_when_absent(),
                     req("manifestPath", &R::manifest_path))
        .strict();
}

// An add-on's package state: both keys always written, null for an empty slot.
struct PackageSlot {
    std::optional<InstalledPackageRecord> active;
    std::optional<InstalledPackageRecord> rollback;

    bool operator==(const PackageSlot&) const = default;
};

constexpr auto record_fields(const PackageSlot*) {
    using namespace records;
    return record<PackageSlot>("PackageSlot", opt("active", &PackageSlot::active),
                               opt("rollback", &PackageSlot::rollback))
        .strict();
}

// A session identifier as UUID text: written lower-case and hyphenated, read in any of the
// usual spellings (either case, with or without hyphens, in braces, as a "urn:uuid:").
struct UuidTextCodec {
    static constexpr std::string_view kExpected = "a formatted UUID string";

    template <class Src>
    static void read(Src& src, uuid::Bytes& out) {
        std::string text;
        src.read_string(text, kExpected);
        auto bytes = uuid::parse(text);
        if (!bytes) src.fail(records::invalid_value_text(records::Unexpected::of_string(text), kExpected));
        out = *bytes;
    }
    template <class W>
    static void write(W& w, const uuid::Bytes& v) {
        w.string(uuid::format(v));
    }
};

struct RuntimeSessionRecord {
    uuid::Bytes session_id{};
    std::string addon_id;
    std::string started_at;  // RFC 3339, UTC, to the millisecond; any text reads

    bool operator==(const RuntimeSessionRecord&) const = default;
};

constexpr auto record_fields(const RuntimeSessionRecord*) {
    using namespace records;
    using R = RuntimeSessionRecord;
    return record<R>("RuntimeSessionRecord",
                     req("sessionId", &R::session_id).codec<UuidTextCodec>(),
                     req("addonId", &R::addon_id),
                     req("startedAt", &R::started_at))
        .strict();
}

// Each reads one JSON text holding the record and nothing after it but white space, and throws
// records::ReadError.
SignatureBundle parse_signature_bundle(std::string_view bytes);
PackageSlot parse_package_slot(std::string_view text);
RuntimeSessionRecord parse_runtime_session_record(std::string_view text);

// The state file and the journal entry, indented by two spaces.
std::string write_package_slot(const PackageSlot& slot);
std::string write_runtime_session_record(const RuntimeSessionRecord& record);

}  // namespace qm::addons
