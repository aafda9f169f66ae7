#include "features/sync/resume_crumb_records.hpp"

#include <string>

#include "core/config/paths.hpp"
#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "core/records/store.hpp"

namespace qm::sync {
namespace fs = std::filesystem;

SyncResumeCrumb parse_resume_crumb(std::string_view text) { return records::from_json<SyncResumeCrumb>(text); }

fs::path sync_resume_crumb_path(std::string_view job_id) {
    fs::path dir = state::sync_state_dir() / "resume";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw AppError::io_errno(ec.value());
    std::string name(job_id);
    for (char& c : name) {
        switch (c) {
            case '/': case '\\': case '*': case ':': case '?': case '<': case '>': case '|': case '"': c = '_'; break;
            default: break;
        }
    }
    return dir / (name + ".json");
}

std::optional<SyncResumeCrumb> load_resume_crumb(std::string_view job_id) {
    fs::path path = sync_resume_crumb_path(job_id);
    try {
        auto text = records::read_store_file(path);
        if (!text) return std::nullopt;
        return parse_resume_crumb(*text);
    } catch (const AppError&) {
    } catch (const records::ReadError&) {
    }
    return std::nullopt;
}

}  // namespace qm::sync
