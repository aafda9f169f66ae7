#pragma once
// The window's first screen written into the entry page as markup: the repository list the
// change index saved on the last run (on a first start, what the folder search found) shows in
// the first paint, before the page's script has been
// compiled, and the application replaces it with its own rendering of the same list.
//
// The markup's shape belongs to the front end: the entry page carries it as templates in HTML
// comments (`<!--qm-first-screen:page …-->`, `:group`, `:repo`) with `@@NAME@@` slots. This side
// only fills the slots, always as escaped text: names and paths come from disk and never become
// markup or script.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::assets {

// One repository of the list: the saved one, or what a search of the folders found.
struct SavedRepo {
    std::string path;
    std::string name;
    // The folder it is listed under, as the search gives it; taken from the path when not given.
    std::optional<std::string> parent;
};

struct FirstScreen {
    std::vector<SavedRepo> repos;
    bool light_theme = false;  // the page starts dark
};

// What the first screen is read from, in two steps of different cost. The list the last run saved
// is read from two small files, and the start page waits for it. Without one (a first start), the
// list is what a search of the folders finds: that search can take long among many folders, so
// the page never waits for it, and its list is used only when it ends before the page asks.
struct FirstScreenRead {
    std::optional<FirstScreen> saved;
    // Set when nothing was saved and the search of the folders gives the first screen.
    std::function<std::optional<FirstScreen>()> search;
};

// `text` with the characters that could end a text or an attribute value, or start markup
// (`&`, `<`, `>`, `"`, `'`), written as character references.
std::string escape_html(std::string_view text);

// The entry page with the first screen in place of its page template, or nothing when the page
// has no templates, there is nothing to list, or a name or path cannot be shown as text (not
// UTF-8, or holding a control character): the page is then served as it is.
std::optional<std::string> page_with_first_screen(std::string_view page, const FirstScreen& screen);

}  // namespace qm::assets
