#include "features/backup/snapshot_bundles.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/confine.hpp"
#include "core/platform/files.hpp"
#include "core/platform/process.hpp"
#include "git/snapshot_tree.hpp"

namespace qm::backup {
namespace fs = std::filesystem;
namespace {

// The bare clone of one bundle, removed with everything in it when the object goes (a link at
// its place is unlinked, never followed).
class BundleClone {
public:
    BundleClone(const std::string& bundle_path, std::string_view prefix) {
        std::error_code ec;
        if (!fs::exists(fs::path(bundle_path), ec))
            throw AppError::invalid(fmt::format("bundle not found at {}", bundle_path));
        dir_ = make_scratch_dir(prefix);
        process::Command cmd;
        cmd.program = "git";
        // "--" keeps a bundle path that starts with "-" from being read as an option.
        cmd.args = {"clone", "--bare", "--quiet", "--", bundle_path, dir_.string()};
        cmd.input = std::string();
        auto run = process::run(cmd);
        if (!run || !run->success()) {
            // No object owns the folder yet: remove it here.
            remove();
            throw AppError::other("git clone --bare from bundle failed");
        }
    }
    ~BundleClone() { remove(); }
    BundleClone(const BundleClone&) = delete;
    BundleClone& operator=(const BundleClone&) = delete;

    std::string path() const { return dir_.string(); }

private:
    void remove() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path dir_;
};

}  // namespace

fs::path make_scratch_dir(std::string_view prefix) {
    const char* tmp = std::getenv("TMPDIR");
    const fs::path base = tmp && *tmp ? fs::path(tmp) : fs::path("/tmp");
    std::error_code ec;
    fs::create_directories(base, ec);
    if (ec) throw AppError::io(ec.message());
    std::string pattern = (base / fmt::format("{}_{}_XXXXXX", prefix, ::getpid())).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        if (errno == EEXIST) throw AppError::other("could not allocate temp dir");
        throw AppError::io_errno(errno);
    }
    return pattern;
}

bool restorable_path(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string_view part = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

BundleListResult list_snapshot_bundle(const BundleListRequest& req) {
    BundleClone clone(req.bundle_path, "snapshot_bundle_list");
    git::SnapshotTree tree = git::head_snapshot_tree(clone.path());
    BundleListResult out{req.bundle_path, std::move(tree.head_commit), {}};
    out.entries.reserve(tree.entries.size());
    for (auto& e : tree.entries) out.entries.push_back({std::move(e.path), std::move(e.mode), e.bytes});
    return out;
}

BundleRestoreResult restore_snapshot_bundle(const BundleRestoreRequest& req) {
    if (req.paths.empty()) throw AppError::invalid("paths cannot be empty");
    {
        std::error_code ec;
        if (!fs::exists(fs::path(req.bundle_path), ec))
            throw AppError::invalid(fmt::format("bundle not found at {}", req.bundle_path));
    }
    const fs::path target(req.target_dir);
    // Git runs what its folder holds (the configuration's commands, the hooks): a restore aimed
    // at one, by its name, through a link or as a nested repository's, is refused before anything
    // is made there.
    if (confine::lies_in_git_folder(target))
        throw AppError::invalid("target_dir is, or lies inside, a Git folder");
    {
        std::error_code ec;
        fs::create_directories(target, ec);
        if (ec) throw AppError::io(ec.message());
    }
    BundleClone clone(req.bundle_path, "snapshot_bundle_restore");
    BundleRestoreResult out{{}, {}, req.target_dir};
    // A refused path is looked up like any other (a lookup touches nothing) but never written.
    git::read_head_files(clone.path(), req.paths, [&](const std::string& path, const git::SnapshotFile& file) {
        if (!restorable_path(path) || file.kind != git::SnapshotFile::Kind::file) {
            out.skipped.push_back(path);
            return;
        }
        // Never through a symbolic link already in the target folder, for the file or any folder
        // on its way (a link there would carry the write outside the folder), and never into the
        // target's Git folder, whose configuration and hooks Git runs: such a path is refused
        // like the others.
        if (auto w = confine::write_file_beneath(target, path, file.bytes, 0666); !w) {
            const confine::Refused& why = w.error();
            if (why.why == confine::Refusal::Unreachable && why.code != ENOTDIR && why.code != ELOOP &&
                why.code != files::kNotRegularFile)
                throw AppError::io_errno(why.code);
            out.skipped.push_back(path);
            return;
        }
        out.restored.push_back(path);
    });
    return out;
}

}  // namespace qm::backup
