/*
 * Turns text into hashed word vectors, decodes the cache of such vectors and searches it.
 * semantic_search drives the rest: it finds the cache by a hash of the repository's path text,
 * parses it, embeds the query, ranks the rows by dot product and reads previews for the best ones.
 * Index and search must share embed_text_hashed and embeddings_cache_path, or scores lose their
 * meaning and caches are not found. The cache holds no source text, so previews come from the
 * files as they stand at search time.
 */
#include "features/ai/semantic_cache.hpp"

#include <fcntl.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/dirs.hpp"
#include "core/platform/files.hpp"
#include "core/platform/regex.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "features/ai/foundation.hpp"

namespace qm::ai {
namespace fs = std::filesystem;
namespace {

// Has to equal the kChunkLines of semantic_index.hpp, a separate constant, for a preview to cover
// the lines its chunk was embedded from.
constexpr std::size_t kChunkLines = 25;
// Counted in code points, not bytes.
constexpr std::size_t kPreviewChars = 400;
constexpr std::uint32_t kMaxHits = 50;

// Starts at the highest byte and shifts down to p[0], so the result does not depend on the host's
// byte order or on the alignment of p.
std::uint64_t load_le64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// The four words of SipHash. The order of the additions, rotations and xors is fixed by the
// algorithm; any change gives other hashes and so other cache file names.
struct SipState {
    std::uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }
    // One round per 8-byte block is the 1 in SipHash-1-3; the 3 is the number of closing rounds in
    // siphash13.
    void absorb(std::uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

// Creates the folder with its parents when it cannot be examined, private to the user (the index
// shows what the code says); an existing path is used as it is.
void ensure_dir(const fs::path& dir) {
    std::error_code ec;
    (void)fs::status(dir, ec);
    if (!ec) return;
    fs::create_directories(dir, ec);
    if (ec) throw AppError::io_errno(ec.value());
    // create_directories leaves a mode that depends on the umask, so owner-only access is set as a
    // second step.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec) throw AppError::io_errno(ec.value());
}

AppError cache_error(const char* text) { return AppError::other(text); }

// Expects pos to be within bytes, because the unsigned subtraction would wrap otherwise. The
// parser keeps to this, as pos moves only after a length check.
float read_cache_f32(std::string_view bytes, std::size_t& pos) {
    if (bytes.size() - pos < 4) throw cache_error("truncated cache");
    std::size_t p = pos;
    const std::uint32_t raw = read_cache_u32(bytes, p);
    pos = p;
    return std::bit_cast<float>(raw);
}

// Whether the relative path stays inside the folder it is joined to, by its text alone.
bool stays_inside_by_text(std::string_view file) {
    if (!file.empty() && file.front() == '/') return false;
    // A NUL byte would end the path early in the system calls, so the file opened would differ
    // from the text checked.
    if (file.find('\0') != std::string_view::npos) return false;
    // Compares whole components: "a..b/c.cpp" passes, while "src/../x.cpp" is refused even though
    // it would resolve inside the folder.
    for (const auto& part : fs::path(std::string(file))) {
        if (part == "..") return false;
    }
    return true;
}

// Compares component by component, so "/repo2/a" is not within "/repo" as a plain prefix test
// would say. Equal paths count as within. Links are not resolved here, so the caller passes
// canonical paths.
bool is_within(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty() && std::next(o) == outer.end()) break;  // a trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

std::string snippet_of(std::string_view text, std::uint32_t line) {
    const std::size_t skip = line == 0 ? 0 : line - 1;
    std::string out;
    std::size_t index = 0, taken = 0, pos = 0;
    while (pos < text.size() && taken < kChunkLines) {
        const std::size_t feed = text.find('\n', pos);
        const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
        const std::size_t next = feed == std::string_view::npos ? text.size() : feed + 1;
        std::string_view one = text.substr(pos, end - pos);
        // Only a '\r' directly before a '\n' belongs to the line ending; one at the very end of
        // the text is kept.
        if (feed != std::string_view::npos && !one.empty() && one.back() == '\r') one.remove_suffix(1);
        if (index >= skip) {
            if (taken > 0) out += '\n';
            out.append(one);
            ++taken;
        }
        ++index;
        pos = next;
    }
    std::size_t chars = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the cut at
        // i falls between characters. It is made only when a 401st character exists: a snippet of
        // exactly 400 gets no "...".
        if ((static_cast<unsigned char>(out[i]) & 0xC0) == 0x80) continue;
        if (chars == kPreviewChars) {
            out.resize(i);
            out += "...";
            break;
        }
        ++chars;
    }
    return out;
}

}  // namespace

std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0, std::uint64_t k1) {
    SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
               k1 ^ 0x7465646279746573ULL};
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    // Full 8-byte blocks are absorbed first. For 13 bytes, whole is 8 and the remaining 5 bytes go
    // into the low end of the last block.
    const std::size_t whole = n - n % 8;
    for (std::size_t i = 0; i < whole; i += 8) s.absorb(load_le64(p + i));
    // The length modulo 256 sits in the top byte, and this block is absorbed even when no bytes
    // remain, so inputs that differ only in trailing zero bytes still hash differently.
    std::uint64_t last = static_cast<std::uint64_t>(n & 0xFF) << 56;
    for (std::size_t i = whole; i < n; ++i) last |= static_cast<std::uint64_t>(p[i]) << (8 * (i - whole));
    s.absorb(last);
    s.v2 ^= 0xFF;
    for (int r = 0; r < 3; ++r) s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

