// qm-gen-assets <dist-folder> <out-prefix> [symbol-name]
//
// Compiles the front end's build output into the program: every file of the folder becomes one
// Brotli stream in <out-prefix>.bin, <out-prefix>.S pulls that blob into a read-only section,
// and <out-prefix>.cpp holds the table (rows, perfect-hash slots, script hashes) and the
// function `qm::assets::<symbol-name>()` (default "embedded_front_end") that returns it.
//
// The output depends on nothing but the folder's contents and the arguments, so rebuilds and
// compiler caches see identical files for identical input. Files are only rewritten when their
// contents change.
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "shell/assets/front_end_assets.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kQuality = 11;
constexpr int kWindowBits = 22;

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct File {
    std::string key;  // "/" + path inside the folder, forward slashes
    fs::path path;
    std::string bytes;
    std::string stored;
    std::optional<std::string> script_hash;
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure("cannot read " + path.string());
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw Failure("cannot read " + path.string());
    return data;
}

// Writes only when the contents differ, through a temporary sibling, so that an unchanged
// output keeps its time stamp and a failed run leaves no half-written file.
void write_if_changed(const fs::path& path, const std::string& content) {
    std::error_code ec;
    if (fs::exists(path, ec)) {
        std::ifstream in(path, std::ios::binary);
        std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in && old == content) return;
    }
    const fs::path tmp = path.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        if (!out) throw Failure("cannot write " + tmp.string());
    }
    fs::rename(tmp, path, ec);
    if (ec) throw Failure("cannot write " + path.string() + ": " + ec.message());
}

std::vector<File> collect(const fs::path& dist) {
    std::vector<File> files;
    std::error_code ec;
    fs::recursive_directory_iterator it(dist, ec), end;
    if (ec) throw Failure("cannot list " + dist.string() + ": " + ec.message());
    for (; it != end; it.increment(ec)) {
        if (ec) throw Failure("cannot list " + dist.string() + ": " + ec.message());
        if (!it->is_regular_file()) continue;
        File f;
        f.path = it->path();
        f.key = "/" + it->path().lexically_relative(dist).generic_string();
        files.push_back(std::move(f));
    }
    if (ec) throw Failure("cannot list " + dist.string() + ": " + ec.message());
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });
    return files;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The page policy admits no inline code, so a page that carries an inline script or
// stylesheet would break at run time: refuse it here. Returns what was found, if anything.
std::optional<std::string> inline_code(std::string_view html_text) {
    const std::string html = ascii_lower(html_text);
    std::size_t pos = 0;
    while ((pos = html.find('<', pos)) != std::string::npos) {
        if (html.compare(pos, 4, "<!--") == 0) {
            const std::size_t close = html.find("-->", pos + 4);
            if (close == std::string::npos) return std::nullopt;
            pos = close + 3;
            continue;
        }
        std::size_t name_end = pos + 1;
        while (name_end < html.size() && (std::isalnum(static_cast<unsigned char>(html[name_end])) || html[name_end] == '-'))
            ++name_end;
        const std::string name = html.substr(pos + 1, name_end - pos - 1);
        if (name != "script" && name != "style") {
            pos = name_end;
            continue;
        }
        // Attributes up to the closing ">", honouring quoted values.
        bool has_src = false;
        std::size_t i = name_end;
        while (i < html.size() && html[i] != '>') {
            if (html_space(html[i]) || html[i] == '/') {
                ++i;
                continue;
            }
            std::size_t attr_end = i;
            while (attr_end < html.size() && !html_space(html[attr_end]) && html[attr_end] != '=' &&
                   html[attr_end] != '>' && html[attr_end] != '/')
                ++attr_end;
            if (html.compare(i, attr_end - i, "src") == 0) has_src = true;
            i = attr_end;
            while (i < html.size() && html_space(html[i])) ++i;
            if (i < html.size() && html[i] == '=') {
                ++i;
                while (i < html.size() && html_space(html[i])) ++i;
                if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                    const std::size_t close = html.find(html[i], i + 1);
                    i = close == std::string::npos ? html.size() : close + 1;
                } else {
                    while (i < html.size() && !html_space(html[i]) && html[i] != '>') ++i;
                }
            }
        }
        if (name == "style") return std::string("an inline <style> element");
        const std::size_t body_start = std::min(i + 1, html.size());
        std::size_t body_end = html.find("</script", body_start);
        if (body_end == std::string::npos) body_end = html.size();
        const bool empty_body = std::all_of(html.begin() + static_cast<std::ptrdiff_t>(body_start),
                                            html.begin() + static_cast<std::ptrdiff_t>(body_end), html_space);
        if (!has_src || !empty_body) return std::string("an inline <script> element");
        pos = body_end;
    }
    return std::nullopt;
}

