/*
 * Turns a dependency scanner's JSON report into one flat list of findings. import_sca_report has
 * parse_sca_report check and read the file, and parse_sca_text then chooses one of three readers
 * by the document's top-level keys. The readers are lenient: a missing or mistyped field gets a
 * placeholder or stays empty, and a section of the wrong type is skipped. Text that is not JSON,
 * or has no known shape, throws, and the audit entry is written only after parsing succeeded.
 */
#include "features/advanced/scan_import/sca_import.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include <nlohmann/json.hpp>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"
#include "features/security/audit.hpp"

namespace qm::advanced {
namespace {

using Json = nlohmann::json;
using security::ScaFinding;

// The string at `key` of `object` when it is one.
std::optional<std::string> text_at(const Json& object, const char* key) {
    // Testing the type here lets the readers pass array elements of any type without checking them
    // first.
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The pointer leads into `object` itself, so it holds only while the document lives unchanged;
// parse_sca_text keeps the document until its reader returns.
const Json* array_at(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it != object.end() && it->is_array() ? &*it : nullptr;
}

void read_sarif(const Json& doc, std::vector<ScaFinding>& out) {
    const Json* runs = array_at(doc, "runs");
    if (!runs) return;
    for (const Json& run : *runs) {
        if (!run.is_object()) continue;
        // Set anew for each run, so a run without a driver name falls back to "sarif" and does not
        // inherit the name of the run before.
        std::string source = "sarif";
        if (auto tool = run.find("tool"); tool != run.end() && tool->is_object())
            if (auto driver = tool->find("driver"); driver != tool->end())
                source = text_at(*driver, "name").value_or("sarif");
        const Json* results = array_at(run, "results");
        if (!results) continue;
        for (const Json& r : *results) {
            std::string title;
            if (r.is_object())
                if (auto m = r.find("message"); m != r.end()) title = text_at(*m, "text").value_or("");
            // Every element of "results" yields a finding, even one that is no object: it gets an
            // empty vuln_id, severity "warning" and an empty title.
            out.push_back({.source = source,
                           .package = "?",
                           .version = std::nullopt,
                           .vuln_id = text_at(r, "ruleId").value_or(""),
                           .severity = text_at(r, "level").value_or("warning"),
                           .title = std::move(title)});
        }
    }
}

void read_snyk(const Json& doc, std::vector<ScaFinding>& out) {
    const Json* vulns = array_at(doc, "vulnerabilities");
    if (!vulns) return;
    for (const Json& v : *vulns) {
        std::string package = "?";
        if (v.is_object()) {
            // A present "packageName" decides, whatever its type.
            package = v.contains("packageName") ? text_at(v, "packageName").value_or("?")
                                                : text_at(v, "package").value_or("?");
        }
        out.push_back({.source = "snyk",
                       .package = std::move(package),
                       .version = text_at(v, "version"),
                       .vuln_id = text_at(v, "id").value_or(""),
                       .severity = text_at(v, "severity").value_or("unknown"),
                       .title = text_at(v, "title").value_or("")});
    }
}

void read_mend(const Json& doc, std::vector<ScaFinding>& out) {
    const Json* libraries = array_at(doc, "libraries");
    if (!libraries) return;
    for (const Json& lib : *libraries) {
        if (!lib.is_object()) continue;
        // Name and version belong to the library and are repeated in each of its findings, so a
        // library with two vulnerabilities adds two entries with the same package.
        const std::string package = text_at(lib, "name").value_or("?");
        const std::optional<std::string> version = text_at(lib, "version");
        const Json* vulns = array_at(lib, "vulnerabilities");
        if (!vulns) continue;
        for (const Json& v : *vulns)
            out.push_back({.source = "mend",
                           .package = package,
                           .version = version,
                           .vuln_id = text_at(v, "name").value_or(""),
                           .severity = text_at(v, "severity").value_or("unknown"),
                           .title = text_at(v, "description").value_or("")});
    }
}

// Either sign is enough: a "$schema" that mentions "sarif", or a version such as "2.1.0" together
// with "runs". The version alone would not do, as other reports may carry one.
bool is_sarif(const Json& doc) {
    if (auto schema = text_at(doc, "$schema"); schema && schema->find("sarif") != std::string::npos) return true;
    auto version = text_at(doc, "version");
    return version && version->starts_with("2.") && doc.contains("runs");
}

}  // namespace

std::vector<ScaFinding> parse_sca_text(const std::string& text) {
    Json doc;
    try {
        doc = Json::parse(text);
    } catch (const Json::parse_error& e) {
        throw AppError::invalid(std::string("JSON parse: ") + e.what());
    }
    std::vector<ScaFinding> findings;
    if (doc.is_object() && !doc.empty()) {
        // SARIF is tested first, so a document with its schema goes to read_sarif even if it also
        // has a "vulnerabilities" key.
        if (is_sarif(doc)) {
            read_sarif(doc, findings);
            return findings;
        }
        // The key's presence alone decides, so an empty "vulnerabilities" array gives an empty
        // list and not the unknown-format error.
        if (doc.contains("vulnerabilities")) {
            read_snyk(doc, findings);
            return findings;
        }
        if (doc.contains("libraries")) {
            read_mend(doc, findings);
            return findings;
        }
    }
    throw AppError::invalid("unknown SCA report format (expected Snyk, Mend, or SARIF)");
}

std::vector<ScaFinding> parse_sca_report(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw AppError::invalid(fmt::format("report file '{}' not found", path));
    // Refused before the read, since opening a FIFO could wait for a writer without end.
    if (!S_ISREG(st.st_mode)) throw AppError::io_errno(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    // Tested before the read, so an oversized report is not loaded into memory; a file of exactly
    // the limit passes.
    if (static_cast<std::uint64_t>(st.st_size) > kScaReportLimit)
        throw AppError::invalid("report file is larger than 64 MiB");
    auto text = files::read_file(path);
    if (!text) throw AppError::io_errno(text.error());
    // Tested before parsing, so bad bytes are reported as an Io error and not as a JSON parse
    // error.
    if (!utf8::is_valid(*text)) throw AppError::io("report file is not UTF-8 text");
    return parse_sca_text(*text);
}

std::vector<ScaFinding> import_sca_report(const std::string& path) {
    auto findings = parse_sca_report(path);
    security::record_security_audit("security", std::nullopt, "sca-parse-report", "ok",
                                    nlohmann::ordered_json{{"file", path}, {"count", findings.size()}});
    return findings;
}

}  // namespace qm::advanced
