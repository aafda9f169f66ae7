#include "features/security/scans/licence.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <filesystem>

#include <fcntl.h>

#include <nlohmann/json.hpp>
#include <toml++/toml.h>

#include "core/platform/files.hpp"
#include "core/platform/judged_read.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/walk.hpp"

namespace qm::security {
namespace fs = std::filesystem;

namespace {

// A licence text is classified by its first 4000 characters; 64 KiB holds them in any encoding
// form, and a file larger than that is never read whole.
constexpr std::size_t kReadLimit = 64 * 1024;
constexpr std::size_t kClassifiedChars = 4000;

struct Marker {
    std::array<std::string_view, 2> any;  // one of these (empty: unused)
    std::string_view also;                // and this one too (empty: no further condition)
    std::string_view spdx;
    std::string_view confidence;
};

constexpr std::array<Marker, 9> kMarkers = {{
    {{"MIT LICENSE", "PERMISSION IS HEREBY GRANTED, FREE OF CHARGE"}, "", "MIT", "high"},
    {{"APACHE LICENSE", ""}, "VERSION 2.0", "Apache-2.0", "high"},
    {{"GNU GENERAL PUBLIC LICENSE", ""}, "VERSION 3", "GPL-3.0", "high"},
    {{"GNU GENERAL PUBLIC LICENSE", ""}, "VERSION 2", "GPL-2.0", "high"},
    {{"BSD", ""}, "REDISTRIBUTION", "BSD-3-Clause", "medium"},
    {{"MOZILLA PUBLIC LICENSE", ""}, "", "MPL-2.0", "high"},
    {{"THE UNLICENSE", "UNLICENSED"}, "", "Unlicense", "high"},
    {{"ISC LICENSE", ""}, "", "ISC", "high"},
    {{"PROPRIETARY", "ALL RIGHTS RESERVED"}, "", "Proprietary", "medium"},
}};

// At most kReadLimit bytes of the walked file, read through the folder the walk holds (never by
// the joined name), as UTF-8 text; a character cut by the limit is dropped.
std::optional<std::string> read_head(const walk::Entry& entry) {
    const files::UniqueFd fd(walk::open_for_reading(entry));
    if (!fd.valid()) return std::nullopt;
    std::optional<std::string> head;
    {
        std::string buf(kReadLimit, '\0');
        std::size_t got = 0;
        while (got < buf.size()) {
            const ssize_t n = ::read(fd.get(), buf.data() + got, buf.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return std::nullopt;
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        buf.resize(got);
        head = std::move(buf);
    }
    std::string& buf = *head;
    const std::size_t got = buf.size();
    if (got == kReadLimit) {
        // Drop a multi-byte character the limit cut in two.
        std::size_t at = got;
        for (int back = 0; back < 3 && at > 0 && (static_cast<unsigned char>(buf[at - 1]) & 0xC0) == 0x80; ++back) --at;
        if (at > 0 && static_cast<unsigned char>(buf[at - 1]) >= 0xC0) {
            std::size_t lead = at - 1;
            if (utf8::sequence_length(reinterpret_cast<const unsigned char*>(buf.data()) + lead, got - lead) == 0) buf.resize(lead);
        }
    }
    if (!utf8::is_valid(buf)) return std::nullopt;
    return std::move(buf);
}

bool licence_file_name(const fs::path& p) {
    const std::string name = utf8::to_lower(utf8::lossy(p.filename().string()));
    return name.starts_with("license") || name.starts_with("copying") || name == "unlicense";
}

// The manifest `name` at the top of `repo`, read where the gate's walk from the repository judged
// it, never by the joined name: a link standing for it is followed only while it stays in the
// repository, and a FIFO is never waited on. Nothing when it cannot be read so as text.
std::optional<std::string> read_small(const std::string& repo, std::string_view name) {
    auto t = confine::read_judged_beneath(repo, name, UINT64_MAX, {.trim = false, .backslash_separates = false});
    if (!t || !utf8::is_valid(*t)) return std::nullopt;
    return std::move(*t);
}

}  // namespace

std::pair<std::string, std::string> classify_license_text(std::string_view text) {
    std::size_t bytes = 0;
    for (std::size_t chars = 0; chars < kClassifiedChars && bytes < text.size(); ++chars) {
        std::size_t n = utf8::sequence_length(reinterpret_cast<const unsigned char*>(text.data()) + bytes, text.size() - bytes);
        bytes += n == 0 ? 1 : n;
    }
    const std::string upper = utf8::to_upper(text.substr(0, std::min(bytes, text.size())));
    auto has = [&](std::string_view phrase) { return !phrase.empty() && upper.find(phrase) != std::string::npos; };
    for (const Marker& m : kMarkers) {
        if (!(has(m.any[0]) || has(m.any[1]))) continue;
        if (!m.also.empty() && !has(m.also)) continue;
        return {std::string(m.spdx), std::string(m.confidence)};
    }
    return {"Unknown", "low"};
}

LicenseReport audit_licenses(const std::string& repo) {
    LicenseReport report;
    walk::FileWalk options;
    options.max_depth = 3;
    walk::walk_regular_files(repo, options, [&](const walk::Entry& entry) {
        const fs::path file(entry.path);
        if (!licence_file_name(file)) return walk::FileStep::go_on;
        auto text = read_head(entry);
        if (!text) return walk::FileStep::go_on;
        auto [spdx, confidence] = classify_license_text(*text);
        report.entries.push_back({utf8::lossy(file.string()), std::nullopt, std::move(spdx), std::move(confidence)});
        return walk::FileStep::go_on;
    });

    const fs::path package_json = fs::path(repo) / "package.json";
    if (auto text = read_small(repo, "package.json")) {
        nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
        if (!doc.is_discarded() && doc.is_object()) {
            auto lic = doc.find("license");
            if (lic != doc.end() && lic->is_string()) {
                auto name = doc.find("name");
                report.entries.push_back({utf8::lossy(package_json.string()),
                                          name != doc.end() && name->is_string() ? std::optional(name->get<std::string>())
                                                                                 : std::nullopt,
                                          lic->get<std::string>(), "declared"});
            }
        }
    }
    const fs::path cargo_toml = fs::path(repo) / "Cargo.toml";
    if (auto text = read_small(repo, "Cargo.toml")) {
        try {
            toml::table doc = toml::parse(*text);
            if (const toml::table* pkg = doc["package"].as_table()) {
                if (auto lic = (*pkg)["license"].value<std::string>(); lic && (*pkg)["license"].is_string()) {
                    std::optional<std::string> name;
                    if ((*pkg)["name"].is_string()) name = (*pkg)["name"].value<std::string>();
                    report.entries.push_back({utf8::lossy(cargo_toml.string()), std::move(name), *lic, "declared"});
                }
            }
        } catch (const toml::parse_error&) {
        }
    }

    for (const auto& e : report.entries) ++report.counts[e.guessed_spdx];
    std::uint32_t best = 0;
    for (const auto& [spdx, n] : report.counts)
        if (n > best) {
            best = n;
            report.primary = spdx;
        }
    return report;
}

}  // namespace qm::security