std::string compress(const std::string& data) {
    std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
    if (size == 0) throw Failure("file too large to compress");
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(kQuality, kWindowBits, BROTLI_MODE_GENERIC, data.size(),
                               reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data())))
        throw Failure("Brotli compression failed");
    out.resize(size);
    return out;
}

std::string script_hash(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr) != 1 || len != 32)
        throw Failure("SHA-256 failed");
    unsigned char b64[64];
    const int n = EVP_EncodeBlock(b64, digest, static_cast<int>(len));
    return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

std::string sha256_hex(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr) != 1)
        throw Failure("SHA-256 failed");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 15]);
    }
    return out;
}

// Quality 11 is slow on large files, so the files are shared out over threads, largest first.
void compress_all(std::vector<File>& files) {
    std::vector<std::size_t> order(files.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return files[a].bytes.size() > files[b].bytes.size(); });

    std::atomic<std::size_t> next{0};
    std::mutex error_lock;
    std::string first_error;
    const auto work = [&] {
        for (;;) {
            const std::size_t n = next.fetch_add(1);
            if (n >= order.size()) return;
            File& f = files[order[n]];
            try {
                f.stored = compress(f.bytes);
                if (f.key.ends_with(".js")) f.script_hash = script_hash(f.bytes);
            } catch (const std::exception& e) {
                std::lock_guard lock(error_lock);
                if (first_error.empty()) first_error = f.key + ": " + e.what();
            }
        }
    };
    const std::size_t threads =
        std::max<std::size_t>(1, std::min<std::size_t>(std::thread::hardware_concurrency(), files.size()));
    std::vector<std::thread> pool;
    for (std::size_t i = 1; i < threads; ++i) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer threads only make it slower
        }
    }
    work();
    for (auto& t : pool) t.join();
    if (!first_error.empty()) throw Failure(first_error);
}

std::uint64_t splitmix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

struct Placement {
    std::uint64_t seed;
    std::vector<std::uint32_t> slots;  // row index + 1, 0 for an empty slot
};

// A seed that gives every key a slot of its own: the lookup is then one hash and one
// comparison. Starts with the smallest power of two and doubles it when no seed is found.
Placement place(const std::vector<File>& files) {
    constexpr std::uint64_t kTriesPerSize = 1u << 20;
    const std::size_t n = files.size();
    for (std::size_t size = std::bit_ceil(std::max<std::size_t>(n, 1)); size <= (std::size_t{1} << 26); size *= 2) {
        std::vector<std::uint64_t> stamp(size, 0);
        for (std::uint64_t attempt = 1; attempt <= kTriesPerSize; ++attempt) {
            const std::uint64_t seed = splitmix(attempt ^ (static_cast<std::uint64_t>(size) << 40));
            bool clash = false;
            for (const File& f : files) {
                const std::size_t slot = qm::assets::key_hash(f.key, seed) & (size - 1);
                if (stamp[slot] == attempt) {
                    clash = true;
                    break;
                }
                stamp[slot] = attempt;
            }
            if (clash) continue;
            Placement p{seed, std::vector<std::uint32_t>(size, 0)};
            for (std::size_t i = 0; i < n; ++i)
                p.slots[qm::assets::key_hash(files[i].key, seed) & (size - 1)] = static_cast<std::uint32_t>(i + 1);
            return p;
        }
    }
    throw Failure("found no seed that gives every key its own slot");
}

// A C++ string literal for any bytes; octal escapes keep the next character from joining in.
std::string cpp_literal(std::string_view s) {
    std::string out = "\"";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
            out.push_back(ch);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"sv";
}

