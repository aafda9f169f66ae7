/*
 * Walks the archive's central directory once and, in step with it, the local entries from the
 * first byte, so each entry is tested in both places before its bytes are copied out. Bytes
 * supplies the little-endian reads and refuses any that would leave the buffer, which lets the
 * reader use offsets taken from the archive without testing each one itself. Each entry's path
 * goes through check_zip_path and its content through reject_forbidden_payload. The first
 * departure throws, so a caller gets either the full list of entries or none.
 */
#include "features/addons/package/canonical_zip.hpp"

#include <zlib.h>

#include <array>
#include <string>
#include <unordered_set>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"

namespace qm::addons {
namespace {

[[noreturn]] void refuse(std::string_view text) { throw AppError::invalid(std::string(text)); }

// Little-endian fields of the archive, every read tested against its length.
class Bytes {
public:
    // Keeps a view, not a copy: the bytes must outlive this object and the views span() returns.
    explicit Bytes(std::string_view b) : b_(b) {}
    std::uint64_t size() const { return b_.size(); }
    // Refuses a span [at, at + n) that does not lie inside the bytes.
    void need(std::uint64_t at, std::uint64_t n) const {
        // Compares by subtraction because at + n could wrap around. The first test makes size - at
        // non-negative: with 30 bytes, at 28 and n 4, 4 > 2 refuses.
        if (at > b_.size() || n > b_.size() - at) refuse("truncated or overflowing ZIP structure");
    }
    std::uint16_t u16(std::uint64_t at) const {
        need(at, 2);
        return static_cast<std::uint16_t>(byte(at) | byte(at + 1) << 8);
    }
    std::uint32_t u32(std::uint64_t at) const {
        need(at, 4);
        return static_cast<std::uint32_t>(byte(at)) | static_cast<std::uint32_t>(byte(at + 1)) << 8 |
               static_cast<std::uint32_t>(byte(at + 2)) << 16 | static_cast<std::uint32_t>(byte(at + 3)) << 24;
    }
    bool signature(std::uint64_t at, std::uint32_t expected) const { return u32(at) == expected; }
    std::string_view span(std::uint64_t at, std::uint64_t n) const {
        need(at, n);
        return b_.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(n));
    }

private:
    // Goes through unsigned char because a plain char may be signed, and a byte such as 0x80 would
    // then widen to 0xFFFFFF80 and spoil the fields built from it. Tests no bounds itself; u16 and
    // u32 call need() first.
    std::uint32_t byte(std::uint64_t at) const { return static_cast<unsigned char>(b_[static_cast<std::size_t>(at)]); }
    std::string_view b_;
};

// Signatures are written as u32 reads them, lowest byte first: 0x04034b50 stands in the file as 50
// 4B 03 04.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint16_t kStoredVersion = 10;
// A DOS date packs years since 1980, month and day as year << 9 | month << 5 | day, so 1 January
// 1980 is 0 + 32 + 1 = 33.
constexpr std::uint16_t kDosDate1980 = 33;

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Data shorter than the prefix does not match, so empty content passes the refusals by first bytes
// but fails the WebAssembly test, which demands a match.
bool starts_with_bytes(std::string_view data, std::initializer_list<unsigned char> prefix) {
    if (data.size() < prefix.size()) return false;
    std::size_t i = 0;
    for (unsigned char b : prefix)
        if (static_cast<unsigned char>(data[i++]) != b) return false;
    return true;
}

// Windows reserves these names whatever extension follows, so the part before the first dot
// decides, in any letter case: "nul.tar.txt" and "Com1" are reserved, "COM0" and "COM10" are not.
// A part that starts with a dot has an empty stem and is not reserved.
bool is_reserved_device(std::string_view component) {
    const auto dot = component.find('.');
    const std::string stem = upper_ascii(component.substr(0, dot));
    if (stem.empty()) return false;
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
           stem[3] <= '9';
}

std::uint32_t crc32_of(std::string_view data) {
    // zlib takes the length as uInt, which can be narrower than size_t, so the data is fed in
    // pieces of at most 1 GiB with the running value carried over. Empty data yields the start
    // value.
    uLong crc = crc32(0L, Z_NULL, 0);
    while (!data.empty()) {
        const auto n = static_cast<uInt>(std::min<std::size_t>(data.size(), 1u << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), n);
        data.remove_prefix(n);
    }
    return static_cast<std::uint32_t>(crc);
}

}  // namespace

