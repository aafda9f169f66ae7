/*
 * Picks the newest entries out of the add-on audit log, reading the file first and then working on
 * its text alone.
 */
#include "features/addons/audit_records.hpp"

#include <system_error>

#include "core/records/store.hpp"

namespace qm::addons {

std::vector<AddonAuditEntry> newest_addon_audit_entries(std::string_view text,
                                                        const std::optional<std::string>& addon_id, std::size_t limit) {
    if (limit == 0) return {};
    std::vector<AddonAuditEntry> all = records::read_json_lines_text<AddonAuditEntry>(text);
    if (addon_id) std::erase_if(all, [&](const AddonAuditEntry& e) { return e.addon_id != *addon_id; });
    // The filter has already run, so the limit counts matching entries only: with five left and a
    // limit of 2, the first three go and the last two stay in order.
    if (all.size() > limit) all.erase(all.begin(), all.end() - static_cast<std::ptrdiff_t>(limit));
    return all;
}

std::vector<AddonAuditEntry> read_addon_audit_log(const std::filesystem::path& path,
                                                  const std::optional<std::string>& addon_id, std::size_t limit) {
    std::error_code ec;
    if (limit == 0 || !std::filesystem::is_regular_file(path, ec)) return {};
    auto text = records::read_store_file(path);
    if (!text) return {};
    return newest_addon_audit_entries(*text, addon_id, limit);
}

}  // namespace qm::addons
