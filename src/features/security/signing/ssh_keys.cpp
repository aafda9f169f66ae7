#include "features/security/signing/ssh_keys.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "core/config/text.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/dirs.hpp"
#include "core/platform/files.hpp"
#include "core/platform/utf8.hpp"
#include "features/security/signing/tools.hpp"

namespace qm::security {
namespace fs = std::filesystem;

namespace {

std::vector<std::string> words_of(std::string_view s) {
    std::vector<std::string> out;
    for (std::string_view w : credentials::text::words(s)) out.emplace_back(w);
    return out;
}

std::optional<fs::path> ssh_dir() {
    auto home = dirs::home_dir();
    if (!home) return std::nullopt;
    return *home / ".ssh";
}

std::set<std::string> agent_fingerprints() {
    std::set<std::string> out;
    ToolRun run = run_tool("ssh-add", {"-l"});
    if (!run.ok()) return out;
    std::string_view text = run.out;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        auto w = words_of(line);
        if (w.size() >= 2) out.insert(w[1]);
    }
    return out;
}

// The cipher name an "openssh-key-v1" container declares; nothing for any other text.
std::optional<std::string> openssh_cipher(std::string_view text) {
    static constexpr std::string_view kBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
    static constexpr std::string_view kEnd = "-----END OPENSSH PRIVATE KEY-----";
    std::size_t b = text.find(kBegin);
    if (b == std::string_view::npos) return std::nullopt;
    b += kBegin.size();
    std::size_t e = text.find(kEnd, b);
    if (e == std::string_view::npos) return std::nullopt;
    std::string b64;
    // The header's magic and cipher name sit in the first few dozen bytes.
    for (char c : text.substr(b, e - b)) {
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t') continue;
        b64.push_back(c);
        if (b64.size() >= 128) break;
    }
    b64.resize(b64.size() - b64.size() % 4);
    std::string raw(b64.size(), '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(raw.data()),
                            reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
    if (n < 0) return std::nullopt;
    raw.resize(static_cast<std::size_t>(n));
    static constexpr std::string_view kMagic("openssh-key-v1\0", 15);
    if (!std::string_view(raw).starts_with(kMagic) || raw.size() < kMagic.size() + 4) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(raw.data()) + kMagic.size();
    std::uint32_t len = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    if (kMagic.size() + 4 + len > raw.size()) return std::nullopt;
    return raw.substr(kMagic.size() + 4, len);
}

SshKeyInfo describe_key(const fs::path& dir, const std::string& name, const std::set<std::string>& agent) {
    SshKeyInfo info;
    const fs::path priv = dir / name;
    const fs::path pub = dir / (name + ".pub");
    info.path = utf8::lossy(priv.string());
    info.kind = "?";
    if (auto text = files::read_file(pub)) {
        std::string_view first(*text);
        first = first.substr(0, first.find('\n'));
        if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
        auto w = words_of(utf8::lossy(first));
        if (w.size() >= 2) {
            info.kind = w[0];
            if (w.size() > 2) {
                std::string comment;
                for (std::size_t i = 2; i < w.size(); ++i) comment += (i > 2 ? " " : "") + w[i];
                info.comment = comment;
            }
        }
    }
    ToolRun fp = run_tool("ssh-keygen", {"-lf", pub.string()});
    if (fp.ok()) {
        auto w = words_of(fp.out);
        if (w.size() >= 2) info.fingerprint = w[1];
    }
    info.in_agent = info.fingerprint && agent.contains(*info.fingerprint);
    if (auto bytes = files::read_file(priv)) info.has_passphrase = private_key_has_passphrase(*bytes);
    return info;
}

}  // namespace

bool private_key_has_passphrase(std::string_view key_text) {
    if (auto cipher = openssh_cipher(key_text)) return *cipher != "none";
    const std::string head = utf8::lossy(key_text.substr(0, 4096));
    return head.find("ENCRYPTED") != std::string::npos || head.find("aes256-ctr") != std::string::npos ||
           head.find("aes128-ctr") != std::string::npos;
}

std::vector<SshKeyInfo> list_ssh_keys() {
    auto dir = ssh_dir();
    if (!dir) return {};
    std::error_code ec;
    const auto st = fs::symlink_status(*dir, ec);
    if (ec || !fs::exists(st)) return {};
    const auto agent = agent_fingerprints();
    std::vector<SshKeyInfo> out;
    fs::directory_iterator it(*dir, ec);
    if (ec) throw AppError::io_errno(ec.value());
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) throw AppError::io_errno(ec.value());
        std::error_code st;
        if (fs::status(it->path(), st).type() != fs::file_type::regular || st) continue;
        const std::string name = it->path().filename().string();
        if (!utf8::is_valid(name) || !name.starts_with("id_") || name.ends_with(".pub")) continue;
        out.push_back(describe_key(*dir, name, agent));
    }
    if (ec) throw AppError::io_errno(ec.value());
    std::stable_sort(out.begin(), out.end(), [](const SshKeyInfo& a, const SshKeyInfo& b) { return a.path < b.path; });
    return out;
}

