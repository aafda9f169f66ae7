// The semantic search cache: its file names, the word embedding, the reader and the ranking.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/error/app_error.hpp"
#include "features/ai/semantic_cache.hpp"
#include "temp_env.hpp"

namespace qm::ai {
namespace {
namespace fs = std::filesystem;
using test::TempDir;
using test::TempEnv;

// SipHash with c compression and d finalisation rounds, written from the algorithm's description:
// the message is padded with zeros to 7 bytes short of a multiple of 8, its length mod 256 is the
// last byte, and each little-endian 64-bit word is absorbed in turn.
std::uint64_t reference_siphash(int c, int d, std::uint64_t k0, std::uint64_t k1, const std::string& message) {
    std::uint64_t v[4] = {k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
                          k1 ^ 0x7465646279746573ULL};
    // The shift count must stay between 1 and 63, since a shift by 64 is undefined; the rounds
    // below use 13, 16, 17, 21 and 32.
    auto rotl = [](std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
    // The two statements joined on a line touch different words and could be swapped, but the
    // lines themselves depend on each other and must keep their order.
    auto sipround = [&] {
        v[0] += v[1], v[2] += v[3];
        v[1] = rotl(v[1], 13), v[3] = rotl(v[3], 16);
        v[1] ^= v[0], v[3] ^= v[2];
        v[0] = rotl(v[0], 32);
        v[2] += v[1], v[0] += v[3];
        v[1] = rotl(v[1], 17), v[3] = rotl(v[3], 21);
        v[1] ^= v[2], v[3] ^= v[0];
        v[2] = rotl(v[2], 32);
    };
    // Copying into unsigned char keeps bytes from 0x80 up positive; signed ones would fill the
    // upper bits of the word when widened below.
    std::vector<unsigned char> padded(message.begin(), message.end());
    while (padded.size() % 8 != 7) padded.push_back(0);
    // An 8-byte message gets seven zeros and then the byte 8, 16 bytes in all; a 15-byte one needs
    // no zeros and just gains 0x0f. An empty message still yields one word.
    padded.push_back(static_cast<unsigned char>(message.size() & 0xFF));
    for (std::size_t w = 0; w < padded.size(); w += 8) {
        std::uint64_t m = 0;
        // The cast comes before the shift because the last byte moves up by 56 bits, more than an
        // int holds.
        for (int b = 0; b < 8; ++b) m |= static_cast<std::uint64_t>(padded[w + b]) << (8 * b);
        // Each word goes into v[3] before the compression rounds and into v[0] after them;
        // swapping the two changes the hash.
        v[3] ^= m;
        for (int r = 0; r < c; ++r) sipround();
        v[0] ^= m;
    }
    // Sets the finalisation apart from the absorption of one more word.
    v[2] ^= 0xFF;
    for (int r = 0; r < d; ++r) sipround();
    return v[0] ^ v[1] ^ v[2] ^ v[3];
}

// The end is exclusive: 15 gives the bytes 0x00 to 0x0e. Appending char by char keeps the zero
// byte, which a C string would end at.
std::string bytes_upto(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(i);
    return s;
}

TEST(SemanticCacheNames, SipHash13MatchesAnIndependentImplementation) {
    // The reference itself, on the published SipHash-2-4 vectors (key 00..0f).
    const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
    // ASSERT stops the test here if the reference is wrong, as the comparisons below would then
    // prove nothing.
    ASSERT_EQ(reference_siphash(2, 4, k0, k1, ""), 0x726fdb47dd0e0e31ULL);
    ASSERT_EQ(reference_siphash(2, 4, k0, k1, bytes_upto(15)), 0xa129ca6149be45e5ULL);

    // Lengths 0 to 70 meet every remainder modulo 8 several times, from no full word up to eight
    // full words and six bytes.
    for (int n = 0; n <= 70; ++n) {
        std::string message = bytes_upto(n);
        // Spreads the values so that some bytes have the high bit set: byte 4 becomes 159. This
        // catches an implementation that sign-extends chars.
        for (char& ch : message) ch = static_cast<char>(ch * 37 + 11);
        // Called without keys, the function must behave as with two zero keys, which is the form
        // the cache file names rely on.
        EXPECT_EQ(siphash13(message), reference_siphash(1, 3, 0, 0, message)) << "length " << n;
        EXPECT_EQ(siphash13(message, k0, k1), reference_siphash(1, 3, k0, k1, message)) << "length " << n;
    }
}

TEST(SemanticCacheNames, FileNameIsTheHashOfThePathTextAndAnFFByte) {
    // The empty path is hashed as the single byte 0xFF, and the accented one covers bytes outside
    // ASCII.
    for (const std::string path : {"/home/u/repo", "/home/u/repo/", "", "/srv/dépôt"}) {
        const std::string name = embeddings_cache_file_name(path);
        char expected[32];
        // Sixteen hex digits, padded with zeros on the left, and ".bin" make 20 characters, so the
        // buffer of 32 has room for the terminator.
        std::snprintf(expected, sizeof expected, "%016llx.bin",
                      static_cast<unsigned long long>(reference_siphash(1, 3, 0, 0, path + '\xFF')));
        EXPECT_EQ(name, expected) << path;
        EXPECT_EQ(name.size(), 20u);
    }
    // The text is hashed as given, without normalising the path, so a trailing slash leads to
    // another cache.
    EXPECT_NE(embeddings_cache_file_name("/r"), embeddings_cache_file_name("/r/"));

    TempEnv env;
    const fs::path cache = embeddings_cache_path("/r");
    EXPECT_EQ(cache, env.home() / ".qvx" / "embeddings" / embeddings_cache_file_name("/r"));
    // The test creates no folder itself; asking for the path is what has to make it.
    EXPECT_TRUE(fs::is_directory(cache.parent_path()));
    EXPECT_EQ(embeddings_root_dir(), env.home() / ".qvx");
}

// Needs unsigned arithmetic: the product wraps modulo 2^32, and bytes above 0x7f must not be
// sign-extended before the xor.
std::uint32_t fnv1a(const std::string& s) {
    std::uint32_t h = 0x811c9dc5u;
    for (unsigned char c : s) h = (h ^ c) * 0x01000193u;
    return h;
}

// Compares exactly with zero, so a negative zero is not counted while a NaN would be.
int nonzero_count(const Embedding& v) {
    int n = 0;
    for (float x : v) n += x != 0;
    return n;
}

TEST(SemanticEmbedding, WordsAreHashedCaseFoldedAndNormalised) {
    // One word twice: one component, of length 1, signed by the hash's parity.
    const Embedding twice = embed_text_hashed("Foo_bar foo_BAR");
    // Case folding makes both words "foo_bar", and the underscore does not split them, so they add
    // up in one component that normalising brings back to length 1.
    ASSERT_EQ(nonzero_count(twice), 1);
    const std::uint32_t h = fnv1a("foo_bar");
    // The slot is the hash modulo 256 and the sign its lowest bit, so an odd slot holds a negative
    // value. Words that share a slot therefore share a sign and cannot cancel out.
    EXPECT_EQ(twice[h % 256], (h & 1) ? -1.0f : 1.0f);

    // No word at all: zeros.
    for (const char* none : {"", "a b c", "!?-- ,. x", "\xff\xfe"}) EXPECT_EQ(nonzero_count(embed_text_hashed(none)), 0) << none;

    // Case and separators do not matter; Unicode letters and digits are word characters.
    struct Same {
        const char* a;
        const char* b;
    } same[] = {
        {"Hello, World", "hello-world"},
        {"ÉCOLE Straße", "école\tstraße"},
        {"parse_config v2", "PARSE_CONFIG  V2!"},
    };
    // Exact equality is fair here because both texts give the same words in the same order, hence
    // the same float operations.
    for (const auto& s : same) EXPECT_EQ(embed_text_hashed(s.a), embed_text_hashed(s.b)) << s.a;

    // Counts as a word although a lone ASCII letter does not.
    EXPECT_EQ(nonzero_count(embed_text_hashed("é")), 1);      // one letter, two bytes
    EXPECT_EQ(nonzero_count(embed_text_hashed("٣٤")), 1);     // Arabic-Indic digits
    EXPECT_EQ(nonzero_count(embed_text_hashed("x,y;z")), 0);  // single ASCII letters only

    const Embedding text = embed_text_hashed("the quick brown fox jumps over the lazy dog");
    float sum = 0;
    // The squares sum to 1 even if some words share a slot; the tolerance covers float rounding
    // only.
    for (float x : text) sum += x * x;
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
}

// Builds cache bytes: rows of {file index, start line, values}, then the file table.
struct Row {
    // An id to look up in the file table, not a position in it.
    std::uint32_t index;
    std::uint32_t line;
    // The row's length is written from this vector, so a test can make it disagree with the
    // header's dimension.
    std::vector<float> values;
};
struct Entry {
    // Ids may repeat, skip numbers or match no row; the writer below does not check them.
    std::uint32_t index;
    std::string path;
};

// Lowest byte first: 256 is written as 00 01 00 00.
void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Layout: a 16-byte header, then 12 bytes plus 4 per value for each row, then the file count and,
// for each file, 8 bytes plus its path. A row of 256 values takes 1036 bytes. `dim` goes into the
// header alone and is not checked against the rows.
std::string cache_bytes(std::uint32_t dim, const std::vector<Row>& rows, const std::vector<Entry>& table,
                        std::uint32_t version = 1) {
    std::string out = "QVX1";
    put_u32(out, version);
    put_u32(out, dim);
    put_u32(out, static_cast<std::uint32_t>(rows.size()));
    for (const auto& r : rows) {
        put_u32(out, r.index);
        put_u32(out, r.line);
        put_u32(out, static_cast<std::uint32_t>(r.values.size()));
        // Copies the float's bits unchanged, so NaN and negative zero would survive too.
        for (float f : r.values) put_u32(out, std::bit_cast<std::uint32_t>(f));
    }
    // The table has no offset in the header; a reader finds it only by walking through all rows.
    put_u32(out, static_cast<std::uint32_t>(table.size()));
    for (const auto& e : table) {
        put_u32(out, e.index);
        // The length counts bytes, not letters, and no terminator follows the path.
        put_u32(out, static_cast<std::uint32_t>(e.path.size()));
        out += e.path;
    }
    return out;
}

std::vector<float> vec(const std::string& text) {
    const Embedding e = embed_text_hashed(text);
    return {e.begin(), e.end()};
}

// Returns "read" when parsing succeeds. An AppError of another kind gets a prefix, so it cannot
// pass for the expected text, and any other exception escapes and fails the test.
std::string failure_of(const std::string& bytes) {
    try {
        parse_embeddings_cache(bytes);
    } catch (const AppError& e) {
        return e.kind() == ErrorKind::Other ? e.payload() : "wrong kind: " + e.text();
    }
    return "read";
}

TEST(SemanticCacheReader, DamagedFilesFailWithTheirTexts) {
    const std::string good = cache_bytes(256, {{0, 1, vec("alpha beta")}}, {{0, "a.txt"}});
    ASSERT_EQ(failure_of(good), "read");

    std::string version2 = good;
    // Byte 4 is the low byte of the version, right after the four magic bytes.
    version2[4] = 2;
    std::string huge_rows = good.substr(0, 16);
    // Bytes 12 to 15 hold the row count. The file ends right after them, so the reader must fail
    // on the first row's header instead of reserving room for over four billion rows.
    huge_rows[12] = huge_rows[13] = huge_rows[14] = huge_rows[15] = '\xff';
    std::string huge_dim = cache_bytes(0xFFFFFFFFu, {}, {}).substr(0, 16);
    // Turns the row count from 0 into 1; the row itself is appended next.
    huge_dim[12] = 1;
    put_u32(huge_dim, 0);
    put_u32(huge_dim, 1);
    // Equal to the header's dimension, so the row passes that check and fails only for want of
    // data. Its values would take 17179869180 bytes, a size that does not fit in 32 bits.
    put_u32(huge_dim, 0xFFFFFFFFu);
    // The explicit length is needed because the literal starts with zero bytes. It supplies a
    // single value.
    huge_dim += std::string("\0\0\x80?", 4);
    std::string long_path = cache_bytes(256, {}, {});
    // Drops the file count of 0 so that a count of 1 can take its place.
    long_path.resize(long_path.size() - 4);
    put_u32(long_path, 1);
    put_u32(long_path, 0);
    // Announces ten bytes of path where five follow.
    put_u32(long_path, 10);
    long_path += "short";

    // The cuts are counted from the layout: 16 + 12 + 4 * 100 + 2 ends two bytes into the 101st
    // value, and 16 + 6 inside the row's start line. Dropping 4 + 4 + 4 + 5 bytes removes the
    // whole file table. Fifteen bytes are less than a header, which is reported as a magic
    // mismatch even though the magic is right.
    struct Case {
        const char* name;
        std::string bytes;
        const char* failure;
    } cases[] = {
        {"15 bytes", good.substr(0, 15), "embeddings cache magic mismatch"},
        {"other magic", "QVX2" + good.substr(4), "embeddings cache magic mismatch"},
        {"version 2", version2, "embeddings cache version mismatch"},
        {"row of 255 under 256", cache_bytes(256, {{0, 1, std::vector<float>(255, 0.5f)}}, {}),
         "embeddings cache row dim mismatch"},
        {"float cut short", good.substr(0, 16 + 12 + 4 * 100 + 2), "truncated cache"},
        {"row header cut short", good.substr(0, 16 + 6), "truncated cache (u32)"},
        {"rows counted beyond the file", huge_rows, "truncated cache (u32)"},
        {"dimension beyond the file", huge_dim, "truncated cache"},
        {"no file count", good.substr(0, good.size() - 4 - 4 - 4 - 5), "truncated cache (u32)"},
        {"path longer than the rest", long_path, "truncated cache file table"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure_of(c.bytes), c.failure) << c.name;
}

TEST(SemanticCacheReader, FileTableFillsRowPaths) {
    // Four values per row are enough, as the reader takes the dimension from the header. Id 2
    // appears twice, 7 is missing and 9 belongs to no row.
    std::string bytes = cache_bytes(4, {{0, 1, {1, 0, 0, 0}}, {7, 26, {0, 1, 0, 0}}, {2, 51, {0, 0, 1, 0}}},
                                    {{2, "old.txt"}, {0, "src/a.rs"}, {2, "new\xff.txt"}, {9, "unused"}});
    bytes += "trailing bytes are not read";
    const auto rows = parse_embeddings_cache(bytes);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].file, "src/a.rs");
    EXPECT_EQ(rows[0].line, 1u);
    EXPECT_EQ(rows[1].file, "");  // index 7 is not in the table
    EXPECT_EQ(rows[1].line, 26u);
    EXPECT_EQ(rows[2].file, "new\xEF\xBF\xBD.txt");  // the later entry, invalid byte replaced
    EXPECT_EQ(rows[2].values, (std::vector<float>{0, 0, 1, 0}));
}

TEST(SemanticRanking, RowsRankByDotProductStably) {
    // `order` lists positions in `rows`, best first. In the first case, unless words share a slot,
    // "config parse" scores 2/√6, about 0.82, and "file" 1/√3, about 0.58. The two full matches
    // tie, so 3 stays before 4.
    struct Case {
        const char* query;
        std::vector<std::string> rows;
        std::vector<std::size_t> order;
    } cases[] = {
        {"parse config file",
         {"unrelated words here", "file", "config parse", "parse config file", "parse config file"},
         {3, 4, 2, 1, 0}},
        {"", {"alpha", "beta", "gamma"}, {0, 1, 2}},  // all score 0: file order kept
        {"Network_Retry", {"disk io", "network_retry network_retry", "NETWORK_RETRY timeout"}, {1, 2, 0}},
    };
    for (const auto& c : cases) {
        const Embedding q = embed_text_hashed(c.query);
        std::vector<CachedRow> rows;
        for (const auto& text : c.rows) rows.push_back({"", 1, vec(text)});
        EXPECT_EQ(rank_rows(q, rows), c.order) << c.query;
    }

    const Embedding q = embed_text_hashed("alpha");
    // A row of another length scores 0 rather than being read past its end.
    EXPECT_EQ(semantic_score(q, std::vector<float>(255, 1.0f)), 0.0f);  // other length
    // A NaN score would compare false with everything and leave the sort without a valid order, so
    // it has to become 0.
    std::vector<float> all_nan(256, std::nanf(""));
    EXPECT_EQ(semantic_score(q, all_nan), 0.0f);
}

// A repository with source files and its cache under a temporary HOME.
struct Fixture {
    TempEnv env;
    TempDir repo_dir{"qm-semantic-repo"};
    // Initialised from `repo_dir`, so it must stay declared after it.
    std::string repo = repo_dir.path().string();

