/*
 * Compares the front-end files built into the program with the same files on disk. fixture_files
 * reads the fixture folder into a map from key to contents, and the tests hold the embedded set
 * against it: expanded bytes, stored Brotli streams, script hashes and the lookup table. The
 * expected values are worked out here with the Brotli and OpenSSL libraries, so a mistake in the
 * embedding code is not repeated in the check.
 */
#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "shell/assets/front_end_assets.hpp"
#include "temp_env.hpp"

namespace qm::assets {
const FrontEndAssets& fixture_front_end();
}

namespace {

namespace fs = std::filesystem;
using qm::assets::fixture_front_end;
using qm::assets::HashKind;

// Key -> contents of every file of the fixture folder, read straight from disk.
std::map<std::string, std::string> fixture_files() {
    std::map<std::string, std::string> out;
    const fs::path root = QM_FIXTURE_DIST;
    // Keys are the path below the root with a slash in front, so "assets/a.js" becomes
    // "/assets/a.js". generic_string gives forward slashes on Windows too.
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            out["/" + e.path().lexically_relative(root).generic_string()] = qm::test::read_file(e.path());
    return out;
}

std::string as_string(const std::vector<std::uint8_t>& v) { return {v.begin(), v.end()}; }

// Expands a stream with the library's one-shot decoder, independent of the code under test.
std::string brotli_expand(std::span<const std::uint8_t> stored, std::size_t expected_size) {
    // The spare byte exposes a stream that is too long: one byte too many gives a string of the
    // wrong size, more than that makes the decoder fail. It also keeps the buffer from being empty
    // for an empty file.
    std::string out(expected_size + 1, '\0');
    std::size_t size = out.size();
    // size goes in as the room available and comes back as the number of bytes written, to which
    // the buffer is then cut.
    const auto r = BrotliDecoderDecompress(stored.size(), stored.data(), &size, reinterpret_cast<std::uint8_t*>(out.data()));
    EXPECT_EQ(r, BROTLI_DECODER_RESULT_SUCCESS);
    out.resize(size);
    return out;
}

std::string sha256_source(const std::string& data) {
    unsigned char digest[32];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
    unsigned char b64[64];
    // 32 bytes make 44 Base64 characters, and EVP_EncodeBlock adds a NUL that n does not count, so
    // 64 bytes are enough.
    const int n = EVP_EncodeBlock(b64, digest, 32);
    return "'sha256-" + std::string(reinterpret_cast<char*>(b64), n) + "'";
}

TEST(FrontEndAssets, EveryFixtureFileExpandsByteForByte) {
    const auto files = fixture_files();
    const auto& assets = fixture_front_end();
    // Equal counts rule out extra rows, and the loop below finds missing or wrong ones.
    ASSERT_EQ(assets.data().rows.size(), files.size());
    for (const auto& [key, content] : files) {
        const auto bytes = assets.asset_bytes(key);
        ASSERT_TRUE(bytes.has_value()) << key;
        EXPECT_EQ(as_string(*bytes), content) << key;
    }
    // Each call expands afresh into a buffer of its own.
    auto first = assets.asset_bytes("/index.html");
    (*first)[0] = 'X';
    EXPECT_EQ(as_string(*assets.asset_bytes("/index.html")), files.at("/index.html"));
}

TEST(FrontEndAssets, LeadingSlashIsAddedAndKeysAreExact) {
    const auto& assets = fixture_front_end();
    EXPECT_EQ(assets.asset_bytes("index.html"), assets.asset_bytes("/index.html"));
    EXPECT_EQ(assets.asset_bytes("assets/index-AbCd1234.js"), assets.asset_bytes("/assets/index-AbCd1234.js"));
    // An empty key becomes "/", which is no file. "//index.html" already starts with a slash and
    // is looked up as it stands, not shortened. Folders, a changed case and a trailing blank or
    // slash find nothing either.
    for (const char* missing : {"", "/", "/index.htm", "/index.html/", "//index.html", "/INDEX.HTML", "/Index.html",
                                "/index.html ", "/assets", "/assets/", "/docs", "/media/cafe.txt"})
        EXPECT_FALSE(assets.asset_bytes(missing).has_value()) << '"' << missing << '"';
}

TEST(FrontEndAssets, EntriesAreTheStoredBrotliStreams) {
    const auto files = fixture_files();
    const auto entries = fixture_front_end().asset_entries();
    ASSERT_EQ(entries.size(), files.size());
    std::set<std::string> seen;
    for (const auto& [key, stored] : entries) {
        const std::string k(key);
        ASSERT_TRUE(files.contains(k)) << k;
        // insert reports false for a key seen before. With equal counts, known keys and no
        // duplicates, the entries cover each file exactly once.
        EXPECT_TRUE(seen.insert(k).second) << "duplicate " << k;
        const std::string& content = files.at(k);
        EXPECT_EQ(brotli_expand(stored, content.size()), content) << k;
        if (!content.empty()) {
            // A window of 2^22 bytes is declared in the stream header's low four bits.
            EXPECT_EQ(stored[0] & 0x0F, 0x0B) << k;
        }
    }
    // The large main script is stored compressed, not as it is.
    const auto main = std::find_if(entries.begin(), entries.end(),
                                   [](const auto& e) { return e.first == "/assets/index-AbCd1234.js"; });
    ASSERT_NE(main, entries.end());
    EXPECT_LT(main->second.size(), files.at("/assets/index-AbCd1234.js").size() / 2);
}

TEST(FrontEndAssets, OneScriptHashPerScriptFile) {
    const auto files = fixture_files();
    // A multiset, so that two scripts with the same contents count as two hashes. A set would hide
    // a lost one.
    std::multiset<std::string> expected;
    for (const auto& [key, content] : files)
        if (key.ends_with(".js")) expected.insert(sha256_source(content));
    ASSERT_EQ(expected.size(), 4u);  // including the empty script

    const auto& data = fixture_front_end().data();
    std::multiset<std::string> actual(data.script_hashes.begin(), data.script_hashes.end());
    EXPECT_EQ(actual, expected);
    // 53 is 8 characters for the opening quote and "sha256-", 44 of Base64 and the closing quote.
    for (const auto& source : data.script_hashes) EXPECT_EQ(source.size(), 53u) << source;

    // Every page gets the script sources, after its own (empty) list.
    for (const char* page : {"/index.html", "index.html", "/docs/guide.html", "/not-a-page.html"}) {
        // A name that is not a page still gets the full list of script hashes.
        const auto hashes = fixture_front_end().page_policy_hashes(page);
        std::multiset<std::string> got;
        for (const auto& h : hashes) {
            EXPECT_EQ(h.kind, HashKind::Script);
            got.insert(std::string(h.source));
        }
        EXPECT_EQ(got, expected) << page;
    }
    // Pages are listed with an empty list of their own.
    std::set<std::string> pages;
    for (const auto& [page, own] : data.page_script_hashes) {
        pages.insert(std::string(page));
        EXPECT_TRUE(own.empty()) << page;
    }
    EXPECT_EQ(pages, (std::set<std::string>{"/index.html", "/docs/index.html", "/docs/guide.html"}));
}

// The table finds a row in one step. Its size is a power of two, so size & (size - 1) is 0 (8 & 7
// is 0, 6 & 5 is 4) and the same mask turns a hash into a slot: hash 13 in a table of 8 goes to
// slot 5. A slot holds the row number plus one, because 0 marks it as empty.
TEST(FrontEndAssets, SlotTableIsAPerfectHash) {
    const auto& data = fixture_front_end().data();
    const std::size_t size = data.slots.size();
    ASSERT_GT(size, 0u);
    EXPECT_EQ(size & (size - 1), 0u);
    std::set<std::uint32_t> used;
    for (std::uint32_t v : data.slots) {
        if (v != 0) {
            EXPECT_TRUE(used.insert(v).second);
        }
    }
    // No value occurs twice, so this count means that there are as many filled slots as rows.
    EXPECT_EQ(used.size(), data.rows.size());
    for (std::size_t i = 0; i < data.rows.size(); ++i)
        EXPECT_EQ(data.slots[qm::assets::key_hash(data.rows[i].key, data.seed) & (size - 1)], i + 1);
}

}  // namespace
