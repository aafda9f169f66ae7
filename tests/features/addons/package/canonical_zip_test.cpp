// The canonical package archive: one change per rule of the reader with the text it gives, the
// path and payload rules as tables, and the reader against real tools (what `unzip -t` accepts
// from our writer reads back; an archive made by `zip -0 -X` is refused).
#include <gtest/gtest.h>

#include <functional>

#include <fmt/format.h>
#include <string>
#include <vector>

#include "addon_packer.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/process.hpp"
#include "error_text.hpp"
#include "features/addons/package/canonical_zip.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

using addons::read_canonical_zip;

// Baseline archive for the reader tests. The entries are already in byte order ("addon.toml"
// before "assets/logo.svg") and the empty braces leave their header overrides unset, so it reads
// as it stands. A refusal in a changed copy therefore comes from the change.
ZipArchiveLayout two_entries() {
    ZipArchiveLayout layout;
    layout.entries = {{"addon.toml", "id = 'x'\n", {}, {}}, {"assets/logo.svg", "<svg/>", {}, {}}};
    return layout;
}

// Turns an attempt to read into one comparable string: "reads" when nothing is thrown, otherwise
// the error's text. The entries themselves are dropped, so tests that care about contents call
// read_canonical_zip directly.
std::string read_error(const std::string& bytes) {
    return error_of([&] { read_canonical_zip(bytes); }, "reads");
}

TEST(CanonicalZip, ReadsTheCanonicalFormInOrder) {
    // Packs and reads back in one step. The index checks below depend on the reader keeping
    // archive order.
    const auto entries = read_canonical_zip(pack_zip(two_entries()));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, "addon.toml");
    EXPECT_EQ(entries[1].data, "<svg/>");
    // An empty entry has CRC 0 and reads.
    EXPECT_EQ(read_error(pack_entries({{"empty", ""}})), "reads");
}