std::string asm_string(std::string_view s) {
    std::string out = "\"";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out.push_back(ch);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

bool valid_symbol(std::string_view s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

int run(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::cerr << "usage: qm-gen-assets <dist-folder> <out-prefix> [symbol-name]\n";
        return 2;
    }
    const fs::path dist = argv[1];
    const fs::path prefix = fs::absolute(argv[2]);
    const std::string symbol = argc == 4 ? argv[3] : "embedded_front_end";
    if (!valid_symbol(symbol)) throw Failure("the symbol name \"" + symbol + "\" is not a C++ identifier");

    std::error_code ec;
    if (!fs::is_directory(dist, ec))
        throw Failure("the front-end folder " + dist.string() +
                      " does not exist; build the front end first (npm run build in frontend/)");
    if (!fs::is_regular_file(dist / "index.html", ec))
        throw Failure("the front-end folder " + dist.string() +
                      " has no index.html; build the front end first (npm run build in frontend/)");

    std::vector<File> files = collect(dist);
    for (File& f : files) f.bytes = read_file(f.path);
    for (const File& f : files) {
        if (!f.key.ends_with(".html")) continue;
        if (auto found = inline_code(f.bytes))
            throw Failure(f.key + " carries " + *found +
                          "; the page policy allows no inline code: move it into a file of its own");
    }
    compress_all(files);
    const Placement placement = place(files);

    std::string blob;
    std::vector<std::size_t> offsets;
    for (const File& f : files) {
        offsets.push_back(blob.size());
        blob += f.stored;
    }

    const std::string blob_symbol = "qm_front_end_blob_" + symbol;
    const fs::path bin_path = prefix.string() + ".bin";

    std::ostringstream s;
    s << "/* Generated by qm-gen-assets; do not edit. */\n"
      << "\t.section .rodata.qm_front_end_" << symbol << ",\"a\"\n"
      << "\t.balign 16\n"
      << "\t.globl " << blob_symbol << "\n"
      << "\t.hidden " << blob_symbol << "\n"
      << "\t.type " << blob_symbol << ", %object\n"
      << "\t.size " << blob_symbol << ", " << blob.size() << "\n"
      << blob_symbol << ":\n"
      << "\t.incbin " << asm_string(bin_path.string()) << "\n"
      << "/* Names the blob's contents, so that this file (and its object) changes with them. */\n"
      << "\t.set .Lqm_front_end_sha256_" << sha256_hex(blob) << ", 0\n"
      << "\t.section .note.GNU-stack,\"\",%progbits\n";

    std::ostringstream c;
    c << "// Generated by qm-gen-assets; do not edit.\n"
      << "#include <cstdint>\n#include <span>\n#include <string_view>\n#include <utility>\n\n"
      << "#include \"shell/assets/front_end_assets.hpp\"\n\n"
      << "extern \"C\" __attribute__((visibility(\"hidden\"))) const std::uint8_t " << blob_symbol << "["
      << blob.size() << "];\n\n"
      << "namespace qm::assets {\nnamespace {\n\nusing namespace std::string_view_literals;\n\n";

    c << "constexpr AssetRow kRows[] = {\n";
    for (std::size_t i = 0; i < files.size(); ++i)
        c << "    {" << cpp_literal(files[i].key) << ", {" << blob_symbol << " + " << offsets[i] << ", "
          << files[i].stored.size() << "}},\n";
    c << "};\n\n";

    c << "constexpr std::uint32_t kSlots[" << placement.slots.size() << "] = {";
    for (std::size_t i = 0; i < placement.slots.size(); ++i) {
        c << (i % 16 == 0 ? "\n    " : " ") << placement.slots[i] << ",";
    }
    c << "\n};\n\n";

    std::vector<const File*> scripts;
    for (const File& f : files)
        if (f.script_hash) scripts.push_back(&f);
    if (scripts.empty()) {
        c << "constexpr std::span<const std::string_view> kScriptHashes{};\n\n";
    } else {
        c << "constexpr std::string_view kScriptHashes[] = {\n";
        for (const File* f : scripts) c << "    " << cpp_literal(*f->script_hash) << ",\n";
        c << "};\n\n";
    }

    // Pages carry no inline code (checked above), so each page's own list is empty.
    c << "constexpr std::pair<std::string_view, std::span<const std::string_view>> kPages[] = {\n";
    for (const File& f : files)
        if (f.key.ends_with(".html")) c << "    {" << cpp_literal(f.key) << ", {}},\n";
    c << "};\n\n";

    c << "constexpr AssetTableData kTable{kRows, kSlots, 0x" << std::hex << placement.seed << std::dec
      << "ULL, kScriptHashes, kPages};\n\n"
      << "}  // namespace\n\n"
      << "const FrontEndAssets& " << symbol << "() {\n"
      << "    static const FrontEndAssets assets(kTable);\n"
      << "    return assets;\n"
      << "}\n\n"
      << "}  // namespace qm::assets\n";

    write_if_changed(bin_path, blob);
    write_if_changed(prefix.string() + ".S", s.str());
    write_if_changed(prefix.string() + ".cpp", c.str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "qm-gen-assets: " << e.what() << "\n";
        return 1;
    }
}
