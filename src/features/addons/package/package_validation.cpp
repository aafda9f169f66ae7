/*
 * Turns one package file into a ValidatedPackage held in memory, or throws at the first rule it
 * breaks. validate_addon_package checks the path and the file, then hands the entries and bytes to
 * check_package_contents, which goes through manifest, declared files and component before it
 * settles trust. Both digests are computed before the signature is looked at, because the
 * verifier's request carries them. The host's developer-mode expiry is shared state: it is cleared
 * here once elapsed, and its presence admits unsigned packages.
 */
#include "features/addons/package/package_validation.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <map>
#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/read_error.hpp"
#include "features/addons/manifest_toml.hpp"
#include "features/addons/manifest_validation.hpp"
#include "features/addons/package/canonical_zip.hpp"

namespace qm::addons {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void refuse(std::string_view text) { throw AppError::invalid(std::string(text)); }

constexpr std::string_view kManifestPath = "addon.toml";
constexpr std::string_view kBundlePath = "signature.bundle.json";

// The extension of the last path component: the text after its last ".", when there is one and
// it is not the component's first character.
std::string_view final_extension(std::string_view path) {
    // Cutting at the last slash first keeps a dot in a folder name from counting: "a.qvx-addon/b"
    // has no extension. Neither has ".qvx-addon" alone, so such a path is refused.
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name == "..") return {};
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

void append_be(std::string& out, std::uint64_t value, int bytes) {
    // Highest byte first: 300 in 4 bytes is appended as 00 00 01 2C. Bits above the given width
    // are dropped.
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

bool within(std::string_view text, std::size_t min, std::size_t max, auto allowed) {
    if (text.size() < min || text.size() > max) return false;
    for (char c : text)
        if (!allowed(c)) return false;
    return true;
}

constexpr bool lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
constexpr bool letter_or_digit(char c) { return lower_or_digit(c) || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool developer_mode_active(PackageHost& host) {
    auto& mode = host.developer_mode;
    if (!mode.expiry) return false;
    // The expiry instant itself already counts as over. Clearing the expiry here does not turn
    // add-ons off; expire_developer_mode does that, and still does when the expiry is already
    // gone.
    if (host.now() < *mode.expiry) return true;
    mode.expiry.reset();
    return false;
}

ValidatedPackage validate_addon_package(PackageHost& host, std::string_view path, bool allow_unsigned) {
    // check_package_contents tests only whether an expiry is present, not whether it has passed,
    // so an elapsed one has to go before that call.
    if (host.developer_mode.expiry && !(host.now() < *host.developer_mode.expiry)) host.developer_mode.expiry.reset();
    if (final_extension(path) != "qvx-addon") refuse("package path must use the .qvx-addon suffix");
    std::error_code ec;
    const fs::path canonical = fs::canonical(fs::path(std::string(path)), ec);
    if (ec) throw AppError::io_errno(ec.value());
    struct stat st {};
    if (::stat(canonical.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) refuse("package path must name a regular file");
    // Checked before reading, so an oversized file is not loaded; exactly 64 MiB passes.
    if (static_cast<std::uint64_t>(st.st_size) > kPackageArchiveLimit) refuse("package exceeds the 64 MiB archive limit");
    // The limit holds for what is read, too, should the file grow in between.
    auto bytes = files::read_regular_file(canonical, kPackageArchiveLimit);
    if (!bytes) {
        if (bytes.error() == files::kNotRegularFile) refuse("package path must name a regular file");
        throw AppError::io_errno(bytes.error());
    }
    if (bytes->size() > kPackageArchiveLimit) refuse("package exceeds the 64 MiB archive limit");
    auto entries = read_canonical_zip(*bytes);
    return check_package_contents(host, std::move(entries), std::move(*bytes), allow_unsigned);
}

ValidatedPackage check_package_contents(PackageHost& host, std::vector<PackageEntry> entries, std::string archive,
                                        bool allow_unsigned) {
    // The map points into `entries`, so the vector must stay unmoved and unchanged until the last
    // lookup; it is handed to the result only at the end.
    std::map<std::string_view, const PackageEntry*> by_path;
    for (const auto& entry : entries) by_path.emplace(entry.path, &entry);

    const auto manifest_entry = by_path.find(kManifestPath);
    if (manifest_entry == by_path.end()) refuse("package is missing addon.toml");
    const std::string& manifest_text = manifest_entry->second->data;
    if (manifest_text.size() > kManifestFileLimit) refuse("addon.toml exceeds the 1 MiB limit");
    if (!utf8::is_valid(manifest_text)) refuse("addon.toml must be UTF-8");
    AddonManifest manifest = read_manifest_toml(manifest_text);
    if (auto e = validate_addon_manifest(manifest))
        throw AppError::invalid(fmt::format("add-on manifest validation failed: {}: {}", e->code, e->message));
    check_declared_files(manifest.files, entries);
    // at() throws std::out_of_range for a path the archive lacks, so this relies on the entry
    // component being among the files matched just above.
    const std::string& component = by_path.at(manifest.entry_component)->data;
    // The length 8 has to be given: the text starts with a zero byte, so without it the view would
    // be empty and every file would pass starts_with.
    static constexpr std::string_view kComponentHeader{"\x00\x61\x73\x6D\x0D\x00\x01\x00", 8};
    if (!std::string_view(component).starts_with(kComponentHeader))
        refuse("entryComponent must be a WebAssembly Component Model binary");

    ValidatedPackage out;
    out.package_digest = compute_package_digest(archive);
    out.content_digest = compute_content_digest(entries);
    // A bundle that is present must verify. Neither allow_unsigned nor developer mode lets a
    // package with a rejected signature through as unsigned.
    if (const auto bundle_entry = by_path.find(kBundlePath); bundle_entry != by_path.end()) {
        const std::string& bundle_text = bundle_entry->second->data;
        if (bundle_text.size() > kSignatureBundleLimit) refuse("signature bundle exceeds the 64 KiB limit");
        SignatureBundle bundle;
        try {
            bundle = parse_signature_bundle(bundle_text);
        } catch (const records::ReadError& e) {
            throw AppError::json(e.what());
        }
        check_signature_bundle_fields(bundle);
        const auto verified = host.package_verifier->verify(
            PackageSignatureRequest{out.content_digest, out.package_digest, manifest, bundle});
        if (!verified) throw AppError::invalid(fmt::format("package signature rejected: {}", verified.error()));
        // The key ID in the bundle is only a claim until the verifier names the same key, and the
        // verifier's answer is what gets recorded.
        if (*verified != bundle.key_id) refuse("signature verifier returned a different signer key ID");
        // Runs for signed packages only. Its result is not looked at, so it can stop the package
        // only by throwing.
        host.publication_scanner->publication_scan(entries);
        out.trust = PackageTrust::Signed;
        out.signer_key_id = *verified;
    } else if (allow_unsigned || host.developer_mode.expiry) {
        out.trust = PackageTrust::DeveloperUnsigned;
    } else {
        refuse("unsigned packages require visible, time-bounded developer mode");
    }
    out.manifest = std::move(manifest);
    out.file_count = entries.size();
    // Count and size are taken while `entries` still holds the data; the move below empties it.
    for (const auto& entry : entries) out.expanded_bytes += entry.data.size();
    out.entries = std::move(entries);
    out.archive = std::move(archive);
    return out;
}

void check_declared_files(std::span<const PackageFile> declared, std::span<const PackageEntry> entries) {
    std::map<std::string_view, std::string_view> digests;
    for (const auto& file : declared) digests.emplace(file.path, file.sha256);
    std::map<std::string_view, bool> present;
    for (const auto& entry : entries) {
        present.emplace(entry.path, true);
        // The metadata files count as present but are not looked up. A manifest that declares
        // addon.toml therefore gets as far as the metadata refusal below, while one that declares
        // signature.bundle.json in an unsigned package is told that the file is missing.
        if (entry.path == kManifestPath || entry.path == kBundlePath) continue;
        const auto it = digests.find(entry.path);
        if (it == digests.end()) throw AppError::invalid(fmt::format("package contains undeclared file {}", entry.path));
        // Compared as text against lower-case hex, so a declared digest in upper case does not
        // match.
        if (digest::sha256_hex(entry.data) != it->second)
            throw AppError::invalid(fmt::format("manifest checksum mismatch for {}", entry.path));
    }
    // The declared paths in ascending byte order, the order of the map.
    for (const auto& [path, sha] : digests) {
        if (!present.contains(path)) throw AppError::invalid(fmt::format("manifest-declared file {} is missing", path));
        if (path == kManifestPath || path == kBundlePath)
            throw AppError::invalid(fmt::format("{} is package metadata and must not appear in manifest files", path));
    }
}

void check_signature_bundle_fields(const SignatureBundle& bundle) {
    // Only lengths and characters are judged here; whether the signature holds is the verifier's
    // work. The cast matters where char is signed: a byte such as 0xC3 would be negative there and
    // pass as ASCII.
    const bool ok =
        within(bundle.algorithm, 1, 64,
               [](char c) { return lower_or_digit(c) || c == '.' || c == '_' || c == '-'; }) &&
        within(bundle.key_id, 1, 128, [](char c) { return letter_or_digit(c) || c == '.' || c == '_' || c == '-'; }) &&
        within(bundle.signature, 1, 16384, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ok) refuse("signature bundle fields are invalid or unbounded");
}

std::string compute_package_digest(std::string_view archive) { return digest::sha256_hex(archive); }

std::string compute_content_digest(std::span<const PackageEntry> entries) {
    std::string stream;
    for (const auto& entry : entries) {
        // The signature cannot cover itself, so adding or replacing the bundle leaves this digest
        // as it was. Lengths in front keep the boundaries between entries unambiguous: "a.txt"
        // adds 4 + 5 + 8 + 32 = 49 bytes whatever its data's size.
        if (entry.path == kBundlePath) continue;
        append_be(stream, entry.path.size(), 4);
        stream += entry.path;
        append_be(stream, entry.data.size(), 8);
        stream += digest::sha256(entry.data);
    }
    return digest::sha256_hex(stream);
}

PackageValidationReport validation_report(const ValidatedPackage& package) {
    // The values must stand in the order of the report's fields. Entries and archive bytes are
    // left out.
    return {package.manifest,  package.package_digest, package.content_digest, package.trust,
            package.signer_key_id, package.file_count, package.expanded_bytes};
}

}  // namespace qm::addons