// Each row breaks one thing in an otherwise valid archive and expects the exact text of the rule
// that catches it. Where a change could trip two rules, the row also fixes which one answers
// first, so reordering the reader's checks can fail rows whose rule still works.
TEST(CanonicalZip, EachRuleWithItsText) {
    struct Case {
        const char* rule;
        // A function rather than finished bytes, so an archive is built only when the loop reaches
        // its row, and a row may use either changed() or a lambda of its own.
        std::function<std::string()> archive;
        // Text without the "invalid argument: " prefix, which the loop adds.
        const char* expected;
    };
    // Wraps an edit into a builder that starts from a fresh two_entries() on each call, so no row
    // sees another's edit. The inner lambda captures the edit by value because the parameter is
    // gone once changed() has returned.
    auto changed = [](std::function<void(ZipArchiveLayout&)> change) {
        return [change] {
            ZipArchiveLayout layout = two_entries();
            change(layout);
            return pack_zip(layout);
        };
    };
    const std::string valid = pack_zip(two_entries());
    // The 21 zero bytes are one fewer than the 22 of an end record without a comment. The date 34
    // is month 1 shifted left by five bits plus day 2, 32 + 2, with the year bits at zero for
    // 1980, which is one day after the earliest date the format can hold.
    const Case cases[] = {
        {"shorter than an end record", [] { return std::string(21, '\0'); }, "package is not a canonical ZIP archive"},
        {"a one-byte comment", changed([](auto& s) { s.comment = "x"; }), "package is not a canonical ZIP archive"},
        {"a byte after the end record", changed([](auto& s) { s.trailing = "x"; }), "package is not a canonical ZIP archive"},
        {"disk number 1", changed([](auto& s) { s.disk = 1; }),
         "multi-disk ZIPs, ZIP comments, and non-canonical end records are rejected"},
        {"entries on this disk differ", changed([](auto& s) { s.entries_here = 1; }),
         "multi-disk ZIPs, ZIP comments, and non-canonical end records are rejected"},
        {"no entry", [] { return pack_zip(ZipArchiveLayout{}); }, "package must contain between 1 and 256 files"},
        {"257 entries",
         [] {
             // The three-digit padding keeps f000 to f256 in byte order. Unpadded, "f10" would
             // sort before "f2" and the archive would break the ordering rule as well as the
             // count.
             ZipArchiveLayout s;
             for (int i = 0; i < 257; ++i) s.entries.push_back({fmt::format("f{:03}", i), "x", {}, {}});
             return pack_zip(s);
         },
         "package must contain between 1 and 256 files"},
        {"central directory size one short", changed([](auto& s) { s.central_size = 0; }),
         "ZIP central directory is not contiguous"},
        {"not a central header where the offset points",
         [] {
             // One byte earlier, one byte longer: still contiguous, but no header there.
             std::string bytes = pack_zip(two_entries());
             // With no archive comment the end record is exactly the last 22 bytes, so its fields
             // can be addressed from here: directory size at +12 and directory offset at +16.
             const std::size_t end = bytes.size() - 22;
             // Reads the low two bytes of a little-endian field. Going through unsigned char first
             // stops a byte of 0x80 or more from being sign-extended and spoiling the upper bits.
             // Two bytes are enough for an archive this small.
             auto field = [&](std::size_t at) {
                 return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
                        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
             };
             // Moving the start back by one and growing the size by one keeps their sum. Here the
             // local entries take 49 + 51 = 100 bytes and the directory 56 + 61 = 117, so 100 +
             // 117 becomes 99 + 118 and both end at 217. The contiguity rule is satisfied and the
             // header check has to catch it.
             const std::uint32_t size = field(end + 12) + 1, offset = field(end + 16) - 1;
             // Only the low two bytes are written back; the upper two of each field are zero
             // already and stay so.
             bytes[end + 12] = static_cast<char>(size & 0xFF);
             bytes[end + 13] = static_cast<char>(size >> 8);
             bytes[end + 16] = static_cast<char>(offset & 0xFF);
             bytes[end + 17] = static_cast<char>(offset >> 8);
             return bytes;
         },
         "invalid ZIP central directory entry"},
        {"version made by 20", changed([](auto& s) { s.entries[0].central.made_by = 20; }),
         "ZIP entry metadata is not canonical stored-file metadata"},
        {"deflated", changed([](auto& s) { s.entries[0].central.method = 8; }),
         "ZIP entry metadata is not canonical stored-file metadata"},
        {"dated 1980-01-02", changed([](auto& s) { s.entries[0].central.date = 34; }),
         "ZIP entry metadata is not canonical stored-file metadata"},
        {"external attributes", changed([](auto& s) { s.entries[1].central.external = 0x81A40000; }),
         "ZIP entry metadata is not canonical stored-file metadata"},
        {"sizes 0 and 101",
         changed([](auto& s) {
             // This row and the next sit on either side of the ratio limit: 101 bytes claimed from
             // 0 is refused as a ratio, while 100 from 1 is still within it.
             s.entries[0].data = std::string(101, 'x');
             s.entries[0].central.compressed_size = 0;
         }),
         "ZIP entry exceeds the compression ratio limit"},
        {"sizes 1 and 100",
         changed([](auto& s) {
             // At exactly 100 to 1 the ratio rule lets the entry through, so the later demand that
             // stored sizes be equal gives the error.
             s.entries[0].data = std::string(100, 'x');
             s.entries[0].central.compressed_size = 1;
         }),
         "compressed ZIP entries are not canonical QVX packages"},
        {"a name past the end", changed([](auto& s) { s.entries[1].central.name_length = 60000; }),
         "truncated or overflowing ZIP structure"},
        {"a name that is not UTF-8", changed([](auto& s) { s.entries[1].path = "assets/\xff.svg"; }),
         "ZIP paths must be UTF-8"},
        {"a path with a backslash", changed([](auto& s) { s.entries[1].path = "assets\\logo.svg"; }),
         "unsafe or non-normalized ZIP path assets\\logo.svg"},
        {"b before a", [] { return pack_entries({{"b", "1"}, {"a", "2"}}); },
         "ZIP entries must be unique and sorted by canonical path"},
        {"a twice", [] { return pack_entries({{"a", "1"}, {"a", "2"}}); }, "ZIP entries must be unique and sorted by canonical path"},
        {"A then a", [] { return pack_entries({{"A", "1"}, {"a", "2"}}); }, "ZIP contains duplicate normalized paths"},
        {"a local header at offset 1, offsets consistent", changed([](auto& s) { s.leading = "x"; }),
         "ZIP local entries are not contiguous and ordered"},
        {"local flags differ", changed([](auto& s) { s.entries[1].local.flags = 8; }),
         "ZIP local and central metadata do not match"},
        {"local extra field", changed([](auto& s) { s.entries[1].local.extra_length = 4; }),
         "ZIP local and central metadata do not match"},
        {"local name differs", changed([](auto& s) { s.entries[1].local.name = "assets/logo.svh"; }),
         "ZIP local and central paths do not match"},
        {"a CRC that does not match", changed([](auto& s) { s.entries[1].central.crc = 1; s.entries[1].local.crc = 1; }),
         "ZIP CRC mismatch for assets/logo.svg"},
        {"a forbidden payload", changed([](auto& s) { s.entries[1].path = "bin/tool.EXE"; }),
         "native executable or host script payload bin/tool.EXE is rejected"},
        {"a gap before the central directory, offsets consistent", changed([](auto& s) { s.gap = "x"; }),
         "ZIP contains hidden bytes or malformed directory bounds"},
    };
    // Without this check, a baseline that was itself refused could make rows pass for the wrong
    // reason.
    EXPECT_EQ(read_error(valid), "reads");
    // Uses EXPECT, so one wrong row does not hide the rest, and c.rule names the failing row in
    // the output.
    for (const auto& c : cases) EXPECT_EQ(read_error(c.archive()), std::string("invalid argument: ") + c.expected) << c.rule;
}

