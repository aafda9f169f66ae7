#include "features/sync/manifest_records.hpp"

#include "core/config/paths.hpp"
#include "core/records/record.hpp"
#include "core/records/store.hpp"

namespace qm::sync {
namespace fs = std::filesystem;

ManifestEntry parse_manifest_entry(std::string_view line) { return records::from_json<ManifestEntry>(line); }

fs::path manifest_path() { return state::sync_state_dir() / "manifest.jsonl"; }

void append_manifest_entry(const ManifestEntry& entry) { records::append_json_line(manifest_path(), entry); }

std::vector<ManifestEntry> newest_manifest_entries(std::string_view text, std::size_t limit) {
    // Lines are walked from the end, so a long manifest is never read whole into records and the
    // entries the callers want (the latest runs) are the ones kept.
    std::vector<ManifestEntry> newest;
    while (!text.empty() && newest.size() < limit) {
        std::size_t nl = text.rfind('\n');
        std::string_view line = nl == std::string_view::npos ? text : text.substr(nl + 1);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(0, nl);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty()) continue;
        try {
            newest.push_back(parse_manifest_entry(line));
        } catch (const records::ReadError&) {
        }
    }
    return {newest.rbegin(), newest.rend()};
}

std::vector<ManifestEntry> read_manifest_entries(std::size_t limit) {
    auto text = records::read_store_file(manifest_path());
    if (!text) return {};
    return newest_manifest_entries(*text, limit);
}

}  // namespace qm::sync