// The exact text is hashed, without normalizing it: "/work/app" and "/work/app/" name different
// caches, so refresh and search must be given the same spelling.
std::string embeddings_cache_file_name(std::string_view repo_path) {
    std::string fed(repo_path);
    // 0xFF never occurs in valid UTF-8. It is part of the hashed input, so leaving it out would
    // change every cache name.
    fed += '\xFF';
    return fmt::format("{:016x}.bin", siphash13(fed));
}

Embedding embed_text_hashed(std::string_view text) {
    // Compiled once, on the first call, and shared by later calls.
    static const regex::Regex word = [] {
        auto compiled = regex::Regex::compile(R"([\p{Alphabetic}\p{N}_]+)", {.subjects_are_valid_utf8 = true});
        if (!compiled) throw AppError::other("word pattern: " + compiled.error().message);
        return std::move(*compiled);
    }();
    Embedding v{};
    // The pattern is compiled on the promise of valid UTF-8 subjects, and this conversion keeps
    // that promise for any input.
    const std::string subject = utf8::lossy(text);
    bool any = false;
    word.for_each_match(subject, [&](const regex::Match& m) {
        // The length is in bytes: "x" is ignored, but a single "é", two bytes long, counts as a
        // word.
        if (m.end - m.begin < 2) return;
        any = true;
        // 32-bit FNV-1a over the lowercased word, where unsigned overflow is part of the hash. The
        // remainder picks the slot and the lowest bit the sign, so a repeated word adds up in one
        // slot.
        std::uint32_t h = 2166136261u;
        for (unsigned char c : utf8::to_lower(std::string_view(subject).substr(m.begin, m.end - m.begin))) {
            h ^= c;
            h *= 16777619u;
        }
        v[h % kEmbeddingDim] += (h & 1) ? -1.0f : 1.0f;
    });
    // A text without words stays all zeros and scores 0 against everything, so semantic_search
    // returns no hits for such a query.
    if (!any) return v;
    float sum = 0;
    for (float x : v) sum += x * x;
    if (sum > 0) {
        // Scales to length 1, which makes the dot product of two vectors their cosine and takes
        // text length out of the score. For "foo foo" one slot holds 2 or -2, the norm is 2 and
        // the slot ends as 1 or -1.
        const float norm = std::sqrt(sum);
        for (float& x : v) x /= norm;
    }
    return v;
}

// Without a home folder the AI data folder stands in. Otherwise the call may create the folder, so
// even a search can write to disk.
fs::path embeddings_root_dir() {
    const auto home = dirs::home_dir();
    if (!home) return ai_data_dir();
    fs::path root = *home / ".qvx";
    ensure_dir(root);
    return root;
}

fs::path embeddings_cache_path(std::string_view repo_path) {
    fs::path dir = embeddings_root_dir() / "embeddings";
    ensure_dir(dir);
    return dir / embeddings_cache_file_name(repo_path);
}

std::uint32_t read_cache_u32(std::string_view bytes, std::size_t& pos) {
    // Testing pos first keeps the unsigned subtraction from wrapping. pos is left unchanged when
    // this throws.
    if (pos > bytes.size() || bytes.size() - pos < 4) throw cache_error("truncated cache (u32)");
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + pos;
    pos += 4;
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Decodes what encode_embeddings_cache writes: a 16-byte header, the rows, then the file table.
// Rows name files by id and the table comes after them, so the ids are kept aside in indices and
// resolved at the end. A truncated or inconsistent input throws and no partial result is returned.
std::vector<CachedRow> parse_embeddings_cache(std::string_view bytes) {
    if (bytes.size() < 16 || bytes.substr(0, 4) != "QVX1") throw cache_error("embeddings cache magic mismatch");
    std::size_t pos = 4;
    if (read_cache_u32(bytes, pos) != 1) throw cache_error("embeddings cache version mismatch");
    const std::uint32_t dim = read_cache_u32(bytes, pos);
    const std::uint32_t count = read_cache_u32(bytes, pos);

    std::vector<CachedRow> rows;
    std::vector<std::uint32_t> indices;
    // The count comes from the file, so the reservation is capped by what the remaining bytes
    // could hold at 12 bytes per row at least. With 120 bytes left, a count of a million reserves
    // room for 10 rows.
    rows.reserve(std::min<std::size_t>(count, (bytes.size() - pos) / 12));
    indices.reserve(rows.capacity());
    for (std::uint32_t r = 0; r < count; ++r) {
        indices.push_back(read_cache_u32(bytes, pos));
        CachedRow row;
        row.line = read_cache_u32(bytes, pos);
        const std::uint32_t n = read_cache_u32(bytes, pos);
        if (n != dim) throw cache_error("embeddings cache row dim mismatch");
        row.values.reserve(std::min<std::size_t>(n, (bytes.size() - pos) / 4));
        for (std::uint32_t j = 0; j < n; ++j) row.values.push_back(read_cache_f32(bytes, pos));
        rows.push_back(std::move(row));
    }

    std::vector<std::pair<std::uint32_t, std::string>> table;  // later entries win
    const std::uint32_t files = read_cache_u32(bytes, pos);
    for (std::uint32_t f = 0; f < files; ++f) {
        const std::uint32_t index = read_cache_u32(bytes, pos);
        const std::uint32_t length = read_cache_u32(bytes, pos);
        if (bytes.size() - pos < length) throw cache_error("truncated cache file table");
        std::string path = utf8::lossy(bytes.substr(pos, length));
        pos += length;
        // A repeated id replaces the earlier path, which leaves ids unique for the binary search
        // below.
        auto known = std::find_if(table.begin(), table.end(), [&](const auto& e) { return e.first == index; });
        if (known != table.end())
            known->second = std::move(path);
        else
            table.emplace_back(index, std::move(path));
    }
    std::sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto it = std::lower_bound(table.begin(), table.end(), indices[i],
                                   [](const auto& e, std::uint32_t key) { return e.first < key; });
        // A row whose id is not in the table keeps its file field as constructed; the parse does
        // not fail for it.
        if (it != table.end() && it->first == indices[i]) rows[i].file = it->second;
    }
    return rows;
}

