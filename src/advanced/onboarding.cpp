/*
 * Turns the onboarding state into TOML text and back, and keeps that text in one file. Loading
 * resolves the path, reads the whole file and parses it field by field over the struct's defaults;
 * if the file is not there, the defaults are saved and returned. Saving builds the full text first
 * and then swaps it in through a temporary file. The parser and the writer share no table of keys,
 * so a new field needs a line in both. Unknown keys are ignored on load and so vanish at the next
 * save.
 */
#include "advanced/onboarding.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <limits>
#include <system_error>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "error/app_error.hpp"
#include "platform/dirs.hpp"
#include "state/folders.hpp"

namespace qm::advanced {
namespace fs = std::filesystem;
namespace {

// These words must match the ones parse_state accepts, or a saved file would fail to load. Default
// leaves the switch by break, so the function returns a text for any value.
const char* mode_text(ExperienceMode mode) {
    switch (mode) {
        case ExperienceMode::Beginner: return "beginner";
        case ExperienceMode::Pro: return "pro";
        case ExperienceMode::Default: break;
    }
    return "default";
}

AppError wrong_type(std::string_view key, std::string_view expected) {
    return AppError::toml_de(fmt::format("invalid type for `{}`: expected {}", key, expected));
}

// A missing key leaves out untouched, so the struct's default stands and a file without the key
// still loads. A key of the wrong type throws instead of being skipped.
void read_bool(const toml::table& t, std::string_view key, bool& out) {
    const toml::node* n = t.get(key);
    if (!n) return;
    if (!n->is_boolean()) throw wrong_type(key, "a boolean");
    out = n->as_boolean()->get();
}

void read_text_list(const toml::table& t, std::string_view key, std::vector<std::string>& out) {
    const toml::node* n = t.get(key);
    if (!n) return;
    const toml::array* a = n->as_array();
    if (!a) throw wrong_type(key, "a list of strings");
    // A list in the file replaces the old content, even when it is empty. One item that is not a
    // string rejects the whole list.
    out.clear();
    for (const auto& item : *a) {
        if (!item.is_string()) throw wrong_type(key, "a list of strings");
        out.push_back(item.as_string()->get());
    }
}

void read_optional_text(const toml::table& t, std::string_view key, std::optional<std::string>& out) {
    const toml::node* n = t.get(key);
    if (!n) return;
    if (!n->is_string()) throw wrong_type(key, "a string");
    out = n->as_string()->get();
}

// Both bounds are inclusive. The fallback is returned without a range check, so the caller must
// pass one that fits.
std::int64_t read_integer(const toml::table& t, std::string_view key, std::int64_t lo, std::int64_t hi,
                          std::int64_t fallback) {
    const toml::node* n = t.get(key);
    if (!n) return fallback;
    if (!n->is_integer()) throw wrong_type(key, "an integer");
    std::int64_t v = n->as_integer()->get();
    if (v < lo || v > hi) throw AppError::toml_de(fmt::format("invalid value for `{}`: {} is out of range", key, v));
    return v;
}

OnboardingState parse_state(const std::string& text, const fs::path& path) {
    toml::table doc;
    try {
        doc = toml::parse(text, path.string());
    } catch (const toml::parse_error& e) {
        // Only the description is passed on; the position that the parser knows is not part of the
        // message.
        throw AppError::toml_de(std::string(e.description()));
    }
    OnboardingState s;
    read_bool(doc, "wizard_complete", s.wizard_complete);
    read_bool(doc, "beginner_mode", s.beginner_mode);
    read_bool(doc, "pro_mode", s.pro_mode);
    read_text_list(doc, "tips_seen", s.tips_seen);
    read_text_list(doc, "explainer_seen", s.explainer_seen);
    // TOML integers are signed 64-bit, so the upper bound excludes nothing; the lower bound
    // rejects negatives, which the cast would turn into huge cursors.
    s.tip_cursor = static_cast<std::uint64_t>(
        read_integer(doc, "tip_cursor", 0, std::numeric_limits<std::int64_t>::max(), 0));
    read_text_list(doc, "achievements_unlocked", s.achievements_unlocked);
    // The range check comes before the cast, so no bits are lost: 4294967295 is accepted, while
    // 4294967296 throws instead of wrapping to 0.
    s.xp = static_cast<std::uint32_t>(read_integer(doc, "xp", 0, std::numeric_limits<std::uint32_t>::max(), 0));
    read_text_list(doc, "tutorial_steps_done", s.tutorial_steps_done);
    read_text_list(doc, "sandbox_topics_built", s.sandbox_topics_built);
    read_text_list(doc, "guides_read", s.guides_read);
    s.last_tip_ts = read_integer(doc, "last_tip_ts", std::numeric_limits<std::int64_t>::min(),
                                 std::numeric_limits<std::int64_t>::max(), 0);
    if (const toml::node* n = doc.get("wizard_answers")) {
        const toml::table* w = n->as_table();
        if (!w) throw wrong_type("wizard_answers", "a table");
        auto& a = s.wizard_answers;
        read_text_list(*w, "roots", a.roots);
        read_optional_text(*w, "identity_name", a.identity_name);
        read_optional_text(*w, "identity_email", a.identity_email);
        read_text_list(*w, "providers", a.providers);
        read_bool(*w, "enable_ai", a.enable_ai);
        // Read into a local optional so that a missing mode keeps Default, while an unknown word
        // throws. The comparison is case-sensitive: "Pro" is rejected.
        std::optional<std::string> mode;
        read_optional_text(*w, "mode", mode);
        if (mode) {
            if (*mode == "beginner") a.mode = ExperienceMode::Beginner;
            else if (*mode == "pro") a.mode = ExperienceMode::Pro;
            else if (*mode == "default") a.mode = ExperienceMode::Default;
            else
                throw AppError::toml_de(
                    fmt::format("unknown variant `{}`, expected one of `beginner`, `pro`, `default`", *mode));
        }
    }
    return s;
}

// A TOML basic string.
std::string toml_string(std::string_view text) {
    std::string out = "\"";
    // The loop variable must be unsigned: as signed char, bytes from 0x80 up would be negative,
    // pass the c < 0x20 test and be escaped. As it is, UTF-8 sequences go through byte by byte,
    // unchanged.
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7F) out += fmt::format("\\u{:04X}", c);
                else out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Two items a and b give ["a", "b"]; an empty vector gives [], which reads back as an empty list.
std::string text_list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + toml_string(items[i]);
    return out + "]";
}

std::string to_toml(const OnboardingState& s) {
    auto flag = [](bool b) { return b ? "true" : "false"; };
    std::string out;
    out += fmt::format("wizard_complete = {}\n", flag(s.wizard_complete));
    out += fmt::format("beginner_mode = {}\n", flag(s.beginner_mode));
    out += fmt::format("pro_mode = {}\n", flag(s.pro_mode));
    out += fmt::format("tips_seen = {}\n", text_list(s.tips_seen));
    out += fmt::format("explainer_seen = {}\n", text_list(s.explainer_seen));
    out += fmt::format("tip_cursor = {}\n", s.tip_cursor);
    out += fmt::format("achievements_unlocked = {}\n", text_list(s.achievements_unlocked));
    out += fmt::format("xp = {}\n", s.xp);
    out += fmt::format("tutorial_steps_done = {}\n", text_list(s.tutorial_steps_done));
    out += fmt::format("sandbox_topics_built = {}\n", text_list(s.sandbox_topics_built));
    out += fmt::format("guides_read = {}\n", text_list(s.guides_read));
    out += fmt::format("last_tip_ts = {}\n", s.last_tip_ts);
    const auto& a = s.wizard_answers;
    // All top-level keys must be written before this header, since TOML assigns every key after it
    // to the wizard_answers table.
    out += "\n[wizard_answers]\n";
    out += fmt::format("roots = {}\n", text_list(a.roots));
    // TOML has no null, so an unset value is left out and reads back as unset. A set but empty
    // string is written as "" and stays distinct from it.
    if (a.identity_name) out += fmt::format("identity_name = {}\n", toml_string(*a.identity_name));
    if (a.identity_email) out += fmt::format("identity_email = {}\n", toml_string(*a.identity_email));
    out += fmt::format("providers = {}\n", text_list(a.providers));
    out += fmt::format("enable_ai = {}\n", flag(a.enable_ai));
    out += fmt::format("mode = {}\n", toml_string(mode_text(a.mode)));
    return out;
}

std::string read_whole_file(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw AppError::io_errno(errno);
    std::string out;
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            // errno is saved first because close may overwrite it.
            int err = errno;
            ::close(fd);
            throw AppError::io_errno(err);
        }
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

// Writes a uniquely named sibling, flushes it and renames it over the file, so a crash in the
// middle leaves either the old file or the new one, never a truncated one.
void replace_file(const fs::path& path, const std::string& text) {
    std::array<unsigned char, 8> rnd{};
    if (::getrandom(rnd.data(), rnd.size(), 0) != static_cast<ssize_t>(rnd.size())) throw AppError::io_errno(EIO);
    std::string suffix;
    // Two hex digits per byte make a 16-digit suffix, as in .onboarding.toml.0123456789abcdef.tmp.
    // The temporary file must sit in the same folder, because rename cannot cross file systems.
    for (unsigned char b : rnd) suffix += fmt::format("{:02x}", b);
    fs::path tmp = path;
    tmp.replace_filename("." + path.filename().string() + "." + suffix + ".tmp");

    // O_EXCL makes a name that already exists an error, so no other writer's temporary file is
    // overwritten.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) throw AppError::io_errno(errno);
    // For failures while fd is still open. The error code is passed by value, so it is taken from
    // errno before close and unlink can change it.
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return AppError::io_errno(err);
    };
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw fail(errno);
        }
        // write may take only part of the text; the next round goes on from there.
        done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the new name
    // on a file without its content.
    if (::fsync(fd) != 0) throw fail(errno);
    // fail is not used from here on, because it would close the descriptor a second time.
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        throw AppError::io_errno(err);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        throw AppError::io_errno(err);
    }
}

}  // namespace

fs::path onboarding_file_path() {
    auto base = dirs::config_dir();
    if (!base) throw AppError::other("could not resolve OS config dir");
    fs::path dir = *base / "quillmoor";
    // The folder is created even when the path is only needed for loading, so a first load can
    // save the defaults.
    state::create_folder_all(dir);
    return dir / "onboarding.toml";
}

OnboardingState load_onboarding_state() {
    fs::path path = onboarding_file_path();
    std::error_code ec;
    (void)fs::status(path, ec);
    if (ec) {
        OnboardingState defaults;
        save_onboarding_state(defaults);
        return defaults;
    }
    return parse_state(read_whole_file(path), path);
}

// Both arguments are complete before replace_file starts, so an error in resolving the path or
// building the text leaves the existing file as it was.
void save_onboarding_state(const OnboardingState& state) { replace_file(onboarding_file_path(), to_toml(state)); }

}  // namespace qm::advanced
