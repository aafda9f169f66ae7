/*
 * Opens the first candidate terminal that works and explains why the others did not. open_in looks
 * each name up on the child's PATH, follows it to the real program to choose the folder option,
 * then starts it and watches it for a short while. One that cannot start or ends badly adds a
 * Failure, whose reason is built from its exit status and a shortened copy of its output, and the
 * next candidate is tried.
 */
#include "core/platform/terminal.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/process.hpp"
#include "core/platform/utf8.hpp"

namespace qm::terminal {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kWrapper = ".wrapper";
// Bounds the text before the "..." is added.
constexpr std::size_t kReasonOutputBytes = 300;

// What a terminal printed before it ended, on one line: its lines trimmed and joined, cut; the
// lines it signed with its name ("xterm: ...") first, since a warning paragraph may come before.
std::string printed(std::string_view output, const std::string& name) {
    // Both lists hold views into output, so nothing is copied until the lines are joined. For
    // xterm, "Warning: a" followed by "xterm: b" comes out as "xterm: b Warning: a".
    std::vector<std::string_view> own, other;
    for (std::string_view rest = output; !rest.empty();) {
        std::size_t nl = rest.find('\n');
        std::string_view line = utf8::trim_white_space(rest.substr(0, nl));
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (line.empty()) continue;
        (line.starts_with(name + ":") ? own : other).push_back(line);
    }
    std::string text;
    for (const auto* lines : {&own, &other}) {
        for (std::string_view line : *lines) {
            // Checked before a line is added, so one long line can still overrun the bound; the
            // cut below deals with that.
            if (text.size() >= kReasonOutputBytes) break;
            if (!text.empty()) text += ' ';
            text.append(line);
        }
    }
    // Made valid UTF-8 before the cut, because stepping back to a character's start relies on it,
    // and the repair may change the length.
    text = utf8::lossy(text);
    if (text.size() > kReasonOutputBytes) {
        // text[cut] is the first byte dropped. If it continues a character, the cut moves back to
        // that character's start: with a three-byte character at 299 to 301, cut goes from 300 to
        // 299 and the whole character is left out.
        std::size_t cut = kReasonOutputBytes;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text = text.substr(0, cut) + "...";
    }
    return text;
}

std::string ended_reason(const process::EarlyExit& ended, const std::string& name) {
    std::string reason = ended.status.exit_code
                             ? fmt::format("ended at once with exit code {}", *ended.status.exit_code)
                             : fmt::format("was ended at once by signal {}", ended.status.signal.value_or(0));
    const std::string said = printed(ended.output, name);
    if (!said.empty()) reason += ": " + said;
    return reason;
}

}  // namespace

// Expects the name resolved_name gives, as a link's own name would match no option here. Option
// and folder are separate arguments, so spaces in the folder need no quoting.
std::vector<std::string> folder_arguments(const std::string& name, const std::string& folder) {
    if (name == "konsole") return {"--workdir", folder};
    if (name == "kitty") return {"--directory", folder};
    if (name == "urxvt" || name == "rxvt-unicode") return {"-cd", folder};
    if (name == "gnome-terminal" || name == "alacritty" || name == "mate-terminal" || name == "xfce4-terminal" ||
        name == "tilix" || name == "terminator" || name == "lxterminal" || name == "foot" ||
        name == "qterminal" || name == "sakura" || name == "terminology")
        return {"--working-directory", folder};
    // xterm, st and the rest: no option; they start where they are started.
    return {};
}

std::string resolved_name(const std::string& name, const fs::path& found) {
    std::error_code ec;
    // Follows the whole chain of links, so x-terminal-emulator leading to gnome-terminal.wrapper
    // gives "gnome-terminal". If that fails, the name as tried is used.
    const fs::path real = fs::canonical(found, ec);
    std::string file = ec ? name : real.filename().string();
    if (file.ends_with(kWrapper)) file.resize(file.size() - kWrapper.size());
    return file;
}

std::expected<std::string, std::vector<Failure>> open_in(const fs::path& folder, const std::vector<std::string>& candidates) {
    const std::string where = folder.string();
    const auto path = process::child_search_path(process::search_path(), process::child_path_fences(folder, std::nullopt));
    std::vector<Failure> failures;
    for (const std::string& name : candidates) {
        // Without a search path nothing can be looked up, and the result is the same empty list as
        // when no candidate is installed.
        if (!path) break;
        auto found = process::find_in_path(name, *path);
        // Not recorded as a failure, so that an empty list keeps meaning that none was found.
        if (!found) continue;
        process::Command child;
        child.program = name;
        // For terminals without a folder option this is the only thing that puts them in the
        // folder.
        child.cwd = folder;
        const std::string real = resolved_name(name, *found);
        // A Debian wrapper speaks only the options every x-terminal-emulator shares: the program
        // it wraps is told the folder itself.
        std::error_code ec;
        const fs::path target = fs::canonical(*found, ec);
        if (!ec && target.filename().string().ends_with(kWrapper) && process::find_in_path(real, *path))
            child.program = real;
        child.args = folder_arguments(real, where);
        auto started = process::start_watched(child, kFailWindow);
        if (!started) {
            failures.push_back({name, "could not be started: " + os_error_text(started.error().code)});
            continue;
        }
        // An empty result means it was still running when the window closed. A terminal killed by
        // a signal has no exit code, which does not equal 0, so it counts as failed.
        if (!*started || (*started)->status.exit_code == 0) return name;
        // Listed under the name tried, but its output is searched for the real program's name,
        // which is how the program signs its lines.
        failures.push_back({name, ended_reason(**started, real)});
    }
    return std::unexpected(std::move(failures));
}

std::string failure_text(const std::vector<Failure>& failures) {
    std::string text;
    for (const Failure& f : failures) {
        if (!text.empty()) text += "; ";
        text += f.name + " " + f.reason;
    }
    return text;
}

}  // namespace qm::terminal
