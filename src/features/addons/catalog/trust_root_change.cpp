/*
 * Decides whether the host may move from one catalog signer set to another. list_other_trust_roots
 * finds histories kept under other identities, and authorize_trust_root_rotation then needs a
 * rotation document that names one of them as previous and the current root as next. The keys to
 * check that document with come from the previous root's own floor records, which
 * previous_root_signers verifies first. These functions read floor folders without taking the
 * floor lock, so the caller must hold it.
 */
#include "features/addons/catalog/trust_root_change.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/read_error.hpp"
#include "core/records/record.hpp"
#include "features/addons/host_files.hpp"

namespace qm::addons {
namespace fs = std::filesystem;
using addons::CatalogTrustRotationPayload;

namespace {

[[noreturn]] void refuse(std::string_view text) { throw AppError::invalid(std::string(text)); }

// Upper-case digits are refused because identities are compared as plain strings, where "AB" and
// "ab" would differ.
bool is_digest(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

std::vector<std::string> list_other_trust_roots(const CatalogTrustContext& context) {
    const fs::path catalog = context.catalog_dir / "sequence-floors" / catalog_identity_digest();
    const auto kind = entry_kind(catalog, true);
    // No folder means that no root has stored a floor yet, which is not an error.
    if (!kind) return {};
    if (*kind != fs::file_type::directory) refuse("catalog sequence-floor catalog path is not a directory");
    std::vector<std::string> others;
    std::error_code ec;
    fs::directory_iterator it(catalog, ec), end;
    if (ec) throw AppError::io_errno(ec.value());
    for (; it != end; it.increment(ec)) {
        if (ec) throw AppError::io_errno(ec.value());
        // Each entry here is taken for a trust root, so a stray file stops the listing instead of
        // being skipped.
        if (!is_folder(it->path(), true)) refuse("catalog sequence-floor catalog directory contains an unexpected entry");
        const std::string name = it->path().filename().string();
        if (!utf8::is_valid(name)) refuse("catalog trust identity is not valid Unicode");
        // The current root is left out, so an empty result means there is no change of root to
        // authorise.
        if (name != context.trust_identity) others.push_back(name);
    }
    if (ec) throw AppError::io_errno(ec.value());
    std::ranges::sort(others);
    return others;
}

CatalogTrustRotationPayload authorize_trust_root_rotation(const CatalogTrustContext& context,
                                                          const std::vector<std::string>& others) {
    if (!context.rotation_authorization)
        refuse("catalog trust root changed without an explicit signed rotation authorization");
    const auto rotation = parse_trust_rotation(*context.rotation_authorization);
    // The payload is used before its signature is checked, because it names the root whose keys
    // must check it. Until the service call at the end succeeds, it serves only to refuse the
    // rotation or to pick that root.
    verify_trust_rotation_payload(rotation.data);
    const auto& payload = rotation.data;
    // The previous identity must be among the folders found on disk, so a rotation away from a
    // root this host never stored is refused.
    if (payload.catalog_identity != catalog_identity_digest() || payload.next_trust_identity != context.trust_identity ||
        std::ranges::find(others, payload.previous_trust_identity) == others.end())
        refuse("catalog trust-root rotation is not scoped to the persisted floor");
    // The previous set, not the current one, is handed to the verification: the new keys cannot
    // vouch for their own introduction.
    const CatalogSignerSet previous = previous_root_signers(context, payload.previous_trust_identity);
    return context.service->verify_catalog_trust_rotation(previous, *context.rotation_authorization,
                                                          catalog_identity_digest(), payload.previous_trust_identity,
                                                          context.trust_identity);
}

CatalogSignerSet previous_root_signers(const CatalogTrustContext& context, std::string_view previous_identity) {
    const fs::path dir = floor_history_dir(context.catalog_dir, previous_identity);
    std::vector<fs::path> kept;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    if (ec) throw AppError::io_errno(ec.value());
    for (; it != end; it.increment(ec)) {
        if (ec) throw AppError::io_errno(ec.value());
        const std::string name = it->path().filename().string();
        const auto dot = name.rfind('.');
        if (dot != std::string::npos && dot != 0 && name.substr(dot + 1) == "json" && is_regular(it->path(), true))
            kept.push_back(it->path());
    }
    if (ec) throw AppError::io_errno(ec.value());
    // A leftover ".next-" file has the extension too, but is no record.
    std::erase_if(kept, [](const fs::path& p) { return p.filename().string().starts_with(".next-"); });
    // A folder that exists but holds no records gives no keys to check a rotation with, so it is
    // refused.
    if (kept.empty()) refuse("previous catalog trust root has no persisted floor record");
    std::ranges::sort(kept);

    // The names sort by sequence, so the last one is the newest record, and its signer list is the
    // candidate key set.
    auto text = files::read_file(kept.back());
    if (!text) throw AppError::io_errno(text.error());
    addons::CatalogSequenceFloorRecord record;
    try {
        record = addons::parse_floor_record(*text);
    } catch (const records::ReadError& e) {
        throw AppError::json(e.what());
    }
    CatalogSignerSet signers;
    for (const auto& [id, key] : record.trusted_signers) signers.emplace(id, parse_catalog_signer_key(id, key));
    // The keys come from a file, so they must hash back to the identity that names the folder; a
    // record with an altered signer list fails here.
    if (catalog_trust_identity(signers) != previous_identity)
        refuse("previous catalog trust-root record does not match its identity");
    // The candidate keys must then verify the whole previous history, not just the newest record.
    // This read also deletes leftover temporary files in that folder.
    if (!read_floor_history(context, signers, previous_identity, std::nullopt))
        refuse("previous catalog trust root has no verified floor record");
    return signers;
}

addons::SignedCatalogTrustRotation parse_trust_rotation(std::string_view document) {
    // The size is checked before parsing; 65536 bytes is still accepted.
    if (document.empty() || document.size() > 65536) refuse("catalog trust-root rotation size is invalid");
    try {
        return records::from_json<addons::SignedCatalogTrustRotation>(document);
    } catch (const records::ReadError& e) {
        // Unlike an unreadable floor record, which is reported as Json, a malformed rotation is
        // reported as Invalid.
        throw AppError::invalid(fmt::format("catalog trust-root rotation JSON is invalid: {}", e.what()));
    }
}

void verify_trust_rotation_payload(const CatalogTrustRotationPayload& payload) {
    if (payload.schema != "qvx.extension.catalog-trust-rotation" || payload.schema_version != "1.0")
        refuse("catalog trust-root rotation schema is unsupported");
    if (!is_digest(payload.catalog_identity)) refuse("catalog catalog identity must be a lowercase SHA-256 digest");
    if (!is_digest(payload.previous_trust_identity))
        refuse("catalog previous trust identity must be a lowercase SHA-256 digest");
    if (!is_digest(payload.next_trust_identity)) refuse("catalog next trust identity must be a lowercase SHA-256 digest");
    // A rotation from a root to itself would authorise nothing, so equal identities are refused.
    if (payload.next_trust_identity == payload.previous_trust_identity)
        refuse("catalog trust-root rotation must change the trust identity");
    // The new root begins with an empty history, so zero is the one starting value accepted.
    if (payload.reset_sequence_to != 0)
        refuse("catalog trust-root rotation may reset the new identity only to sequence zero");
}

}  // namespace qm::addons