void ssh_agent_add(const std::string& path) {
    // "--" first: a path such as "-D" is a file to add, never an option (which could empty the agent).
    ToolRun run = run_tool("ssh-add", {"--", path});
    if (!run.started) throw AppError::other(fmt::format("ssh-add failed to start: {}", os_error_text(run.start_errno)));
    if (run.exit_code != 0) throw AppError::other(fmt::format("ssh-add failed: {}", run.err));
}

void ssh_agent_remove(const std::string& path) {
    ToolRun run = run_tool("ssh-add", {"-d", "--", path});
    if (!run.started) throw AppError::other(fmt::format("ssh-add -d failed to start: {}", os_error_text(run.start_errno)));
    if (run.exit_code != 0) throw AppError::other(fmt::format("ssh-add -d failed: {}", run.err));
}

bool plain_key_file_name(std::string_view filename) {
    return !filename.empty() && filename != "." && filename != ".." && !filename.starts_with('-') &&
           filename.find('/') == std::string_view::npos && filename.find('\0') == std::string_view::npos;
}

SshKeyInfo generate_ssh_key(const GenerateRequest& req) {
    if (!tool_present("ssh-keygen", {"-V"}))
        throw AppError::other("ssh-keygen is not on PATH. Install OpenSSH client and retry.");
    if (req.kind != "rsa" && req.kind != "ecdsa" && req.kind != "ed25519") throw AppError::invalid("unsupported key kind");
    if (!plain_key_file_name(req.filename))
        throw AppError::invalid(
            fmt::format("key file name '{}' must be a plain file name inside the SSH folder", req.filename));
    // The key list shows the pairs named "id_..." only: a pair named otherwise would be written
    // and then missing from the answer, the list and the audit trail.
    if (!req.filename.starts_with("id_"))
        throw AppError::invalid(fmt::format(
            "key file name '{}' must begin with \"id_\" (such as id_{}), the names the key list shows",
            req.filename, req.filename));
    auto dir = ssh_dir();
    if (!dir) throw AppError::other("no home dir");
    std::error_code ec;
    fs::create_directories(*dir, ec);
    if (ec) throw AppError::io_errno(ec.value());
    const fs::path key = *dir / req.filename;
    const fs::path pub = *dir / (req.filename + ".pub");
    // Neither half of an existing pair is ever replaced (ssh-keygen would overwrite the ".pub").
    for (const fs::path& p : {key, pub}) {
        std::error_code there;
        const fs::file_status st = fs::symlink_status(p, there);
        if (st.type() != fs::file_type::not_found && st.type() != fs::file_type::none)
            throw AppError::invalid(fmt::format("key file '{}' already exists; refusing to overwrite", p.string()));
    }
    std::vector<std::string> args = {"-t", req.kind, "-f", key.string(), "-N", ""};
    if (req.comment) {
        args.push_back("-C");
        args.push_back(*req.comment);
    }
    ToolRun run = run_tool("ssh-keygen", args);
    if (!run.started) throw AppError::other(fmt::format("ssh-keygen failed to start: {}", os_error_text(run.start_errno)));
    if (run.exit_code != 0) throw AppError::other(fmt::format("ssh-keygen failed: {}", run.err));
    for (auto& k : list_ssh_keys())
        if (k.path == key.string()) return k;
    throw AppError::other("generated key not visible");
}

}  // namespace qm::security
