/*
 * Checks a package signature by rebuilding the text the signer signed and testing it with Ed25519
 * against a set of pinned keys. verify_addon_package_signature builds one payload for each
 * accepted form, and attempt puts the label in front of it and verifies it. The class only carries
 * a signer set, so that callers holding the verifier interface reach the same function. Nothing is
 * changed after construction.
 */
#include "features/addons/signing/package_signature.hpp"

#include <nlohmann/json.hpp>

#include "core/platform/base64.hpp"
#include "core/records/json_writer.hpp"
#include "features/addons/catalog/catalog_rules.hpp"
#include "features/addons/catalog/trust_root.hpp"

namespace qm::addons {
namespace {

class SignerSetVerifier final : public PackageSignatureVerifier {
public:
    explicit SignerSetVerifier(CatalogSignerSet signers) : signers_(std::move(signers)) {}
    std::expected<std::string, std::string> verify(const PackageSignatureRequest& request) const override {
        return verify_addon_package_signature(signers_, request.content_digest, request.manifest, request.bundle);
    }

private:
    CatalogSignerSet signers_;
};

// One attempt; nothing, or the refusal's text.
std::optional<std::string> attempt(const CatalogSignerSet& signers, const std::string& payload,
                                   const SignatureBundle& bundle) {
    // The label and the zero byte are part of the signed bytes, so a signature made by the same
    // key under another label does not verify here.
    std::string message(trust_root::package_signature_label());
    message.push_back('\0');
    message += payload;
    // The key is looked up before the signature is decoded, so an unknown key id is the reason
    // given even when the signature text is malformed too.
    const auto key = signers.find(bundle.key_id);
    if (key == signers.end()) return "package signer key is not pinned by this QVX build";
    const auto signature = base64::decode_url_unpadded(bundle.signature);
    if (!signature) return "package signature is not canonical base64url";
    if (signature->size() != 64) return "package signature must contain 64 bytes";
    if (!ed25519_verify_strict(key->second, *signature, message)) return "package Ed25519 signature verification failed";
    return std::nullopt;
}

}  // namespace

std::string package_signature_payload(std::string_view content_digest, const AddonManifest& manifest,
                                      std::string_view schema_version, bool with_repository_path) {
    // The content digest covers the files, and the other fields bind the signature to one add-on,
    // version, publisher and source. Changing a field name or value here makes existing signatures
    // fail.
    nlohmann::json payload = {
        {"schemaVersion", schema_version},
        {"addonId", manifest.id},
        {"version", manifest.version},
        {"publisherId", manifest.publisher_id},
        {"contentDigest", content_digest},
        {"sourceRepositoryUrl", manifest.source.repository_url},
        {"sourceCommit", manifest.source.commit},
    };
    if (with_repository_path) payload["sourceRepositoryPath"] = manifest.source.repository_path;
    std::string out;
    records::write_canonical_json(out, payload);
    return out;
}

std::expected<std::string, std::string> verify_addon_package_signature(const CatalogSignerSet& signers,
                                                                       std::string_view content_digest,
                                                                       const AddonManifest& manifest,
                                                                       const SignatureBundle& bundle) {
    if (bundle.algorithm != "ed25519") return std::unexpected("package signature algorithm must be ed25519");
    struct Form {
        std::string_view schema_version;
        bool with_path;
    };
    // A package with a source path gets two attempts; one whose path is "." gets four, the last
    // being "1.0" without the path. That last attempt supplies the reason when all are refused.
    std::vector<Form> forms{{"1", true}, {"1.0", true}};
    if (manifest.source.repository_path == ".") forms.insert(forms.end(), {{"1", false}, {"1.0", false}});
    std::string last;
    for (const Form& form : forms) {
        const auto refused =
            attempt(signers, package_signature_payload(content_digest, manifest, form.schema_version, form.with_path),
                    bundle);
        if (!refused) return bundle.key_id;
        last = *refused;
    }
    // The reason goes bare: validation puts it behind "package signature rejected: " in a refusal
    // of its own, which already reads "invalid argument: ".
    return std::unexpected(last);
}

std::shared_ptr<const PackageSignatureVerifier> package_signature_verifier(CatalogSignerSet signers) {
    return std::make_shared<SignerSetVerifier>(std::move(signers));
}

std::shared_ptr<const PackageSignatureVerifier> pinned_package_signature_verifier() {
    CatalogSignerSet signers;
    // Key texts are parsed once, while the verifier is built; later calls only look keys up by id.
    for (const auto& [id, text] : trust_root::pinned_package_key_texts()) signers.emplace(id, parse_catalog_signer_key(id, text));
    return package_signature_verifier(std::move(signers));
}

}  // namespace qm::addons
