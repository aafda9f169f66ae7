#pragma once
// Which of eight languages a repository uses, the project files that show it, and the checking
// and formatting tool the IDE would use for each, with its version and command line. Read only:
// tools on the search path are asked for their versions in the program's own folder; tools inside
// the repository only in a trusted one.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/ide/tool_runner.hpp"

namespace qm::ide {

struct IdeLanguageToolStatus {
    std::string language;
    bool detected = false;  // files of the language, or a project marker
    std::uint32_t file_count = 0;
    std::vector<std::string> project_markers;
    std::optional<IdeToolStatus> diagnostics;
    std::optional<IdeToolStatus> formatter;
    std::vector<std::string> notes;
};

constexpr auto record_fields(const IdeLanguageToolStatus*) {
    using namespace records;
    using R = IdeLanguageToolStatus;
    return record<R>("IdeLanguageToolStatus", req("language", &R::language), req("detected", &R::detected),
                     req("file_count", &R::file_count), req("project_markers", &R::project_markers),
                     opt("diagnostics", &R::diagnostics), opt("formatter", &R::formatter), req("notes", &R::notes));
}

struct IdeLanguageToolReport {
    std::string repo_path;
    bool trusted = false;
    std::vector<IdeLanguageToolStatus> languages;  // always the eight, in a fixed order
};

constexpr auto record_fields(const IdeLanguageToolReport*) {
    using namespace records;
    using R = IdeLanguageToolReport;
    return record<R>("IdeLanguageToolReport", req("repo_path", &R::repo_path), req("trusted", &R::trusted),
                     req("languages", &R::languages));
}

// The report for a canonical root. Throws load_ide_trust_record's errors.
IdeLanguageToolReport collect_language_tool_status(const std::filesystem::path& root);

}  // namespace qm::ide