void check_zip_path(std::string_view path) {
    // Throws on every call, so the code after a call may rely on the condition having been false.
    const auto unsafe = [&] { throw AppError::invalid(fmt::format("unsafe or non-normalized ZIP path {}", path)); };
    if (path.empty() || path.size() > 240 || path.front() == '/' || path.back() == '/') unsafe();
    if (path.find('\\') != std::string_view::npos || path.find(':') != std::string_view::npos) unsafe();
    for (char c : path) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-' || c == '/';
        if (!ok) unsafe();
    }
    std::vector<std::string_view> components;
    // Splits on each slash and keeps empty parts, so "a//b" gives "a", "" and "b" and is refused
    // below. At the last part slash is npos, which makes substr take the rest.
    for (std::size_t start = 0;;) {
        const auto slash = path.find('/', start);
        components.push_back(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    // Windows drops trailing dots from a name, so "a." and "a" could end up as one file there.
    for (auto c : components)
        if (c.empty() || c == "." || c == ".." || c.back() == '.') unsafe();
    for (auto c : components)
        if (is_reserved_device(c)) throw AppError::invalid(fmt::format("reserved filesystem path {}", path));
}

void reject_forbidden_payload(std::string_view path, std::string_view data) {
    // Lower-cased for the suffix tests, so "Tool.EXE" is caught like "tool.exe"; messages still
    // show the path as given.
    const std::string name = lower_ascii(path);
    static constexpr std::array kExecutables = {".exe", ".dll", ".dylib", ".so",  ".com", ".msi", ".app", ".pkg", ".bat",
                                                ".cmd", ".ps1", ".sh",    ".js",  ".mjs", ".cjs", ".jar", ".py",  ".rb"};
    for (std::string_view suffix : kExecutables)
        if (name.ends_with(suffix))
            throw AppError::invalid(fmt::format("native executable or host script payload {} is rejected", path));
    static constexpr std::array kArchives = {".zip", ".qvx-addon", ".7z", ".rar", ".gz", ".tgz", ".bz2", ".xz", ".tar"};
    for (std::string_view suffix : kArchives)
        if (name.ends_with(suffix)) throw AppError::invalid(fmt::format("nested archive payload {} is rejected", path));

    // The content is tested as well as the name, so a nested ZIP called "data.bin" is refused by
    // its leading 50 4B 03 04.
    if (starts_with_bytes(data, {0x50, 0x4B, 0x03, 0x04}) || starts_with_bytes(data, {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C}) ||
        starts_with_bytes(data, {0x52, 0x61, 0x72, 0x21}) || starts_with_bytes(data, {0x1F, 0x8B}))
        throw AppError::invalid(fmt::format("nested archive payload {} is rejected", path));
    if (starts_with_bytes(data, {0x4D, 0x5A}) || starts_with_bytes(data, {0x7F, 0x45, 0x4C, 0x46}) ||
        starts_with_bytes(data, {0xCE, 0xFA, 0xED, 0xFE}) || starts_with_bytes(data, {0xCF, 0xFA, 0xED, 0xFE}) ||
        starts_with_bytes(data, {0xFE, 0xED, 0xFA, 0xCE}) || starts_with_bytes(data, {0xFE, 0xED, 0xFA, 0xCF}) ||
        starts_with_bytes(data, {0x23, 0x21}))
        throw AppError::invalid(fmt::format("executable payload {} is rejected", path));

    // Applies by name. The eight-byte header must match in full, so a shorter or empty ".wasm"
    // entry is refused too.
    if (name.ends_with(".wasm") && !starts_with_bytes(data, {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00}) &&
        !starts_with_bytes(data, {0x00, 0x61, 0x73, 0x6D, 0x0D, 0x00, 0x01, 0x00}))
        throw AppError::invalid(fmt::format("WebAssembly payload {} has an invalid core or component header", path));
}

std::vector<PackageEntry> read_canonical_zip(std::string_view file) {
    const Bytes b(file);
    const std::uint64_t length = b.size();
    // With comments refused, the 22-byte end record can stand in one place alone, and no backward
    // search is needed. The length test comes first because length - 22 would wrap for a shorter
    // file.
    if (length < 22 || !b.signature(length - 22, kEndSignature)) refuse("package is not a canonical ZIP archive");
    const std::uint64_t end = length - 22;
    const std::uint16_t disk = b.u16(end + 4), central_disk = b.u16(end + 6);
    const std::uint16_t entries_here = b.u16(end + 8), total = b.u16(end + 10);
    const std::uint32_t central_size = b.u32(end + 12), central_offset = b.u32(end + 16);
    const std::uint16_t comment = b.u16(end + 20);
    if (disk != 0 || central_disk != 0 || entries_here != total || comment != 0)
        refuse("multi-disk ZIPs, ZIP comments, and non-canonical end records are rejected");
    if (total == 0 || total > kPackageEntryCountLimit)
        throw AppError::invalid(fmt::format("package must contain between 1 and {} files", kPackageEntryCountLimit));
    // Added in 64 bits, as two large 32-bit fields could wrap to a matching sum. For a 500-byte
    // file, offset 400 and size 78 fit: 400 + 78 + 22.
    if (std::uint64_t{central_offset} + central_size + 22 != length) refuse("ZIP central directory is not contiguous");

    std::vector<PackageEntry> out;
    out.reserve(total);
    // central steps through the directory while local tracks where the next local header must
    // begin; local starts at 0, so nothing can precede the first entry.
    std::uint64_t central = central_offset, local = 0, expanded = 0;
    std::string previous;
    std::unordered_set<std::string> normalized;
    for (std::uint16_t n = 0; n < total; ++n) {
        if (!b.signature(central, kCentralSignature)) refuse("invalid ZIP central directory entry");
        const std::uint16_t made_by = b.u16(central + 4), needed = b.u16(central + 6);
        const std::uint16_t flags = b.u16(central + 8), method = b.u16(central + 10);
        const std::uint16_t time = b.u16(central + 12), date = b.u16(central + 14);
        const std::uint32_t crc = b.u32(central + 16), compressed = b.u32(central + 20), size = b.u32(central + 24);
        const std::uint16_t name_length = b.u16(central + 28), extra = b.u16(central + 30);
        const std::uint16_t entry_comment = b.u16(central + 32), disk_start = b.u16(central + 34);
        const std::uint16_t internal = b.u16(central + 36);
        const std::uint32_t external = b.u32(central + 38), local_offset = b.u32(central + 42);
        if (made_by != kStoredVersion || needed != kStoredVersion || flags != 0 || method != 0 || time != 0 ||
            date != kDosDate1980 || extra != 0 || entry_comment != 0 || disk_start != 0 || internal != 0 || external != 0)
            refuse("ZIP entry metadata is not canonical stored-file metadata");
        if (compressed != size) {
            // The ratio picks the message, since unequal sizes are refused either way: 1000 bytes
            // from 5 gives 200 and the ratio text. The max avoids dividing by zero.
            if (size / std::max<std::uint32_t>(compressed, 1) > 100) refuse("ZIP entry exceeds the compression ratio limit");
            refuse("compressed ZIP entries are not canonical QVX packages");
        }
        if (size > kPackageEntryLimit) refuse("ZIP entry exceeds the 32 MiB file limit");
        expanded += size;
        if (expanded > kPackageArchiveLimit) refuse("ZIP contents exceed the 64 MiB expanded limit");
        const std::string_view name = b.span(central + 46, name_length);
        central += 46 + std::uint64_t{name_length};
        if (!utf8::is_valid(name)) refuse("ZIP paths must be UTF-8");
        check_zip_path(name);
        // Strictly greater rules out an exact repeat as well as wrong order; the first entry has
        // no predecessor to compare with.
        if (n > 0 && !(name > std::string_view(previous))) refuse("ZIP entries must be unique and sorted by canonical path");
        // "A.txt" and "a.txt" pass the order test but would be one file on a file system that
        // ignores case.
        if (!normalized.insert(lower_ascii(name)).second) refuse("ZIP contains duplicate normalized paths");

        // The offset in the directory must equal the running position, so a gap or overlap between
        // entries is refused even if a valid header stands at that offset.
        if (local_offset != local || !b.signature(local, kLocalSignature))
            refuse("ZIP local entries are not contiguous and ordered");
        if (b.u16(local + 4) != kStoredVersion || b.u16(local + 6) != flags || b.u16(local + 8) != method ||
            b.u16(local + 10) != time || b.u16(local + 12) != kDosDate1980 || b.u32(local + 14) != crc ||
            b.u32(local + 18) != compressed || b.u32(local + 22) != size || b.u16(local + 26) != name_length ||
            b.u16(local + 28) != 0)
            refuse("ZIP local and central metadata do not match");
        if (b.span(local + 30, name_length) != name) refuse("ZIP local and central paths do not match");
        const std::string_view data = b.span(local + 30 + name_length, size);
        if (crc32_of(data) != crc) throw AppError::invalid(fmt::format("ZIP CRC mismatch for {}", name));
        reject_forbidden_payload(name, data);
        out.push_back({std::string(name), std::string(data)});
        previous = name;
        // Header, name and data make up the whole entry: a 10-byte name with 100 bytes of data at
        // 0 puts the next entry at 140.
        local += 30 + std::uint64_t{name_length} + size;
    }
    // The loop trusts the entry count, not the directory size, so this ties the two together: the
    // directory must end where the end record starts, and the last entry's data where the
    // directory starts.
    if (central != length - 22 || local != central_offset) refuse("ZIP contains hidden bytes or malformed directory bounds");
    return out;
}

}  // namespace qm::addons