TEST(CanonicalZip, SizeLimits) {
    // An entry of exactly 32 MiB passes; one byte more fails; three of 30 MiB exceed the total.
    EXPECT_EQ(read_error(pack_entries({{"big", std::string(addons::kPackageEntryLimit, 'x')}})), "reads");
    // At one byte over 32 MiB the total is still far below 64 MiB, so only the limit per file can
    // answer.
    EXPECT_EQ(read_error(pack_entries({{"big", std::string(addons::kPackageEntryLimit + 1, 'x')}})),
              "invalid argument: ZIP entry exceeds the 32 MiB file limit");
    // Each entry is under the file limit, and two make 60 MiB, which still fits. The third brings
    // the sum to 90 MiB, so the total is what fails.
    const std::string thirty(30 << 20, 'x');
    EXPECT_EQ(read_error(pack_entries({{"a", thirty}, {"b", thirty}, {"c", thirty}})),
              "invalid argument: ZIP contents exceed the 64 MiB expanded limit");
}

TEST(CanonicalZip, PathRules) {
    // The accented name is valid UTF-8 and is refused all the same: the path rule is narrower than
    // the reader's UTF-8 rule. Dots are refused at the end of a segment and as whole "." or ".."
    // segments, not inside a name.
    for (const char* unsafe : {"/a", "a/", "a//b", "./a", "a/../b", "a.", "a/b.", "c:x", "caf\xC3\xA9", "a b"})
        EXPECT_EQ(error_of([&] { addons::check_zip_path(unsafe); }, "passes"),
                  std::string("invalid argument: unsafe or non-normalized ZIP path ") + unsafe);
    // One character over the longest accepted path; the 240-character one is among the passing
    // paths below. Only the start of the text is compared because the message repeats the whole
    // path.
    EXPECT_TRUE(error_of([] { addons::check_zip_path(std::string(241, 'a')); }, "passes")
                    .starts_with("invalid argument: unsafe or non-normalized ZIP path aaaa"));
    // Device names are matched without regard to case, in a later segment as well as the first,
    // and with an extension attached.
    for (const char* reserved : {"con", "Con.txt", "dir/NUL.json", "com9.log", "LPT1"})
        EXPECT_EQ(error_of([&] { addons::check_zip_path(reserved); }, "passes"),
                  std::string("invalid argument: reserved filesystem path ") + reserved);
    // Near misses of the reserved names. "com10" has two digits, "conf" only begins like "con",
    // and ".con" has nothing before its first dot.
    for (const std::string& fine : std::vector<std::string>{"com10", "conf/x", ".con", "a.b/c_d-e", std::string(240, 'a')})
        EXPECT_EQ(error_of([&] { addons::check_zip_path(fine); }, "passes"), "passes") << fine;
}