float semantic_score(const Embedding& query, const std::vector<float>& values) {
    // A cache with another dimension parses but scores 0 throughout, so it yields no hits.
    if (values.size() != query.size()) return 0;
    float sum = 0;
    for (std::size_t i = 0; i < query.size(); ++i) sum += query[i] * values[i];
    // NaN has no place in an ordering, and std::stable_sort in rank_rows needs a consistent one.
    return std::isnan(sum) ? 0.0f : sum;
}

// Returns row indices, best first, and leaves the rows where they are. Ties keep cache order:
// scores 0.2, 0.9, 0.2 give 1, 0, 2.
std::vector<std::size_t> rank_rows(const Embedding& query, const std::vector<CachedRow>& rows) {
    std::vector<float> scores;
    scores.reserve(rows.size());
    for (const auto& row : rows) scores.push_back(semantic_score(query, row.values));
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return scores[a] > scores[b]; });
    return order;
}

// The two empty answers differ: nullopt means the path leads outside the repository and the caller
// drops the hit, while an empty string means the text could not be had and the hit stays without a
// preview.
std::optional<std::string> read_chunk_preview(const fs::path& repo, std::string_view file, std::uint32_t line) {
    // Comes before the join below, because joining an absolute path would replace the repository
    // folder altogether.
    if (!stays_inside_by_text(file)) return std::nullopt;
    std::error_code ec;
    const fs::path root = fs::canonical(repo, ec);
    if (ec) return std::string();
    // Resolves links first, so is_within judges where the file really lies and not how its path is
    // spelled.
    const fs::path target = fs::canonical(repo / fs::path(std::string(file)), ec);
    if (ec) return std::string();
    if (!is_within(target, root)) return std::nullopt;
    // The resolved path has no links left: one that appears now is not followed.
    auto text = files::read_file(target, O_NOFOLLOW);
    if (!text || !utf8::is_valid(*text)) return std::string();
    return snippet_of(*text, line);
}

std::vector<CodeCitation> semantic_search(std::string_view repo_path, std::string_view query, std::uint32_t wanted) {
    const fs::path cache = embeddings_cache_path(repo_path);
    std::error_code ec;
    (void)fs::status(cache, ec);
    if (ec) throw cache_error("no embeddings cache for this repo");
    auto bytes = files::read_file(cache);
    if (!bytes) throw AppError::io_errno(bytes.error());
    const std::vector<CachedRow> rows = parse_embeddings_cache(*bytes);

    const Embedding q = embed_text_hashed(query);
    const std::vector<std::size_t> order = rank_rows(q, rows);
    // A request for 0 gives 1 hit at most, one for 200 gives 50.
    const std::uint32_t k = std::clamp<std::uint32_t>(wanted, 1, kMaxHits);
    const fs::path repo{std::string(repo_path)};
    std::vector<CodeCitation> hits;
    // Looks at up to three rows per wanted hit, so dropped rows can be made up for without reading
    // previews through the whole index: with k at 5, at most the 15 best rows are tried.
    for (std::size_t v = 0; v < order.size() && v < 3 * std::size_t{k} && hits.size() < k; ++v) {
        const CachedRow& row = rows[order[v]];
        const float score = semantic_score(q, row.values);
        // Rows that share nothing with the query are left out, so fewer than k hits, or none, may
        // come back.
        if (!(score > 0)) continue;
        auto preview = read_chunk_preview(repo, row.file, row.line);
        if (!preview) continue;
        hits.push_back({std::string(repo_path), row.file, row.line, std::move(*preview), score});
    }
    return hits;
}

}  // namespace qm::ai
