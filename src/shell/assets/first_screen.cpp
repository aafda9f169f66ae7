#include "shell/assets/first_screen.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"

namespace qm::assets {

namespace {

// As the list's first render draws it: rows of 60 pixels in a view taken to be 800 high until it
// is measured, with 6 rows beyond each end.
constexpr std::size_t kFirstRows = (800 + 59) / 60 + 1 + 6;

constexpr std::string_view kOpen = "<!--qm-first-screen:";
constexpr std::string_view kClose = "-->";

// The text of the template comment named `name` and where the whole comment lies, if there is one.
struct Template {
    std::size_t at = 0, size = 0;
    std::string_view text;
};

std::optional<Template> find_template(std::string_view page, std::string_view name) {
    const std::string head = fmt::format("{}{}", kOpen, name);
    std::size_t at = 0;
    while ((at = page.find(head, at)) != std::string_view::npos) {
        const std::size_t body = at + head.size();
        // Named exactly: the name ends at white space, so "repo" does not find "repos".
        if (body < page.size() && (page[body] == ' ' || page[body] == '\n')) {
            const std::size_t end = page.find(kClose, body);
            if (end == std::string_view::npos) return std::nullopt;
            return Template{at, end + kClose.size() - at, page.substr(body + 1, end - body - 1)};
        }
        at = body;
    }
    return std::nullopt;
}

// The template with each `@@KEY@@` that has a value replaced by that value, escaped; other slots
// are kept for a later step.
std::string fill(std::string_view tpl, const std::map<std::string_view, std::string_view>& values) {
    std::string out;
    out.reserve(tpl.size() + 64);
    std::size_t at = 0;
    while (true) {
        const std::size_t open = tpl.find("@@", at);
        const std::size_t close = open == std::string_view::npos ? open : tpl.find("@@", open + 2);
        if (close == std::string_view::npos) {
            out.append(tpl.substr(at));
            return out;
        }
        out.append(tpl.substr(at, open - at));
        const auto value = values.find(tpl.substr(open + 2, close - open - 2));
        if (value != values.end()) out.append(escape_html(value->second));
        else out.append(tpl.substr(open, close + 2 - open));
        at = close + 2;
    }
}

// Shown as text exactly as the application shows it: UTF-8 without control characters.
bool shows_as_text(std::string_view s) {
    return utf8::is_valid(s) && std::ranges::none_of(s, [](char c) {
               const auto b = static_cast<unsigned char>(c);
               return b < 0x20 || b == 0x7f;
           });
}

std::string plural_repositories(std::size_t n) {
    return fmt::format("{} {}", n, n == 1 ? "repository" : "repositories");
}

// The folder a repository is listed under: its path up to the last "/" (trailing ones aside),
// nothing for a name at the top.
std::string parent_of(std::string_view path) {
    std::string_view trimmed = path;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
    const std::size_t slash = trimmed.rfind('/');
    return slash != std::string_view::npos && slash > 0 ? std::string(path.substr(0, slash)) : std::string();
}

struct Listed {
    const SavedRepo* repo;
    std::string key;  // the name in lower case
};

}  // namespace

std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::optional<std::string> page_with_first_screen(std::string_view page, const FirstScreen& screen) {
    const auto page_tpl = find_template(page, "page");
    const auto group_tpl = find_template(page, "group");
    const auto repo_tpl = find_template(page, "repo");
    if (!page_tpl || !group_tpl || !repo_tpl || screen.repos.empty()) return std::nullopt;

    // Grouped by folder, folders and then names compared in lower case, as the list orders them
    // before the workspaces are known (the same order for ASCII names; another order of other
    // names is put right by the application's first render).
    std::map<std::string, std::vector<Listed>> groups;
    std::map<std::string, std::string> folder_keys;
    for (const SavedRepo& r : screen.repos) {
        std::string parent = r.parent ? *r.parent : parent_of(r.path);
        folder_keys.emplace(parent, utf8::ascii_lower(parent));
        groups[std::move(parent)].push_back({&r, utf8::ascii_lower(r.name)});
    }
    std::vector<const std::string*> folders;
    for (const auto& [folder, _] : groups) folders.push_back(&folder);
    std::ranges::stable_sort(folders, [&](const std::string* a, const std::string* b) {
        return folder_keys.at(*a) < folder_keys.at(*b);
    });

    std::string rows;
    std::size_t index = 0;
    auto more = [&] { return index < kFirstRows; };
    for (const std::string* folder : folders) {
        if (!more()) break;
        auto& members = groups.at(*folder);
        std::ranges::sort(members, [](const Listed& a, const Listed& b) {
            return a.key != b.key ? a.key < b.key : a.repo->path < b.repo->path;
        });
        const std::string title = folder->empty() ? "/" : *folder;
        if (!shows_as_text(title)) return std::nullopt;
        const std::string count = plural_repositories(members.size());
        const std::string at = std::to_string(index);
        const bool selected = index == 0;  // the list starts on its first row
        rows += fill(group_tpl->text, {{"INDEX", at},
                                       {"TITLE", title},
                                       {"COUNT", count},
                                       {"SELECTED", selected ? " repos-row-selected" : ""},
                                       {"TABINDEX", selected ? "0" : "-1"}});
        ++index;
        for (const Listed& m : members) {
            if (!more()) break;
            if (!shows_as_text(m.repo->name) || !shows_as_text(m.repo->path)) return std::nullopt;
            const std::string row_at = std::to_string(index);
            rows += fill(repo_tpl->text, {{"INDEX", row_at}, {"NAME", m.repo->name}, {"PATH", m.repo->path}});
            ++index;
        }
    }

    const std::size_t total = screen.repos.size();
    const std::string totals = fmt::format("{} · reading 0/{}", plural_repositories(total), total);
    std::string screen_markup = fill(page_tpl->text, {{"TOTALS", totals}});
    const std::size_t slot = screen_markup.find("@@ROWS@@");
    if (slot == std::string::npos) return std::nullopt;
    // The rows are markup of their own, already escaped where they hold text.
    screen_markup.replace(slot, 8, rows);

    std::string out;
    out.reserve(page.size() + screen_markup.size());
    out.append(page.substr(0, page_tpl->at));
    out.append(screen_markup);
    out.append(page.substr(page_tpl->at + page_tpl->size));
    if (screen.light_theme) {
        const std::size_t html = out.find("<html");
        const std::size_t dark = html == std::string::npos ? html : out.find(" class=\"dark\"", html);
        if (dark != std::string::npos && dark < out.find('>', html)) out.replace(dark, 13, " class=\"light\"");
    }
    return out;
}

}  // namespace qm::assets
