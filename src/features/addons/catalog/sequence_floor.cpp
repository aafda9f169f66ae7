/*
 * Keeps signed catalogs on disk as numbered records and answers which one is the newest for an
 * audience. Loading takes the floor lock, then scan_floor_history verifies the records in
 * ascending sequence and hands them to a callback that lets later floors replace earlier ones.
 * When the current trust root has no records, start_current_history either demands a rotation
 * authorisation or imports snapshot.json through persist_catalog_floor. A write goes to a
 * temporary file, is renamed into place and is followed by compaction. persist_catalog_floor and
 * read_floor_history take no lock themselves, so the caller must already hold the one from
 * take_floor_lock.
 */
#include "features/addons/catalog/sequence_floor.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error/app_error.hpp"
#include "core/platform/base64.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/files.hpp"
#include "core/platform/log.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/uuid.hpp"
#include "core/records/read_error.hpp"
#include "features/addons/catalog/trust_root_change.hpp"
#include "features/addons/host_files.hpp"

namespace qm::addons {
namespace fs = std::filesystem;
using addons::CatalogSequenceFloorRecord;

namespace {

spdlog::logger& lg() { return log::logger("quillmoor_lib::extensions"); }

[[noreturn]] void refuse(std::string_view text) { throw AppError::invalid(std::string(text)); }

std::vector<fs::directory_entry> list_folder(const fs::path& dir) {
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    // A missing folder sets ec here and is reported as an Io error, not as an empty list.
    fs::directory_iterator it(dir, ec), end;
    if (ec) throw AppError::io_errno(ec.value());
    for (; it != end; it.increment(ec)) {
        if (ec) throw AppError::io_errno(ec.value());
        entries.push_back(*it);
    }
    // A failed increment turns the iterator into the end iterator, which ends the loop, so the
    // error has to be looked at once more here or a partial listing would pass for a full one.
    if (ec) throw AppError::io_errno(ec.value());
    return entries;
}

// The text after the last ".", when that dot is not the name's first character.
std::string_view extension_of(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

std::string read_whole(const fs::path& path) {
    auto text = files::read_file(path);
    if (!text) throw AppError::io_errno(text.error());
    return std::move(*text);
}

CatalogSequenceFloorRecord parse_record(const std::string& text) {
    try {
        return addons::parse_floor_record(text);
    } catch (const records::ReadError& e) {
        // Callers handle AppError alone; peek_audience relies on this translation to swallow an
        // unreadable record.
        throw AppError::json(e.what());
    }
}

// The audience a record's embedded catalog names, read without verifying it: what the write
// keeps of a long history is decided by it, and a record that does not verify fails every read
// anyway.
std::string peek_audience(const fs::path& file) {
    try {
        auto record = parse_record(read_whole(file));
        auto document = base64::decode(record.signed_catalog);
        if (!document) return {};
        // With exceptions turned off, malformed JSON gives a discarded value, which fails the
        // is_object() test below and ends in the empty audience.
        auto json = nlohmann::json::parse(*document, nullptr, false);
        if (json.is_object() && json.contains("data") && json["data"].is_object()) {
            // The json object is not const, so a missing key yields null here instead of an error,
            // and null fails the string test.
            const auto& audience = json["data"]["audience"];
            if (audience.is_string()) return audience.get<std::string>();
        }
    } catch (const AppError&) {
    }
    return {};
}

// After a write: the newest kFloorHistoryKept records stay, and the newest record of each
// audience, so that neither floor ever goes down; older records go. Failures are logged only:
// the new record is in place either way.
void compact_history(const fs::path& dir) {
    std::map<std::string, fs::path> records;  // by file name, that is by sequence
    try {
        for (const auto& entry : list_folder(dir)) {
            const std::string name = entry.path().filename().string();
            // Temporary files end in ".json" as well, so the prefix has to be tested apart from
            // the extension.
            if (!name.starts_with(".next-") && extension_of(name) == "json" && is_regular(entry.path(), true))
                records.emplace(name, entry.path());
        }
    } catch (const AppError& e) {
        lg().warn("could not compact the catalog sequence floor: {}", e.text());
        return;
    }
    // With 1001 records, sequence 1 of audience A and 2 to 1001 of audience B, the newest thousand
    // are 2 to 1001. Sequence 1 is outside them but is the first record of A met on the way down,
    // so it is kept too and nothing is removed. A history can therefore stay above
    // kFloorHistoryKept by the number of such audiences.
    if (records.size() <= kFloorHistoryKept) return;
    std::set<std::string> keep;
    std::set<std::string> audiences_seen;
    std::size_t newest = 0;
    for (auto it = records.rbegin(); it != records.rend(); ++it, ++newest) {
        if (newest < kFloorHistoryKept) keep.insert(it->first);
        // Records already kept by count are peeked at as well: their audiences must be marked as
        // seen, or an older record of the same audience would be kept as if it were the newest.
        const std::string audience = peek_audience(it->second);
        if (!audience.empty() && audiences_seen.insert(audience).second) keep.insert(it->first);
    }
    bool removed = false;
    for (const auto& [name, path] : records) {
        if (keep.contains(name)) continue;
        // A record that cannot be removed is skipped and the rest are still tried; the next write
        // that compacts meets it again.
        if (::unlink(path.c_str()) != 0) {
            lg().warn("could not remove the old catalog floor record {}: {}", name, os_error_text(errno));
            continue;
        }
        removed = true;
    }
    // The removals are flushed with one directory sync after the loop, and not at all when nothing
    // was removed.
    if (removed) {
        if (auto synced = files::sync_directory(dir); !synced)
            lg().warn("could not flush the catalog sequence floor: {}", os_error_text(synced.error()));
    }
}

}  // namespace

CatalogTrustContext CatalogTrustContext::make(fs::path catalog_dir, CatalogSignerSet signers,
                                              std::optional<std::string> rotation_authorization,
                                              std::shared_ptr<const SignedCatalogService> service,
                                              std::shared_ptr<const HostClock> clock) {
    CatalogTrustContext context;
    context.catalog_dir = std::move(catalog_dir);
    context.rotation_authorization = std::move(rotation_authorization);
    // The identity must be computed before the next line moves the signers away; from an emptied
    // set it would name a different trust root.
    context.trust_identity = catalog_trust_identity(signers);
    context.signers = std::move(signers);
    context.service = std::move(service);
    context.clock = std::move(clock);
    return context;
}

files::FileLock take_floor_lock(const CatalogTrustContext& context) {
    // The lock file lives inside this folder, so the folder has to exist before the lock can be
    // taken.
    make_folders(context.catalog_dir);
    auto lock = files::FileLock::acquire(context.catalog_dir / "sequence-floor.lock");
    if (!lock) throw AppError::io_errno(lock.error());
    return std::move(*lock);
}

fs::path floor_history_dir(const fs::path& catalog_dir, std::string_view trust_identity) {
    return catalog_dir / "sequence-floors" / catalog_identity_digest() / std::string(trust_identity);
}

VerifiedFloor verify_floor_record(const CatalogTrustContext& context, const CatalogSignerSet& signers,
                                  std::string_view trust_identity, const CatalogSequenceFloorRecord& record) {
    // The checks run from cheap to costly: schema, scope, payload digest, and the catalog
    // verification last.
    if (record.schema != addons::kCatalogFloorSchema || record.schema_version != addons::kCatalogFloorSchemaVersion)
        refuse("catalog sequence-floor schema is unsupported");
    // The identity is compared both with the record and with the one recomputed from the signers,
    // so a caller cannot pair one root's name with another root's keys. The stored signer list
    // must also equal the set exactly, key ids included.
    if (record.catalog_identity != catalog_identity_digest() || record.trust_identity != trust_identity ||
        trust_identity != catalog_trust_identity(signers) || record.trusted_signers != collect_trusted_signers(signers))
        refuse("catalog sequence-floor identity does not match its trust scope");
    auto document = base64::decode(record.signed_catalog);
    if (!document) refuse("catalog sequence-floor payload is not valid base64");
    // The digest covers the decoded document bytes, not their Base64 text.
    if (digest::sha256_hex(*document) != record.catalog_sha256) refuse("catalog sequence-floor payload digest does not match");
    VerifiedCatalog catalog =
        context.service->verify_signed_catalog(signers, *document, std::nullopt, context.clock->now());
    // The sequence beside the embedded catalog is a plain field of the record, so it counts only
    // when it equals the one inside the verified catalog.
    if (catalog.sequence != record.sequence) refuse("catalog sequence-floor value does not match the signed catalog");
    return {std::move(catalog), record.catalog_sha256, record.sequence};
}

namespace {

// Reads and verifies a trust root's whole history in sequence order, handing over each floor;
// false when the root has no history folder.
bool scan_floor_history(const CatalogTrustContext& context, const CatalogSignerSet& signers, std::string_view trust_identity,
                        const std::function<void(VerifiedFloor&&)>& on_floor) {
    const fs::path dir = floor_history_dir(context.catalog_dir, trust_identity);
    const auto kind = entry_kind(dir, true);
    if (!kind) return false;
    if (*kind != fs::file_type::directory) refuse("catalog sequence-floor identity path is not a directory");

    std::vector<fs::path> record_files;
    for (const auto& entry : list_folder(dir)) {
        const std::string name = entry.path().filename().string();
        if (!utf8::is_valid(name)) refuse("catalog sequence-floor filename is not valid Unicode");
        // Leftovers of an interrupted write never became records. Removing them relies on the
        // floor lock, since a writer at work would lose its file before the rename.
        if (name.starts_with(".next-")) {
            if (!is_regular(entry.path(), true)) refuse("catalog sequence-floor temporary path is not a regular file");
            remove_file(entry.path());
            continue;
        }
        // A single stray entry fails the whole read, so nothing else may be stored in this folder.
        if (!is_regular(entry.path(), true) || extension_of(name) != "json")
            refuse("catalog sequence-floor directory contains an unexpected entry");
        record_files.push_back(entry.path());
    }
    // The count is checked before the first record is opened, so an oversized folder costs no
    // verification. Exactly 10000 records still pass.
    if (record_files.size() > kFloorHistoryLimit) refuse("catalog sequence-floor history exceeds its safety limit");
    // Directory order is unspecified, while the check for increasing sequences and the callbacks'
    // last-one-wins logic both need ascending order. The zero-padded names make path order equal
    // to numeric order.
    std::ranges::sort(record_files);

    std::optional<std::uint64_t> previous;
    for (const auto& file : record_files) {
        const auto record = parse_record(read_whole(file));
        // A record copied or renamed to another number is refused here, which keeps the order by
        // name and the order by sequence the same.
        if (file.filename().string() != addons::floor_file_name(record.sequence))
            refuse("catalog sequence-floor filename does not match its signed sequence");
        VerifiedFloor floor = verify_floor_record(context, signers, trust_identity, record);
        if (previous && floor.sequence <= *previous) refuse("catalog sequence-floor history is not strictly increasing");
        previous = floor.sequence;
        // Floors are handed over as they are verified, so a later bad record throws after earlier
        // ones were delivered. The callers collect into local variables, which the exception
        // discards.
        on_floor(std::move(floor));
    }
    return true;
}

// With no history at all for the current trust root: a change of trust root must be authorised
// (and nothing is loaded), else a snapshot is migrated.
std::optional<VerifiedCatalog> start_current_history(const CatalogTrustContext& context) {
    const auto others = list_other_trust_roots(context);
    if (!others.empty()) {
        // This throws unless the change is authorised. When it is, the new root starts empty and
        // snapshot.json is left untouched.
        authorize_trust_root_rotation(context, others);
        return std::nullopt;
    }
    return migrate_catalog_snapshot(context);
}

}  // namespace

std::optional<VerifiedFloor> read_floor_history(const CatalogTrustContext& context, const CatalogSignerSet& signers,
                                                std::string_view trust_identity,
                                                const std::optional<std::string>& audience) {
    std::optional<VerifiedFloor> result;
    scan_floor_history(context, signers, trust_identity, [&](VerifiedFloor&& floor) {
        // Each match overwrites the one before, so the newest remains. With sequence 5 for
        // audience A and 6 for B, asking for A gives 5 and asking for none gives 6. Records of
        // other audiences are still verified and can still fail the read.
        if (!audience || *audience == floor.catalog.audience) result = std::move(floor);
    });
    return result;
}

std::optional<VerifiedFloor> latest_floor_for_current_root(const CatalogTrustContext& context,
                                                           const std::optional<std::string>& audience) {
    return read_floor_history(context, context.signers, context.trust_identity, audience);
}

void persist_catalog_floor(const CatalogTrustContext& context, std::string_view document, std::uint64_t sequence,
                           std::string_view catalog_sha256) {
    const fs::path dir = floor_history_dir(context.catalog_dir, context.trust_identity);
    make_folders(dir);
    const fs::path file = dir / addons::floor_file_name(sequence);
    if (exists_at(file, true)) {
        const auto existing = parse_record(read_whole(file));
        // The stored record is verified before its digest is compared, so a damaged one raises an
        // error instead of counting as already written.
        verify_floor_record(context, context.signers, context.trust_identity, existing);
        if (existing.catalog_sha256 == catalog_sha256) return;
        throw AppError::invalid(
            fmt::format("signed catalog sequence {} conflicts with an existing floor record", sequence));
    }
    auto record = addons::new_floor_record(document, sequence, catalog_identity_digest(), context.trust_identity,
                                               collect_trusted_signers(context.signers));
    std::string text;
    try {
        text = addons::write_floor_record(record);
    } catch (const std::exception& e) {
        throw AppError::json(e.what());
    }
    // The temporary file sits in the target folder so that the rename stays within one file
    // system, and its prefix is what the scan and the compaction recognise it by.
    const fs::path temporary = dir / (".next-" + uuid::new_v4() + ".json");
    write_host_file(temporary, text, true);
    try {
        // The record gets its final name only once its text is written, so a reader never finds a
        // half-written file under a sequence number.
        commit_rename_strictly(temporary, file);
    } catch (const AppError&) {
        ::unlink(temporary.c_str());
        throw;
    }
    // Compaction follows the rename so that the new record is counted among the newest.
    compact_history(dir);
}

std::optional<VerifiedCatalog> migrate_catalog_snapshot(const CatalogTrustContext& context) {
    const fs::path snapshot = context.catalog_dir / "snapshot.json";
    if (!is_regular(snapshot, true)) return std::nullopt;
    const std::string document = read_whole(snapshot);
    VerifiedCatalog catalog =
        context.service->verify_signed_catalog(context.signers, document, std::nullopt, context.clock->now());
    // The snapshot is removed only after the record is in place. If persisting throws, it stays
    // for the next load to try again; if the process stops in between, the next load finds the
    // history and does not come back to the snapshot.
    persist_catalog_floor(context, document, catalog.sequence, digest::sha256_hex(document));
    ::unlink(snapshot.c_str());
    return catalog;
}

std::optional<VerifiedCatalog> load_catalog_floor(const CatalogTrustContext& context,
                                                  const std::optional<std::string>& audience) {
    // The lock is held until return, so it also covers the record a migration writes and the
    // rotation check.
    auto lock = take_floor_lock(context);
    if (auto floor = latest_floor_for_current_root(context, audience)) return std::move(floor->catalog);
    if (audience) {
        // An audience without a floor is not the same as an empty history: if other audiences have
        // records, neither rotation nor migration may start.
        if (latest_floor_for_current_root(context, std::nullopt)) return std::nullopt;
    }
    auto started = start_current_history(context);
    // A migrated snapshot of another audience has been persisted by now, but it is not returned to
    // this caller.
    if (started && (!audience || *audience == started->audience)) return started;
    return std::nullopt;
}

std::map<std::string, VerifiedCatalog> load_catalog_floors(const CatalogTrustContext& context) {
    auto lock = take_floor_lock(context);
    std::map<std::string, VerifiedCatalog> newest;
    bool any = false;
    scan_floor_history(context, context.signers, context.trust_identity, [&](VerifiedFloor&& floor) {
        any = true;
        // The key is copied out first because the next statement moves the catalog it belongs to.
        const std::string audience = floor.catalog.audience;
        newest.insert_or_assign(audience, std::move(floor.catalog));
    });
    if (!any)
        if (auto started = start_current_history(context)) newest.emplace(started->audience, std::move(*started));
    return newest;
}

}  // namespace qm::addons