    void write(const std::string& rel, const std::string& content) {
        fs::create_directories((repo_dir.path() / rel).parent_path());
        test::write_file(repo_dir.path() / rel, content);
    }
    // Replaces any earlier cache. The folder exists by then, because embeddings_cache_path makes
    // it.
    void cache(const std::string& bytes) { test::write_file(embeddings_cache_path(repo), bytes); }
};

// Both ends are included, and the last line gets its line ending too.
std::string numbered_lines(int from, int to, const char* eol = "\n") {
    std::string out;
    for (int i = from; i <= to; ++i) out += "line " + std::to_string(i) + eol;
    return out;
}

TEST(SemanticSearch, AnswersTheBestChunksWithTheirSnippets) {
    Fixture f;
    f.write("src/net.cpp", numbered_lines(1, 30));
    f.write("crlf.txt", numbered_lines(1, 3, "\r\n"));
    f.write("binary.dat", "ok\n\xff\xfe\n");
    std::string wide;
    // Each letter takes two bytes, 900 in all, so the 800 bytes expected below are exactly 400
    // letters and the cut splits none.
    for (int i = 0; i < 450; ++i) wide += "é";
    f.write("wide.txt", wide + "\nsecond\n");
    f.cache(cache_bytes(256,
                        {{0, 26, vec("network retry timeout")},
                         {1, 0, vec("network retry")},
                         {2, 1, vec("retry")},
                         {3, 1, vec("network")},
                         {4, 1, vec("network timeout")},
                         {9, 1, vec("network retry timeout")},
                         {0, 1, vec("disk")}},
                        {{0, "src/net.cpp"}, {1, "crlf.txt"}, {2, "wide.txt"}, {3, "binary.dat"}, {4, "gone.txt"}}));

    const auto hits = semantic_search(f.repo, "Network RETRY timeout", 10);
    ASSERT_EQ(hits.size(), 6u);  // the "disk" chunk scores 0
    EXPECT_EQ(hits[0].file, "src/net.cpp");
    EXPECT_EQ(hits[0].line, 26u);
    EXPECT_EQ(hits[0].preview, "line 26\nline 27\nline 28\nline 29\nline 30");
    EXPECT_EQ(hits[0].repo, f.repo);
    // The query has the same words as the chunk apart from case, so the two unit vectors are equal
    // and their product is 1. The row with index 9 ties with it and comes second because it stands
    // later in the cache.
    EXPECT_NEAR(hits[0].score, 1.0f, 1e-5f);
    EXPECT_EQ(hits[1].file, "");  // index 9 has no path: still a hit, with no snippet
    EXPECT_EQ(hits[1].preview, "");
    for (std::size_t i = 1; i < hits.size(); ++i) EXPECT_GE(hits[i - 1].score, hits[i].score);

    // A missing file is reported as a failure, and an empty citation is returned so that the
    // remaining checks still run.
    auto hit_of = [&](const std::string& file) {
        for (const auto& h : hits)
            if (h.file == file) return h;
        ADD_FAILURE() << "no hit for " << file;
        return CodeCitation{};
    };
    EXPECT_EQ(hit_of("crlf.txt").preview, "line 1\nline 2\nline 3");  // start line 0 reads from the top
    EXPECT_EQ(hit_of("wide.txt").preview, wide.substr(0, 800) + "...");
    EXPECT_EQ(hit_of("binary.dat").preview, "");  // not UTF-8 text
    EXPECT_EQ(hit_of("gone.txt").preview, "");    // no longer readable

    // A query without words embeds to zeros and scores 0 everywhere, which gives an empty answer
    // and not an error.
    EXPECT_EQ(semantic_search(f.repo, "", 10), std::vector<CodeCitation>{});
    EXPECT_EQ(semantic_search(f.repo, "a ! b", 10), std::vector<CodeCitation>{});
}

TEST(SemanticSearch, WantedCountIsClampedAndOtherDimensionsMatchNothing) {
    Fixture f;
    std::vector<Row> rows;
    // All rows tie, so only the clamp decides how many come back. "a.txt" is not written, which
    // costs the hits their snippets but not their place.
    for (std::uint32_t i = 0; i < 60; ++i) rows.push_back({0, i + 1, vec("needle")});
    f.cache(cache_bytes(256, rows, {{0, "a.txt"}}));
    EXPECT_EQ(semantic_search(f.repo, "needle", 0).size(), 1u);
    EXPECT_EQ(semantic_search(f.repo, "needle", 3).size(), 3u);
    EXPECT_EQ(semantic_search(f.repo, "needle", 500).size(), 50u);

    // Rows of 4 values cannot match a query of 256: they score 0 and are dropped without an error.
    f.cache(cache_bytes(4, {{0, 1, {1, 1, 1, 1}}}, {{0, "a.txt"}}));
    EXPECT_EQ(semantic_search(f.repo, "needle", 5), std::vector<CodeCitation>{});
}

TEST(SemanticSearch, MissingCacheIsReportedAndEachPathTextHasItsOwn) {
    Fixture f;
    f.cache(cache_bytes(256, {{0, 1, vec("needle")}}, {{0, "a.txt"}}));
    // Shows that the cache is there, so the failure below comes from the added slash alone.
    EXPECT_EQ(semantic_search(f.repo, "needle", 1).size(), 1u);
    try {
        semantic_search(f.repo + "/", "needle", 1);
        FAIL() << "searched without a cache";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Other);
        EXPECT_EQ(e.payload(), "no embeddings cache for this repo");
    }
}

TEST(SemanticSearch, NeverReadsOutsideTheRepository) {
    Fixture f;
    TempDir outside{"qm-semantic-outside"};
    test::write_file(outside.path() / "secret.txt", "needle SECRET-OUTSIDE\n");
    const std::string secret = (outside.path() / "secret.txt").string();
    f.write("inside.txt", "needle inside\n");
    f.write("sub/keep.txt", "needle kept\n");
    fs::create_symlink(secret, f.repo_dir.path() / "link_out.txt");
    fs::create_directory_symlink(outside.path(), f.repo_dir.path() / "dir_out");
    // The target is relative to the link's own folder, so this link stays inside the repository.
    fs::create_symlink("inside.txt", f.repo_dir.path() / "link_in.txt");
    // "../<outside>/secret.txt" relative to the repository.
    const std::string dotdot = "../" + outside.path().filename().string() + "/secret.txt";
    // Makes sure the path really leads to the file. A path to nothing could not show that reading
    // it is refused.
    ASSERT_TRUE(fs::exists(f.repo_dir.path() / dotdot));

    // Cutting the first three characters removes "../", giving "sub/../../" and the outside
    // folder; "sub" exists thanks to keep.txt. The first five paths lead outside, the last three
    // stay inside.
    const std::vector<std::string> paths = {secret,        dotdot,        "sub/../../" + dotdot.substr(3),
                                            "link_out.txt", "dir_out/secret.txt", "link_in.txt",
                                            "sub/keep.txt", "inside.txt"};
    std::vector<Row> rows;
    std::vector<Entry> table;
    for (std::uint32_t i = 0; i < paths.size(); ++i) {
        // The rows share one vector and tie, so hits come in the order of `paths` and only the
        // path decides which are left out.
        rows.push_back({i, 1, vec("needle")});
        table.push_back({i, paths[i]});
    }
    f.cache(cache_bytes(256, rows, table));

    const auto hits = semantic_search(f.repo, "needle", 50);
    std::vector<std::string> files;
    for (const auto& h : hits) {
        files.push_back(h.file);
        EXPECT_EQ(h.preview.find("SECRET"), std::string::npos) << h.file;
    }
    // Rows that lead outside are dropped entirely, unlike unreadable files, which stay as hits
    // without a snippet. The inner link is listed under its own name, not its target's.
    EXPECT_EQ(files, (std::vector<std::string>{"link_in.txt", "sub/keep.txt", "inside.txt"}));
    EXPECT_EQ(hits[0].preview, "needle inside");

    // Skipped rows still count as looked at: three rows per wanted hit, the first five skipped.
    EXPECT_EQ(semantic_search(f.repo, "needle", 1), std::vector<CodeCitation>{});
    // Two wanted hits allow six rows: five skipped and then link_in.txt.
    EXPECT_EQ(semantic_search(f.repo, "needle", 2).size(), 1u);
    // Nine rows would be allowed, which covers all eight.
    EXPECT_EQ(semantic_search(f.repo, "needle", 3).size(), 3u);
}

}  // namespace
}  // namespace qm::ai
