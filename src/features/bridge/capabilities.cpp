#include "features/bridge/capabilities.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <limits>
#include <system_error>

#include <fmt/format.h>
#include <openssl/crypto.h>

#include "core/config/os_store.hpp"
#include "core/config/vault.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/env.hpp"
#include "core/platform/files.hpp"
#include "core/platform/log.hpp"
#include "core/platform/uuid.hpp"
#include "features/bridge/approval.hpp"

namespace qm::bridge {
namespace fs = std::filesystem;
namespace {

// Keys both sides of every token comparison; 21 bytes, naming the scheme and its version.
constexpr std::string_view kCapabilityLabel = "qvx-mcp-capability-v1";
static_assert(kCapabilityLabel.size() == 21);

spdlog::logger& logger() { return log::logger("quillmoor_lib::mcp_bridge"); }

}  // namespace

std::string new_capability_token() { return uuid::new_v4_simple() + uuid::new_v4_simple(); }

bool mcp_capability_matches(std::string_view stored, std::string_view presented) {
    // The digests of the last stored tokens (read, write, approval) are kept on this thread for
    // the next comparisons; finding one compares stored texts only, never what a client sent.
    struct Kept {
        std::string stored;
        std::string digest;
    };
    thread_local std::array<Kept, 4> kept;
    thread_local std::size_t next = 0;
    const std::string* stored_digest = nullptr;
    for (const Kept& k : kept)
        if (!k.digest.empty() && k.stored == stored) stored_digest = &k.digest;
    if (!stored_digest) {
        Kept& slot = kept[next++ % kept.size()];
        slot = Kept{std::string(stored), digest::hmac_sha256(stored, kCapabilityLabel)};
        stored_digest = &slot.digest;
    }
    // Both digests are 32 bytes whatever the lengths of the texts.
    const std::string b = digest::hmac_sha256(presented, kCapabilityLabel);
    return CRYPTO_memcmp(stored_digest->data(), b.data(), b.size()) == 0;
}

bool smoke_mode_compiled() {
#ifdef QM_BRIDGE_SMOKE
    return true;
#else
    return false;
#endif
}

std::optional<fs::path> capability_export_dir() {
    if (!smoke_mode_compiled()) return std::nullopt;
    auto value = env::get(kSmokeCapDirVar);
    if (!value || value->empty()) return std::nullopt;
    fs::path dir(*value);
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        if (errno == ENOENT) return dir;  // made owner-only when the first token is written
    } else if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700) {
        return dir;
    }
    // Tokens written where others can read them, or through a link someone else placed, would
    // hand out the bridge: such a folder is not used.
    static std::atomic<bool> warned = false;
    if (!warned.exchange(true))
        logger().warn("QVX_SMOKE_CAP_DIR {} is not used: it must be a folder of this user with mode 0700", dir.string());
    return std::nullopt;
}

// A file left by an earlier run would keep its mode while the token is written into it, so it
// goes first (a planted link is removed, not followed) and the file is made new, the owner's only.
std::expected<void, int> write_owner_only_file(const fs::path& file, std::string_view value) {
    std::error_code ec;
    fs::remove(file, ec);
    return files::write_file(file, value, 0600, O_NOFOLLOW | O_EXCL);
}

void store_smoke_capability_file(const fs::path& dir, std::string_view name, std::string_view value) {
    std::error_code ec;
    const bool existed = fs::is_directory(dir, ec);
    if (!existed) {
        fs::create_directories(dir, ec);
        if (ec) throw AppError::other(fmt::format("failed to create QVX_SMOKE_CAP_DIR {}: {}", dir.string(), ec.message()));
        ::chmod(dir.c_str(), 0700);
    }
    const fs::path file = dir / std::string(name);
    if (auto written = write_owner_only_file(file, value); !written)
        throw AppError::other(fmt::format("failed to write smoke capability {}: {}", file.string(), os_error_text(written.error())));
}

void write_smoke_capability(std::string_view name, std::string_view value) {
    if (auto dir = capability_export_dir()) store_smoke_capability_file(*dir, name, value);
}

void remove_smoke_capability(std::string_view name) {
    if (auto dir = capability_export_dir()) {
        std::error_code ec;
        fs::remove(*dir / std::string(name), ec);
    }
}

void erase_vault_item(std::string_view name) noexcept {
    try {
        credentials::os_credential_erase(credentials::vault_item_key(name, std::nullopt), credentials::VAULT_LABEL);
    } catch (...) {
    }
}

void rotate_mcp_capabilities(McpAccessState& access) {
    const std::string read = new_capability_token();
    const std::string write = new_capability_token();
    const auto dir = capability_export_dir();

    std::optional<AppError> first_failure;
    for (auto [item, token] : {std::pair{kReadTokenItem, &read}, std::pair{kWriteTokenItem, &write}}) {
        try {
            credentials::vault_set(item, std::nullopt, *token);
        } catch (const AppError& e) {
            if (!first_failure) first_failure = e;
        }
    }
    bool vault_ok = true;
    if (!first_failure) {
        erase_vault_item(kApprovalTokenItem);
    } else {
        if (!dir) throw *first_failure;
        logger().warn("mcp vault capability store failed; continuing via QVX_SMOKE_CAP_DIR: {}", first_failure->text());
        vault_ok = false;
    }

    if (dir) {
        write_smoke_capability(kReadTokenItem, read);
        write_smoke_capability(kWriteTokenItem, write);
        remove_smoke_capability(kApprovalTokenItem);
        const fs::path ready = *dir / "ready";
        const std::string marker = fmt::format("vault_ok={}\ngeneration_pending=1\n", vault_ok ? "true" : "false");
        if (auto written = write_owner_only_file(ready, marker); !written) {
            const std::string text = os_error_text(written.error());
            if (!vault_ok)
                throw AppError::other(fmt::format("failed to write smoke cap ready marker {}: {}", ready.string(), text));
            logger().warn("failed to write smoke cap ready marker: {}", text);
        }
    }

    access.read_token = std::make_shared<const std::string>(read);
    access.write_token = std::make_shared<const std::string>(write);
    access.approval.reset();
    access.pending.reset();
    if (access.generation < std::numeric_limits<std::uint64_t>::max()) ++access.generation;

    if (dir) rotate_single_use_approval(access, *dir);
}

}  // namespace qm::bridge
