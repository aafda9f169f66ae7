/*
 * Builds add-on packages in memory as ZIP bytes, with a header writer that lets a test override
 * single fields. A package starts from a default manifest and matching files; packing copies the
 * manifest, fills in digests, renders it as TOML, sorts it in with the files and any bundle, and
 * hands the list to the ZIP writer. Nothing is cached along that path, so changes to a package
 * show up the next time its bytes are asked for. The source commit id is the exception: it comes
 * from running git once per object format and is kept in a process-wide map behind a mutex.
 */
#include "addon_packer.hpp"

#include <zlib.h>

#include <algorithm>
#include <mutex>

#include "core/platform/digest.hpp"
#include "core/platform/process.hpp"
#include "core/records/record.hpp"
#include "core/records/toml_writer.hpp"
#include "features/addons/package_records.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

// Low byte first, as ZIP headers require: 0x1234 is written as 34 12.
void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The inner call with Z_NULL yields zlib's starting value. Empty data gives 0.
std::uint32_t crc_of(const std::string& data) {
    return static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Returns git's output without trailing line ends, or an empty string if git could not be run or
// exited with an error.
std::string run_git(const std::filesystem::path& dir, std::vector<std::string> args) {
    std::vector<std::string> full = {"-C", dir.string()};
    full.insert(full.end(), args.begin(), args.end());
    process::Command cmd{.program = "git", .args = full};
    // The identity lets a commit succeed without user configuration; the last two settings keep
    // the machine's system and global git configuration from affecting the repository.
    cmd.env = {{"GIT_AUTHOR_NAME", "Test"},          {"GIT_AUTHOR_EMAIL", "test@example.invalid"},
               {"GIT_COMMITTER_NAME", "Test"},       {"GIT_COMMITTER_EMAIL", "test@example.invalid"},
               {"GIT_CONFIG_NOSYSTEM", "1"},         {"HOME", dir.string()}};
    auto run = process::run(cmd);
    if (!run || !run->success()) return {};
    std::string out = run->out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

}  // namespace

// Overrides change what a header claims, not the data that follows it, so a false size or CRC
// still sits beside the entry's real bytes.
std::string pack_zip(const ZipArchiveLayout& layout) {
    std::string out = layout.leading;
    std::vector<std::uint32_t> offsets;
    for (const auto& e : layout.entries) {
        // Taken from the output so far, so leading bytes count. After 5 leading bytes, an entry
        // "a" holding "xy" starts at 5 and takes 30 + 1 + 2 bytes, which puts the next one at 38.
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        const auto& l = e.local;
        const auto& c = e.central;
        const std::string name = l.name.value_or(e.path);
        put32(out, 0x04034b50);
        // A local field falls back to the central override and then to the canonical value.
        // Setting only the central field therefore changes both headers alike; to make them
        // disagree, set the local one. The name, its length and the extra length do not inherit
        // this way.
        put16(out, l.needed.value_or(c.needed.value_or(10)));
        put16(out, l.flags.value_or(c.flags.value_or(0)));
        put16(out, l.method.value_or(c.method.value_or(0)));
        put16(out, l.time.value_or(c.time.value_or(0)));
        // 33 is 1 January 1980 in DOS form: year offset 0, month 1 shifted left by 5, plus day 1.
        put16(out, l.date.value_or(c.date.value_or(33)));
        put32(out, l.crc.value_or(c.crc.value_or(crc_of(e.data))));
        put32(out, l.compressed_size.value_or(c.compressed_size.value_or(static_cast<std::uint32_t>(e.data.size()))));
        put32(out, l.uncompressed_size.value_or(c.uncompressed_size.value_or(static_cast<std::uint32_t>(e.data.size()))));
        // An overridden length changes this field alone; the whole name is still written below.
        put16(out, l.name_length.value_or(static_cast<std::uint16_t>(name.size())));
        const std::uint16_t extra = l.extra_length.value_or(0);
        put16(out, extra);
        out += name;
        // Extra bytes are really written, as zeros, so the data still begins where the header's
        // lengths say.
        out.append(extra, '\0');
        out += e.data;
    }
    out += layout.gap;
    // Measured after the gap, so the end record points at the first central header and not at the
    // gap.
    const auto central_offset = static_cast<std::uint32_t>(out.size());
    for (std::size_t i = 0; i < layout.entries.size(); ++i) {
        const auto& e = layout.entries[i];
        const auto& c = e.central;
        const std::string name = c.name.value_or(e.path);
        put32(out, 0x02014b50);
        put16(out, c.made_by.value_or(10));
        put16(out, c.needed.value_or(10));
        put16(out, c.flags.value_or(0));
        put16(out, c.method.value_or(0));
        put16(out, c.time.value_or(0));
        put16(out, c.date.value_or(33));
        put32(out, c.crc.value_or(crc_of(e.data)));
        put32(out, c.compressed_size.value_or(static_cast<std::uint32_t>(e.data.size())));
        put32(out, c.uncompressed_size.value_or(static_cast<std::uint32_t>(e.data.size())));
        put16(out, c.name_length.value_or(static_cast<std::uint16_t>(name.size())));
        const std::uint16_t extra = c.extra_length.value_or(0), comment = c.comment_length.value_or(0);
        put16(out, extra);
        put16(out, comment);
        put16(out, c.disk_start.value_or(0));
        put16(out, c.internal.value_or(0));
        put32(out, c.external.value_or(0));
        put32(out, c.local_offset.value_or(offsets[i]));
        out += name;
        // One run of zeros covers both the extra field and the entry comment, which follow the
        // name in that order.
        out.append(extra + comment, '\0');
    }
    // Must be computed before the end record is appended, or that record would be counted in the
    // directory's size.
    const auto central_size = static_cast<std::uint32_t>(out.size() - central_offset);
    const auto count = static_cast<std::uint16_t>(layout.entries.size());
    put32(out, 0x06054b50);
    put16(out, layout.disk.value_or(0));
    put16(out, layout.central_disk.value_or(0));
    put16(out, layout.entries_here.value_or(count));
    put16(out, layout.total.value_or(count));
    put32(out, layout.central_size.value_or(central_size));
    put32(out, layout.central_offset.value_or(central_offset));
    // Has no override and leaves out the trailing bytes, which therefore lie beyond the archive's
    // declared end.
    put16(out, static_cast<std::uint16_t>(layout.comment.size()));
    out += layout.comment;
    out += layout.trailing;
    return out;
}

std::string pack_entries(const std::vector<std::pair<std::string, std::string>>& entries) {
    ZipArchiveLayout layout;
    for (const auto& [path, data] : entries) layout.entries.push_back({path, data, {}, {}});
    return pack_zip(layout);
}

// The explicit length of 8 is needed because the literal starts with a NUL; without it the string
// would be empty. The last four bytes set a component apart from a core module, whose header
// carries version 1.
std::string component_bytes(std::string_view body) { return std::string("\0asm\x0d\x00\x01\x00", 8) + std::string(body); }

std::string core_module_bytes(std::string_view body) { return std::string("\0asm\x01\x00\x00\x00", 8) + std::string(body); }

// The lock is held while git runs, so concurrent callers share one repository per format. The
// commit time is part of the hash, so the id is stable within a process but not between runs;
// compare against this function, not a literal.
std::string git_commit_id(const std::string& object_format) {
    static std::mutex mutex;
    static std::map<std::string, std::string> made;
    std::lock_guard lock(mutex);
    if (auto it = made.find(object_format); it != made.end()) return it->second;
    TempDir dir("qm-addon-source");
    const auto repo = dir.path() / "repo";
    std::filesystem::create_directories(repo);
    run_git(repo, {"init", "-q", "--object-format=" + object_format});
    write_file(repo / "README", "add-on source\n");
    run_git(repo, {"add", "README"});
    run_git(repo, {"commit", "-q", "-m", "source"});
    std::string id = run_git(repo, {"rev-parse", "HEAD"});
    made.emplace(object_format, id);
    return id;
}

addons::AddonManifest test_manifest(const std::string& id, const std::string& version) {
    using namespace addons;
    AddonManifest m;
    m.schema_version = "1.0.0";
    m.id = id;
    m.name = "Test " + id;
    m.version = version;
    m.publisher_id = "com.example";
    m.description = "An add-on made by a test.";
    m.compatibility = {"1.0.0", "1.0.0"};
    m.entry_component = "component.wasm";
    m.platforms = {SupportedPlatform::Linux};
    CommandContribution command;
    command.id = id + ".run";
    command.title = "Run";
    command.description = "Runs the test add-on.";
    m.commands = {command};
    m.source = {"https://source.example.com/addons/" + id, ".", git_commit_id("sha1")};
    m.license = {"MIT", "LICENSE"};
    m.privacy_url = "https://www.example.com/privacy";
    m.support_url = "https://www.example.com/support";
    // Digests stay blank here because the contents are not known yet; packing fills them in.
    m.files = {{"LICENSE", ""}, {"component.wasm", ""}};
    return m;
}

// The component's body includes id and version, so two versions of one add-on have different
// digests.
TestPackage::TestPackage(const std::string& id, const std::string& version)
    : manifest(test_manifest(id, version)),
      files{{"LICENSE", "MIT licence of " + id + "\n"}, {"component.wasm", component_bytes(id + " " + version)}} {}

addons::AddonManifest TestPackage::packed_manifest() const {
    addons::AddonManifest m = manifest;
    // Works on the copy, leaving the stored manifest as the test set it. A listed file with no
    // contents keeps its current digest, and a file missing from the list is not added to it.
    if (fill_digests)
        for (auto& file : m.files)
            if (auto it = files.find(file.path); it != files.end()) file.sha256 = digest::sha256_hex(it->second);
    return m;
}

std::string TestPackage::manifest_toml() const {
    // Given text wins outright, so digest filling has no effect on it.
    if (manifest_text) return *manifest_text;
    return records::to_toml(packed_manifest());
}

std::vector<std::pair<std::string, std::string>> TestPackage::entries() const {
    std::vector<std::pair<std::string, std::string>> out(files.begin(), files.end());
    out.emplace_back("addon.toml", manifest_toml());
    if (bundle) out.emplace_back("signature.bundle.json", records::to_json(*bundle));
    // Byte order puts capitals first: LICENSE, addon.toml, component.wasm, signature.bundle.json.
    // Duplicate paths are kept, so an addon.toml placed in the files is packed beside the
    // generated one.
    std::ranges::sort(out);
    return out;
}

std::string TestPackage::bytes() const { return pack_entries(entries()); }

std::filesystem::path TestPackage::write(const std::filesystem::path& dir, const std::string& name) const {
    std::filesystem::create_directories(dir);
    // The default name uses the manifest's fields even when replacement manifest text is set.
    const auto path = dir / (name.empty() ? manifest.id + "-" + manifest.version + ".qvx-addon" : name);
    write_file(path, bytes());
    return path;
}

}  // namespace qm::test
