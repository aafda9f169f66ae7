#include "features/productivity/multi_clone.hpp"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <thread>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "git/runner.hpp"

namespace qm::productivity {
namespace {

namespace fs = std::filesystem;

// A URL read as an option, or a folder name that is the root itself or its parent, would make
// git do something else than clone into a fresh sub-folder of the root.
std::optional<std::string> refusal(std::string_view url, std::string_view name) {
    if (url.starts_with('-')) return "clone URL must not start with \"-\"";
    if (name == "." || name == "..") return "clone folder name \"" + std::string(name) + "\" is not allowed";
    return std::nullopt;
}

MultiCloneOutcome clone_one(const std::string& url, const std::string& root) {
    MultiCloneOutcome outcome;
    // The outcome is shown in the window: a user name or token written into the URL stays out of it.
    outcome.url = strip_url_credentials(url);
    // Named after the URL without them too, so a token never becomes a folder's name.
    const std::string name = clone_folder_name(outcome.url);
    outcome.destination = utf8::lossy((fs::path(root) / name).string());
    if (auto refused = refusal(url, name)) {
        outcome.error = std::move(refused);
        return outcome;
    }
    try {
        git::GitOutput out = git::run_git(root, {"clone", "--", url, outcome.destination});
        if (out.exit_code == 0) {
            outcome.ok = true;
            return outcome;
        }
        std::string_view err = utf8::trim_white_space(out.stderr);
        outcome.error = std::string(err.empty() ? utf8::trim_white_space(out.stdout) : err);
    } catch (const AppError& e) {
        outcome.error = e.text();
    } catch (const std::exception& e) {
        outcome.error = std::string("clone task failed: ") + e.what();
    } catch (...) {
        outcome.error = "clone task failed";
    }
    return outcome;
}

}  // namespace

std::string clone_folder_name(std::string_view url) {
    while (url.ends_with('/')) url.remove_suffix(1);
    std::size_t cut = url.find_last_of("/:");
    std::string_view segment = cut == std::string_view::npos ? url : url.substr(cut + 1);
    if (segment.size() >= 4 && segment.ends_with(".git")) segment.remove_suffix(4);
    return segment.empty() ? std::string("clone") : std::string(segment);
}

void ensure_clone_root(const std::string& root) {
    struct stat st{};
    if (::stat(root.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) throw AppError::invalid("clone root must be a directory");
        return;
    }
    if (errno != ENOENT) throw AppError::io_errno(errno);
    std::error_code ec;
    fs::create_directories(root, ec);
    if (!ec) return;
    if (::stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
    throw AppError::io_errno(ec.value());
}

MultiCloneSummary multi_clone(const MultiCloneReq& req) {
    const std::string root(utf8::trim_white_space(req.root));
    if (root.empty()) throw AppError::invalid("clone root is required");
    std::vector<std::string> urls;
    for (const std::string& u : req.urls) {
        std::string_view trimmed = utf8::trim_white_space(u);
        if (!trimmed.empty()) urls.emplace_back(trimmed);
    }
    if (urls.empty()) throw AppError::invalid("at least one clone URL is required");
    ensure_clone_root(root);

    // Workers take the next URL as soon as their clone ends, so at most `workers` clones run at
    // once and the outcomes stay in URL order whatever order they finish in.
    const std::size_t workers =
        std::min<std::size_t>(req.parallelism == 0 ? 1 : std::min(req.parallelism, kMaxCloneParallelism), urls.size());
    std::vector<MultiCloneOutcome> outcomes(urls.size());
    std::atomic<std::size_t> next{0};
    {
        std::vector<std::jthread> pool;
        for (std::size_t w = 0; w < workers; ++w)
            pool.emplace_back([&] {
                for (std::size_t i = next++; i < urls.size(); i = next++) outcomes[i] = clone_one(urls[i], root);
            });
    }
    MultiCloneSummary summary;
    for (MultiCloneOutcome& o : outcomes) {
        if (o.ok) ++summary.ok_count;
        summary.outcomes.push_back(std::move(o));
    }
    summary.error_count = summary.outcomes.size() - summary.ok_count;
    return summary;
}

}  // namespace qm::productivity
