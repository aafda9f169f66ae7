/*
 * Builds a report per language from three sources: files counted by the workspace walk, marker
 * files found at the root, and tools looked up for checking and formatting. The trust record is
 * read first, because it decides whether tools found inside the repository may be started for
 * their version. Survey carries that decision and the root into the lookups, which try tools in
 * order of preference and may end with nothing.
 */
#include "features/ide/language_tools.hpp"

#include <sys/stat.h>

#include <array>
#include <functional>
#include <string_view>

#include "features/ide/language.hpp"
#include "features/ide/path_gate.hpp"
#include "features/ide/trust.hpp"

namespace qm::ide {
namespace fs = std::filesystem;
namespace {

// Stands in the reported command lines where a file's path would go; nothing here replaces it.
constexpr std::string_view kFile = "<file>";

// Holds the root by reference, so it must not outlive that path. trusted is a copy, so the trust
// record has to be read before a Survey is made.
struct Survey {
    const fs::path& root;
    bool trusted;

    // A tool inside the repository, run for its version only in a trusted one.
    IdeToolStatus local(const std::string& name, const std::string& path, std::vector<std::string> command,
                        const char* source) const {
        // Stays empty in an untrusted repository: the tool is still reported with its command
        // line, but is not started.
        std::optional<std::string> version;
        if (trusted) version = probe_output_version(root, {path, "--version"}, root);
        return {name, true, std::move(version), std::move(command), source, true};
    }

    // A tool on the search path with the command line the IDE would run.
    std::optional<IdeToolStatus> on_path(const std::string& name, std::vector<std::string> command) const {
        // The probe gets the bare name, and the command line is filled in only when a status came
        // back. An empty result is handed on as it is, which lets formatter try its next tool.
        auto status = probe_tool_version(name, root);
        if (status) status->command = std::move(command);
        return status;
    }

    std::optional<IdeToolStatus> prettier() const {
        // The repository's own copy wins over one on the search path even without trust, so an
        // untrusted repository that has one shows no version for it.
        if (auto path = find_node_bin(root, "prettier"))
            return local("prettier", *path, {*path, "--write", std::string(kFile)}, "node_modules");
        return on_path("prettier", {"prettier", "--write", std::string(kFile)});
    }

    std::optional<IdeToolStatus> diagnostics(std::string_view language) const {
        if (language == "typescript") return typescript_compiler_status(root, trusted);
        if (language == "javascript") return on_path("node", {"node", "--check", std::string(kFile)});
        if (language == "php") return on_path("php", {"php", "-l", std::string(kFile)});
        if (language == "rust") return on_path("cargo", {"cargo", "check", "--message-format=json"});
        if (language == "python") {
            auto launcher = detect_python_command(root);
            if (!launcher) return std::nullopt;
            // The launcher found is both the name probed and the first word of the command.
            return on_path(*launcher, {*launcher, "-c", "ast.parse(...)", std::string(kFile)});
        }
        return std::nullopt;
    }

    std::optional<IdeToolStatus> formatter(std::string_view language) const {
        if (language == "typescript" || language == "javascript") return prettier();
        if (language == "php") {
            if (auto pint = find_vendor_bin(root, "pint")) return local("pint", *pint, {*pint, std::string(kFile)}, "vendor/bin");
            if (auto fixer = on_path("php-cs-fixer", {"php-cs-fixer", "fix", std::string(kFile)})) return fixer;
            return on_path("phpcbf", {"phpcbf", std::string(kFile)});
        }
        if (language == "rust") return on_path("rustfmt", {"rustfmt", std::string(kFile)});
        if (language == "python") {
            if (auto ruff = on_path("ruff", {"ruff", "format", std::string(kFile)})) return ruff;
            if (auto black = on_path("black", {"black", std::string(kFile)})) return black;
            return on_path("autopep8", {"autopep8", std::string(kFile)});
        }
        // json, css and html have no branch here or in diagnostics, so they are reported with
        // neither tool.
        return std::nullopt;
    }
};

struct LanguageMarkers {
    std::string_view language;
    std::vector<std::string_view> markers;
};

}  // namespace

IdeLanguageToolReport collect_language_tool_status(const fs::path& root) {
    // Markers are looked for at the root only, and one may count for several languages: a lone
    // package.json there makes typescript, javascript, json, css and html detected, even those
    // with no file of their own.
    static const std::array<LanguageMarkers, 8> kLanguages = {{
        {"typescript", {"package.json", "tsconfig.json", "jsconfig.json", "vite.config.ts", "vite.config.js"}},
        {"javascript", {"package.json", "tsconfig.json", "jsconfig.json", "vite.config.ts", "vite.config.js"}},
        {"php", {"composer.json", "phpunit.xml", "phpunit.xml.dist"}},
        {"rust", {"Cargo.toml", "Cargo.lock"}},
        {"python", {"pyproject.toml", "requirements.txt", "requirements-dev.txt", "setup.cfg", "tox.ini", "pytest.ini"}},
        {"json", {"package.json", "tsconfig.json", "jsconfig.json"}},
        {"css", {"package.json", "tailwind.config.js", "postcss.config.js"}},
        {"html", {"package.json", "index.html"}},
    }};
    IdeLanguageToolReport report;
    report.repo_path = path_to_lossy_string(root);
    report.trusted = load_ide_trust_record(root).trusted;
    const std::vector<IdeCandidateFile> candidates = refactor_candidate_files(root);
    const Survey survey{root, report.trusted};
    for (const LanguageMarkers& entry : kLanguages) {
        IdeLanguageToolStatus status;
        status.language = std::string(entry.language);
        // The candidate list is capped over all languages together, so in a large repository a
        // count can fall short of the real number, down to 0 for a language whose files come late
        // in the walk.
        for (const IdeCandidateFile& file : candidates)
            if (file.language == entry.language) ++status.file_count;
        for (std::string_view marker : entry.markers) {
            struct stat st {};
            // The kind of entry is not checked, so a folder of that name counts too; a broken link
            // does not, since stat follows links.
            if (::stat((root / marker).c_str(), &st) == 0) status.project_markers.emplace_back(marker);
        }
        status.detected = status.file_count > 0 || !status.project_markers.empty();
        if (!report.trusted) status.notes.push_back("project command execution requires IDE trust");
        // Both lookups run whether or not the language was detected.
        status.diagnostics = survey.diagnostics(entry.language);
        status.formatter = survey.formatter(entry.language);
        report.languages.push_back(std::move(status));
    }
    return report;
}

}  // namespace qm::ide