// Covers both ways a payload is judged. "tool.EXE" is refused by its suffix although it holds
// plain text, while the "blob.bin" rows have a neutral name and are refused by their first bytes.
TEST(CanonicalZip, ForbiddenPayloads) {
    struct Case {
        const char* path;
        // A std::string because some payloads contain zero bytes, at which a plain C string would
        // end.
        std::string data;
        const char* expected;  // the text after "invalid argument: ", or "passes"
    };
    // "\x7F" and "ELF" are separate literals because E is a hex digit and would otherwise be read
    // as part of the escape. A lone "#" passes since it takes "#!" to mark a script. The
    // WebAssembly row passes its length, 7, explicitly; that is one byte short of the 8-byte
    // header.
    const Case cases[] = {
        {"bin/tool.EXE", "plain text", "native executable or host script payload bin/tool.EXE is rejected"},
        {"web/app.mjs", "", "native executable or host script payload web/app.mjs is rejected"},
        {"data/set.tar", "", "nested archive payload data/set.tar is rejected"},
        {"data/blob.bin", "PK\x03\x04rest", "nested archive payload data/blob.bin is rejected"},
        {"data/blob.bin", "\x1F\x8B", "nested archive payload data/blob.bin is rejected"},
        {"data/blob.bin", "#!/bin/sh", "executable payload data/blob.bin is rejected"},
        {"data/blob.bin", "\x7F" "ELF", "executable payload data/blob.bin is rejected"},
        {"data/blob.bin", "MZ", "executable payload data/blob.bin is rejected"},
        {"data/blob.bin", "#", "passes"},
        {"lib/x.wasm", std::string("\0asm\x01\x00\x00", 7), "WebAssembly payload lib/x.wasm has an invalid core or component header"},
        {"lib/x.WASM", core_module_bytes(), "passes"},
        {"lib/x.wasm", component_bytes(), "passes"},
    };
    for (const auto& c : cases) {
        const std::string got = error_of([&] { addons::reject_forbidden_payload(c.path, c.data); }, "passes");
        // The conversion to std::string makes this compare characters; == between two const char
        // pointers would compare addresses.
        const std::string want = std::string(c.expected) == "passes" ? "passes" : std::string("invalid argument: ") + c.expected;
        EXPECT_EQ(got, want) << c.path;
    }
}

TEST(CanonicalZip, AgainstRealZipTools) {
    TempDir dir;
    const auto ours = dir.path() / "ours.zip";
    // Entries are given in byte order, where upper case sorts before lower case, so "LICENSE"
    // comes before "addon.toml".
    write_file(ours, pack_entries({{"LICENSE", "licence"}, {"addon.toml", "x = 1\n"}, {"lib/component.wasm", component_bytes()}}));
    auto test = process::run({.program = "unzip", .args = {"-t", ours.string()}});
    // A tool that did not start leaves no result to read, so the message looks at its output only
    // when there is one. Both tools must be installed for this test to pass.
    ASSERT_TRUE(test && test->success()) << (test ? test->out + test->err : "unzip did not start");
    EXPECT_NE(test->out.find("No errors detected"), std::string::npos);

    // What the common tool writes with storing only and no extra fields is still not canonical.
    write_file(dir.path() / "src" / "addon.toml", "x = 1\n");
    // Running inside "src" makes zip record the bare name "addon.toml". The path is then
    // acceptable, and the refusal comes from the metadata.
    auto zip = process::run({.program = "zip", .args = {"-q", "-0", "-X", (dir.path() / "theirs.zip").string(), "addon.toml"},
                             .cwd = dir.path() / "src"});
    ASSERT_TRUE(zip && zip->success()) << (zip ? zip->err : "zip did not start");
    EXPECT_EQ(read_error(read_file(dir.path() / "theirs.zip")),
              "invalid argument: ZIP entry metadata is not canonical stored-file metadata");
}

}  // namespace
}  // namespace qm::test
