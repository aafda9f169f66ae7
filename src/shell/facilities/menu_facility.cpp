// The menu facility: "plugin:menu|<command>" with one JSON object of arguments. Menus, their
// entries and images are named by the resource ids ("rid") the facilities hand out.
//
// An entry, as the page writes it (in "items"):
//   {"kind"?: "normal" | "check" | "separator" | "submenu" | "icon", "id"?: text, "text"?: text,
//    "enabled"?: bool, "checked"?: bool, "accelerator"?: text, "icon"?: image rid, "items"?: [entry]}
//   Without "kind", "items" makes a submenu, "checked" a check entry and "icon" an icon entry.
//   Without "id" the entry's id is its rid written as text. Accelerators read like
//   "CmdOrCtrl+Shift+K" (modifiers CmdOrCtrl, Ctrl, Shift, Alt, Super; a letter, digit, F1-F24,
//   punctuation or a key name such as Enter, Space, Up, PageDown).
// An entry, as it is answered (a descriptor):
//   {"rid", "id", "kind"} and, except for separators, "text", "enabled", "accelerator" (text or
//   null); "checked" for check entries; "items" (descriptors) for submenus.
//
//   new {"id"?, "items"?} -> rid                        create_default {} -> rid
//   append | prepend {"rid", "items": entry | [entry]} -> [descriptor]
//   insert {"rid", "items", "position"} -> [descriptor]
//   remove {"rid", "item": entry rid} -> null           remove_at {"rid", "position"} -> descriptor | null
//   items {"rid"} -> [descriptor]                       get {"rid", "id"} -> descriptor | null
//   popup {"rid", "position"?: {"x", "y"}} -> null      (window "main"; at the pointer by default)
//   text | is_enabled | is_checked {"rid"} -> text | bool | bool
//   set_text {"rid", "text"}   set_enabled {"rid", "enabled"}   set_checked {"rid", "checked"}
//   set_accelerator {"rid", "accelerator": text | null}  set_icon {"rid", "icon": image rid | null}
//   set_as_window_menu | set_as_app_menu {"rid"} -> null  (the menu bar of window "main")
//   set_as_help_menu_for_nsapp | set_as_windows_menu_for_nsapp -> fails: those roles are macOS only
// For the commands that take entries "rid" is a menu or a submenu entry; for the entry commands
// it is an entry. Choosing an entry sends "menu::item-clicked" {"menu": rid of its menu, "id"}.
#include <fmt/format.h>

#include "core/call/args.hpp"
#include "core/platform/log.hpp"
#include "shell/facilities/menu_tray.hpp"

namespace qm::shell {

using Json = call::Json;
using call::Args;

namespace {

spdlog::logger& lg() { return log::logger("quillmoor_lib::shell"); }

// Carries a refusal whose text the page gets to read: menu_call catches it and rejects the call
// with what(), so messages are worded for the page and name the rid or argument at fault.
struct MenuError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------------------------
// Accelerators

std::string lower(std::string_view s) {
    std::string out(s);
    // std::tolower is undefined for negative values, and plain char may be signed, hence the step
    // through unsigned char.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The GDK key name of one key as the page writes it; nothing when it names no key.
std::optional<std::string> key_name(std::string_view key) {
    // One character is a letter, a digit or punctuation. Letters come back in lower case, so "K"
    // and "k" give the same key "k"; Shift has to be written as a modifier.
    if (key.size() == 1) {
        unsigned char c = static_cast<unsigned char>(key[0]);
        if (std::isalpha(c)) return std::string(1, static_cast<char>(std::tolower(c)));
        if (std::isdigit(c)) return std::string(1, static_cast<char>(c));
        // GTK's accelerator parser wants key names, not the characters themselves. The '+' entry
        // is reached because gtk_accelerator_from passes "+" as the key for texts such as
        // "Ctrl++".
        static const std::map<char, const char*> punctuation = {
            {',', "comma"},       {'.', "period"},       {'/', "slash"},     {'\\', "backslash"},
            {';', "semicolon"},   {'\'', "apostrophe"},  {'[', "bracketleft"}, {']', "bracketright"},
            {'-', "minus"},       {'=', "equal"},        {'`', "grave"},     {'+', "plus"},
            {'*', "asterisk"},    {'!', "exclam"},       {'@', "at"},        {'#', "numbersign"},
            {'$', "dollar"},      {'%', "percent"},      {'^', "asciicircum"}, {'&', "ampersand"},
            {'(', "parenleft"},   {')', "parenright"},   {'_', "underscore"}, {'~', "asciitilde"},
            {'?', "question"},    {':', "colon"},        {'"', "quotedbl"},  {'<', "less"},
            {'>', "greater"},     {'{', "braceleft"},    {'}', "braceright"}, {'|', "bar"}};
        if (auto it = punctuation.find(key[0]); it != punctuation.end()) return std::string(it->second);
        return std::nullopt;
    }
    std::string k = lower(key);
    // Function keys: "f5" gives F5 and "F24" gives F24, while "f0" and "f25" are out of range. The
    // digit test on the second character means std::stoi has a number to read; it would stop
    // quietly at the "x" of "f1x", so a third character is tested separately.
    if (k.size() >= 2 && k.size() <= 3 && k[0] == 'f' && std::isdigit(static_cast<unsigned char>(k[1]))) {
        int n = std::stoi(k.substr(1));
        if (k.size() == 3 && !std::isdigit(static_cast<unsigned char>(k[2]))) return std::nullopt;
        if (n >= 1 && n <= 24) return fmt::format("F{}", n);
        return std::nullopt;
    }
    // The keys are in lower case because the text was lowered above; the values are GDK names,
    // whose case matters ("Page_Up", "BackSpace"). Several spellings may lead to one key, as "del"
    // and "delete" do.
    static const std::map<std::string, const char*> names = {
        {"plus", "plus"},         {"space", "space"},         {"tab", "Tab"},
        {"enter", "Return"},      {"return", "Return"},       {"backspace", "BackSpace"},
        {"delete", "Delete"},     {"del", "Delete"},          {"insert", "Insert"},
        {"escape", "Escape"},     {"esc", "Escape"},          {"up", "Up"},
        {"down", "Down"},         {"left", "Left"},           {"right", "Right"},
        {"arrowup", "Up"},        {"arrowdown", "Down"},      {"arrowleft", "Left"},
        {"arrowright", "Right"},  {"home", "Home"},           {"end", "End"},
        {"pageup", "Page_Up"},    {"pagedown", "Page_Down"},  {"printscreen", "Print"},
        {"minus", "minus"},       {"comma", "comma"},         {"period", "period"}};
    if (auto it = names.find(k); it != names.end()) return std::string(it->second);
    return std::nullopt;
}

// Turns the text kept in a node into the key value and modifier mask the GTK calls take, by way of
// gtk_accelerator_from. Nodes keep the page's own spelling, so this runs again for each widget
// that is built.
std::optional<std::pair<guint, GdkModifierType>> parse_accelerator(const std::string& text) {
    auto gtk = gtk_accelerator_from(text);
    if (!gtk) return std::nullopt;
    guint key = 0;
    GdkModifierType mods = static_cast<GdkModifierType>(0);
    gtk_accelerator_parse(gtk->c_str(), &key, &mods);
    if (key == 0) return std::nullopt;
    return std::pair{key, mods};
}

// ---------------------------------------------------------------------------------------------
// Views: GTK widgets that show the tree

// Set while this code itself changes check entries: their "activate" is then no choice.
bool g_syncing = false;

// Scope guard around gtk_check_menu_item_set_active, which emits "activate" just as a click does.
// It puts back the earlier value rather than false, so an inner guard that ends does not switch
// off an outer one.
struct Syncing {
    bool previous = g_syncing;
    Syncing() { g_syncing = true; }
    ~Syncing() { g_syncing = previous; }
};

// Signal data that reaches a node without keeping it alive.
using NodeRef = std::weak_ptr<MenuNode>;

// Allocates the weak reference handed to a signal as its data. Each one must be paired with
// free_node_ref as the closure's destroy notify, or it leaks. It is weak so that a widget's
// handlers do not keep a removed entry alive.
gpointer node_ref(const std::shared_ptr<MenuNode>& node) { return new NodeRef(node); }

void free_node_ref(gpointer data, GClosure*) { delete static_cast<NodeRef*>(data); }

// Climbs the weak parent links to the menu an entry belongs to. Submenu entries are passed
// through, since only nodes made by new_menu have is_menu set.
std::shared_ptr<MenuNode> root_of(std::shared_ptr<MenuNode> node) {
    while (node && !node->is_menu) {
        auto parent = node->parent.lock();
        // The parent may be gone, for instance after the entry was detached. The climb then ends
        // at the topmost node still reachable, so a non-null node never gives a null result.
        if (!parent) break;
        node = std::move(parent);
    }
    return node;
}

void run_edit_action(MenuContext& context, EditAction action) {
    // Both checks matter: the callback is emptied when MenuTrayState ends, and the view it answers
    // may be null.
    WebKitWebView* view = context.web_view ? context.web_view() : nullptr;
    if (!view) return;
    const char* command = nullptr;
    switch (action) {
        case EditAction::Undo: command = WEBKIT_EDITING_COMMAND_UNDO; break;
        case EditAction::Redo: command = WEBKIT_EDITING_COMMAND_REDO; break;
        case EditAction::Cut: command = WEBKIT_EDITING_COMMAND_CUT; break;
        case EditAction::Copy: command = WEBKIT_EDITING_COMMAND_COPY; break;
        case EditAction::Paste: command = WEBKIT_EDITING_COMMAND_PASTE; break;
        case EditAction::SelectAll: command = WEBKIT_EDITING_COMMAND_SELECT_ALL; break;
        case EditAction::None: return;
    }
    webkit_web_view_execute_editing_command(view, command);
}

// Runs when the user chooses an entry in any of its views. For a check entry it first takes over
// the new state and copies it to the other views, then runs a standard edit action if there is
// one, and last tells the page. An edit entry therefore both acts and sends the event.
void on_item_activate(GtkMenuItem* item, gpointer data) {
    // The change came from set_checked or from the copying below. Going on would send the page a
    // click nobody made.
    if (g_syncing) return;
    auto node = static_cast<NodeRef*>(data)->lock();
    if (!node) return;
    // This is called from GTK's C code, which an exception must not pass through, so failures end
    // in the log.
    try {
        if (node->kind == MenuItemKind::Check) {
            // GTK has already toggled the widget when this handler runs, so the widget holds the
            // new state and the node the old one.
            node->checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
            // The guard ends with this block, so the flag is back to its former value before the
            // event is sent below.
            Syncing guard;
            // Works on a copy of the list, so changes to node->widgets made by signal handlers do
            // not upset the loop.
            auto widgets = node->widgets;
            for (GtkWidget* w : widgets)
                if (w != GTK_WIDGET(item)) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), node->checked);
        }
        // The local copy keeps the context alive through the callbacks, even if they drop the
        // node.
        auto context = node->context;
        if (!context) return;
        if (node->action != EditAction::None) run_edit_action(*context, node->action);
        auto root = root_of(node);
        if (context->emit) context->emit("menu::item-clicked", Json{{"menu", root->rid}, {"id", node->id}});
    } catch (const std::exception& e) {
        lg().warn("menu entry {} failed: {}", node->id, e.what());
    }
}

// Declared ahead because building is recursive: fill_shell calls make_item, which for a submenu
// calls attach_shell, which calls fill_shell again one level down.
void fill_shell(GtkMenuShell* shell, const std::shared_ptr<MenuNode>& container, MenuView view);

// Ties a menu bar or menu widget to the node whose entries it shows. The node notes the shell
// together with its view kind, which is what lets refresh rebuild it later in the same manner.
void attach_shell(GtkMenuShell* shell, const std::shared_ptr<MenuNode>& container, MenuView view) {
    container->shells.emplace_back(shell, view);
    // The noted pointers are plain and own nothing, so a shell must leave the list when it is
    // destroyed; otherwise refresh would work on a dead widget.
    g_signal_connect_data(shell, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer data) {
                              if (auto node = static_cast<NodeRef*>(data)->lock())
                                  std::erase_if(node->shells, [w](const auto& s) { return GTK_WIDGET(s.first) == w; });
                          }),
                          node_ref(container), free_node_ref, GConnectFlags(0));
    fill_shell(shell, container, view);
}

// Shows the key next to the entry's text in any view, but binds it only in the menu bar. A popup
// or tray view of the same menu must not bind it too, or one key press could have several targets.
// The bar's accelerator group has to exist before its view is built, which set_window_menu sees
// to.
void apply_accelerator(GtkWidget* w, const MenuNode& node, MenuView view) {
    if (node.accelerator.empty()) return;
    auto parsed = parse_accelerator(node.accelerator);
    if (!parsed) return;
    auto [key, mods] = *parsed;
    // The child of a labelled menu item is normally an accelerator label; the type test also
    // covers an item without a child.
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(w));
    if (GTK_IS_ACCEL_LABEL(label)) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
    // The standard edit entries only show their keys: the web view handles those keys itself,
    // and taking them away from it would break editors in the page that do their own undo.
    if (view == MenuView::Bar && node.action == EditAction::None && node.context && node.context->accel_group)
        gtk_widget_add_accelerator(w, "activate", node.context->accel_group, key, mods, GTK_ACCEL_VISIBLE);
}

// Builds the widget for one entry, with its whole submenu if it has one, and notes it in the node.
// A node can have several widgets at once, for example one in the bar and one in a popup. The
// result is already shown and is meant to be appended to a shell.
GtkWidget* make_item(const std::shared_ptr<MenuNode>& node, MenuView view) {
    GtkWidget* w = nullptr;
    switch (node->kind) {
        case MenuItemKind::Separator: w = gtk_separator_menu_item_new(); break;
        case MenuItemKind::Check:
            w = gtk_check_menu_item_new_with_label(node->text.c_str());
            // Set before "activate" is connected further down, so giving the widget its initial
            // state is not taken for a choice.
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), node->checked);
            break;
        case MenuItemKind::Icon:
            if (node->icon) {
                // The image entry is the one kind of icon entry that menus exported to the tray
                // host carry over with their picture.
                G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                w = gtk_image_menu_item_new_with_label(node->text.c_str());
                // Fits the picture into 16 by 16 and keeps its proportions. A 64x32 image becomes
                // 16x8, as 32 * 16 / 64 is 8. A 10x400 image would come to a width of 160 / 400 =
                // 0; std::max lifts it to 1, because a pixbuf cannot be scaled to nothing.
                int width = gdk_pixbuf_get_width(node->icon), height = gdk_pixbuf_get_height(node->icon);
                int size = 16;
                int sw = width >= height ? size : std::max(1, width * size / height);
                int sh = height >= width ? size : std::max(1, height * size / width);
                GdkPixbuf* scaled = gdk_pixbuf_scale_simple(node->icon, sw, sh, GDK_INTERP_BILINEAR);
                GtkWidget* image = gtk_image_new_from_pixbuf(scaled);
                // The image widget holds its own reference, so the one from scaling is given up
                // here.
                g_object_unref(scaled);
                gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(w), image);
                // Without this GTK follows the desktop's setting for images in menus, which may
                // hide them.
                gtk_image_menu_item_set_always_show_image(GTK_IMAGE_MENU_ITEM(w), TRUE);
                G_GNUC_END_IGNORE_DEPRECATIONS
                break;
            }
            // An icon entry without a picture is built like a normal one.
            [[fallthrough]];
        case MenuItemKind::Normal:
        case MenuItemKind::Submenu: w = gtk_menu_item_new_with_label(node->text.c_str()); break;
    }
    if (node->kind != MenuItemKind::Separator) {
        gtk_widget_set_sensitive(w, node->enabled);
        // Submenu entries only open their menu and carry no accelerator; parse_entry and
        // menu_set_accelerator refuse one as well.
        if (node->kind != MenuItemKind::Submenu) apply_accelerator(w, *node, view);
    }
    // The view kind goes down with the submenu, so entries nested below a bar get their keys bound
    // too. The submenu entry itself is not connected to on_item_activate: opening it is no choice
    // to report.
    if (node->kind == MenuItemKind::Submenu) {
        GtkWidget* sub = gtk_menu_new();
        attach_shell(GTK_MENU_SHELL(sub), node, view);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), sub);
    } else if (node->kind != MenuItemKind::Separator) {
        g_signal_connect_data(w, "activate", G_CALLBACK(on_item_activate), node_ref(node), free_node_ref,
                              GConnectFlags(0));
    }
    node->widgets.push_back(w);
    // Keeps node->widgets to living widgets; the setters for text, enabled and checked walk that
    // list and use the pointers unchecked.
    g_signal_connect_data(w, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
                              if (auto n = static_cast<NodeRef*>(data)->lock()) std::erase(n->widgets, widget);
                          }),
                          node_ref(node), free_node_ref, GConnectFlags(0));
    // GTK widgets start hidden, and callers show only the outermost menu or bar.
    gtk_widget_show(w);
    return w;
}

void fill_shell(GtkMenuShell* shell, const std::shared_ptr<MenuNode>& container, MenuView view) {
    for (const auto& child : container->children) gtk_menu_shell_append(shell, make_item(child, view));
}

// Rebuilds every view of a container's entries after the tree changed.
void refresh(const std::shared_ptr<MenuNode>& container) {
    // Reached through refresh_parent when an entry's parent no longer exists: there is then no
    // list to rebuild.
    if (!container) return;
    // A copy again, since the "destroy" handlers edit the shells lists while widgets go away.
    auto shells = container->shells;
    for (auto [shell, view] : shells) {
        // GTK returns a separate list of the children, so destroying them does not disturb the
        // walk; only the list is freed afterwards. Destroying an entry takes its submenu with it,
        // and the handlers then strike both from their nodes.
        GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
        for (GList* l = children; l; l = l->next) gtk_widget_destroy(GTK_WIDGET(l->data));
        g_list_free(children);
        fill_shell(shell, container, view);
    }
}

// ---------------------------------------------------------------------------------------------
// The tree

const char* kind_name(const MenuNode& n) {
    switch (n.kind) {
        case MenuItemKind::Normal: return "normal";
        case MenuItemKind::Check: return "check";
        case MenuItemKind::Separator: return "separator";
        case MenuItemKind::Submenu: return "submenu";
        case MenuItemKind::Icon: return "icon";
    }
    return "normal";
}

// The answer the page gets for an entry, with its submenus described recursively. Call it only
// after register_tree: before that the rid is not assigned and the id may be empty.
Json describe(const MenuNode& n) {
    Json d = {{"rid", n.rid}, {"id", n.id}, {"kind", kind_name(n)}};
    if (n.kind == MenuItemKind::Separator) return d;
    d["text"] = n.text;
    d["enabled"] = n.enabled;
    // An empty text stands for "no accelerator" inside the tree and becomes null for the page.
    d["accelerator"] = n.accelerator.empty() ? Json(nullptr) : Json(n.accelerator);
    if (n.kind == MenuItemKind::Check) d["checked"] = n.checked;
    if (n.kind == MenuItemKind::Submenu) {
        d["items"] = Json::array();
        for (const auto& c : n.children) d["items"].push_back(describe(*c));
    }
    return d;
}

// Returns a new reference that the caller must store or release. It is taken while the lock is
// still held, so the image cannot be released between the lookup and the ref.
GdkPixbuf* image_ref(WindowShell::Impl& im, std::uint64_t rid) {
    std::lock_guard lock(im.resource_mutex);
    auto it = im.images.find(rid);
    if (it == im.images.end()) throw MenuError(fmt::format("image {} not found", rid));
    return GDK_PIXBUF(g_object_ref(it->second));
}

// Only checks: it returns the page's spelling, not the GTK form, so a descriptor shows
// "CmdOrCtrl+K" as it was written. An empty text is refused too, since gtk_accelerator_from finds
// no key in it.
std::string checked_accelerator(const std::string& text) {
    if (!gtk_accelerator_from(text)) throw MenuError(fmt::format("invalid accelerator {}", text));
    return text;
}

// An entry from the page's description; ids and rids are given when it joins a menu.
std::shared_ptr<MenuNode> parse_entry(WindowShell::Impl& im, const Json& e, const std::shared_ptr<MenuContext>& context) {
    // Nothing here touches the existing menus. An entry that throws halfway, even deep inside
    // "items", just drops the nodes built so far and the image references they hold.
    if (!e.is_object()) throw MenuError("a menu entry must be an object");
    Args entry = Args::of_object(e);
    auto node = std::make_shared<MenuNode>();
    node->context = context;
    auto kind = entry.opt<std::string>("kind");
    // The order of these tests decides when several fields are present: an entry with both "items"
    // and "checked" becomes a submenu, and one with "checked" and "icon" a check entry, which is
    // then refused because of its icon.
    if (!kind) {
        if (!entry.value("items").is_null()) kind = "submenu";
        else if (!entry.value("checked").is_null()) kind = "check";
        else if (!entry.value("icon").is_null()) kind = "icon";
        else kind = "normal";
    }
    static const std::map<std::string, MenuItemKind> kinds = {{"normal", MenuItemKind::Normal},
                                                              {"check", MenuItemKind::Check},
                                                              {"separator", MenuItemKind::Separator},
                                                              {"submenu", MenuItemKind::Submenu},
                                                              {"icon", MenuItemKind::Icon}};
    auto k = kinds.find(*kind);
    if (k == kinds.end()) throw MenuError(fmt::format("unknown menu entry kind {}", *kind));
    node->kind = k->second;
    // Left empty when not given; register_tree fills it in once the rid is known.
    node->id = entry.opt<std::string>("id").value_or("");
    // The remaining fields are not looked at for a separator, so a text or icon given with one is
    // ignored rather than refused.
    if (node->kind == MenuItemKind::Separator) return node;
    node->text = entry.opt<std::string>("text").value_or("");
    node->enabled = entry.opt<bool>("enabled").value_or(true);
    // Read for the other kinds as well, but shown and answered only for check entries.
    node->checked = entry.opt<bool>("checked").value_or(false);
    if (auto accel = entry.opt<std::string>("accelerator")) {
        if (node->kind == MenuItemKind::Submenu) throw MenuError("a submenu takes no accelerator");
        node->accelerator = checked_accelerator(*accel);
    }
    if (auto icon = entry.opt<std::uint64_t>("icon")) {
        if (node->kind != MenuItemKind::Icon && node->kind != MenuItemKind::Normal)
            throw MenuError(fmt::format("a {} entry takes no icon", *kind));
        // The node now owns this reference, and ~MenuNode gives it back.
        node->icon = image_ref(im, *icon);
        // A normal entry with a picture turns into an icon entry, so {"kind": "normal", "icon": 7}
        // is answered with kind "icon".
        node->kind = MenuItemKind::Icon;
    } else if (node->kind == MenuItemKind::Icon) {
        throw MenuError("an icon entry needs an icon");
    }
    const Json& items = entry.value("items");
    if (!items.is_null()) {
        // Any "items" value other than null counts, so even an empty list is refused on an entry
        // with an explicit kind such as "normal".
        if (node->kind != MenuItemKind::Submenu) throw MenuError(fmt::format("a {} entry holds no entries", *kind));
        // Within an entry "items" must be a list; the single-object short form is accepted only at
        // the top, by parse_entries.
        if (!items.is_array()) throw MenuError("missing or invalid argument items");
        // Children get their context here but no parent or rid yet; register_tree adds those for
        // the whole branch.
        for (const auto& child : items) node->children.push_back(parse_entry(im, child, context));
    }
    return node;
}

// Accepts the three forms of "items" the commands allow: null gives no entries, one object gives
// one, a list gives them in order. It finishes before the callers change the tree, so one bad
// entry refuses the whole call.
std::vector<std::shared_ptr<MenuNode>> parse_entries(WindowShell::Impl& im, const Json& items,
                                                     const std::shared_ptr<MenuContext>& context) {
    std::vector<std::shared_ptr<MenuNode>> out;
    if (items.is_null()) return out;
    if (items.is_object()) {
        out.push_back(parse_entry(im, items, context));
        return out;
    }
    if (!items.is_array()) throw MenuError("missing or invalid argument items");
    for (const auto& e : items) out.push_back(parse_entry(im, e, context));
    return out;
}

// Gives a parsed branch its identity: rids from the top down, missing ids, parent links and the
// lookup by rid. A node counts as part of a menu only after this; the caller puts the branch's top
// node into the parent's children.
void register_tree(WindowShell::Impl& im, MenuTrayState& st, const std::shared_ptr<MenuNode>& node,
                   const std::shared_ptr<MenuNode>& parent) {
    node->rid = next_resource_id(im);
    if (node->id.empty()) node->id = std::to_string(node->rid);
    // Both this link and the entry in st.items are weak. Ownership runs downwards only, from a
    // menu through its children, so there is no cycle to keep a dropped menu alive.
    node->parent = parent;
    st.items[node->rid] = node;
    for (const auto& c : node->children) register_tree(im, st, c, node);
}

// Ends the rids of an entry and everything below it. Without the descent the page could still
// reach the children of a removed submenu for as long as something holds them.
void forget_tree(MenuTrayState& st, const MenuNode& node) {
    st.items.erase(node.rid);
    for (const auto& c : node.children) forget_tree(st, *c);
}

// Finds a menu or an entry. The two maps cannot disagree, because both take their rids from
// next_resource_id.
std::shared_ptr<MenuNode> find_node(MenuTrayState& st, std::uint64_t rid) {
    if (auto it = st.menus.find(rid); it != st.menus.end()) return it->second;
    if (auto it = st.items.find(rid); it != st.items.end()) {
        if (auto n = it->second.lock()) return n;
        // The entry died with its menu, which does not clean up st.items itself; the stale rid is
        // dropped when someone next asks for it.
        st.items.erase(it);
    }
    return nullptr;
}

// For the commands that work on a list of entries: takes a menu made by "new" or "create_default",
// or an entry of kind submenu.
std::shared_ptr<MenuNode> container_arg(MenuTrayState& st, const Args& args) {
    auto id = args.req<std::uint64_t>("rid");
    auto node = find_node(st, id);
    if (!node) throw MenuError(fmt::format("menu {} not found", id));
    if (!node->is_menu && node->kind != MenuItemKind::Submenu) throw MenuError(fmt::format("menu entry {} holds no entries", id));
    return node;
}

// Takes menus only. A submenu entry's rid gives "not found" here, although container_arg would
// accept it.
std::shared_ptr<MenuNode> menu_arg(MenuTrayState& st, const Args& args) {
    auto id = args.req<std::uint64_t>("rid");
    auto node = find_node(st, id);
    if (!node || !node->is_menu) throw MenuError(fmt::format("menu {} not found", id));
    return node;
}

std::shared_ptr<MenuNode> entry_arg(MenuTrayState& st, const Args& args) {
    auto id = args.req<std::uint64_t>("rid");
    auto node = find_node(st, id);
    if (!node || node->is_menu) throw MenuError(fmt::format("menu entry {} not found", id));
    return node;
}

// Separators have no text, state or accelerator, so commands about these go through here instead
// of entry_arg.
std::shared_ptr<MenuNode> text_entry_arg(MenuTrayState& st, const Args& args) {
    auto node = entry_arg(st, args);
    if (node->kind == MenuItemKind::Separator) throw MenuError(fmt::format("menu entry {} is a separator", node->rid));
    return node;
}

std::size_t position_arg(const Args& args) { return args.req<std::uint64_t>("position"); }

// Shared by append, prepend and insert. The position is checked and the entries are parsed before
// anything changes, so those refusals leave the menu as it was.
Json insert_entries(WindowShell::Impl& im, MenuTrayState& st, const std::shared_ptr<MenuNode>& container,
                    std::size_t position, const Json& items) {
    // A position equal to the size is allowed and appends: with 3 entries, 0 to 3 are valid and 4
    // is refused.
    if (position > container->children.size())
        throw MenuError(fmt::format("position {} is out of range (the menu holds {} entries)", position,
                                    container->children.size()));
    auto nodes = parse_entries(im, items, st.context);
    Json out = Json::array();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        register_tree(im, st, nodes[i], container);
        // Adding i keeps the given order: inserting A and B at position 1 of [x, y] puts A at 1
        // and B at 2, giving [x, A, B, y].
        container->children.insert(container->children.begin() + static_cast<std::ptrdiff_t>(position + i), nodes[i]);
        out.push_back(describe(*nodes[i]));
    }
    // Once for the whole batch, after all entries are in place, because each refresh rebuilds the
    // views' entries completely.
    refresh(container);
    return out;
}

// The caller must hold its own shared pointer to the node: the first line may drop the tree's last
// one, and a reference into container->children would point at a moved or removed element. The
// views are rebuilt last, from the shortened list.
void detach(MenuTrayState& st, const std::shared_ptr<MenuNode>& container, const std::shared_ptr<MenuNode>& node) {
    std::erase(container->children, node);
    node->parent.reset();
    forget_tree(st, *node);
    refresh(container);
}

// Looks through submenus too, each one before the sibling that follows it. Ids need not be unique;
// the first match in menu order wins. The container's own id is not compared.
std::shared_ptr<MenuNode> find_by_id(const MenuNode& container, const std::string& id) {
    for (const auto& c : container.children) {
        if (c->id == id) return c;
        if (auto found = find_by_id(*c, id)) return found;
    }
    return nullptr;
}

// Makes an empty menu owned by st.menus. Unlike an entry's, an id given as empty text stays empty
// here.
std::shared_ptr<MenuNode> new_menu(WindowShell::Impl& im, MenuTrayState& st, std::optional<std::string> id) {
    auto menu = std::make_shared<MenuNode>();
    menu->is_menu = true;
    menu->context = st.context;
    menu->rid = next_resource_id(im);
    menu->id = id.value_or(std::to_string(menu->rid));
    st.menus[menu->rid] = menu;
    return menu;
}

// Builds an entry without the checks of parse_entry, so the accelerator passed in must be valid in
// the page's spelling. An accelerator that could not be parsed would silently not appear.
std::shared_ptr<MenuNode> standard_entry(const std::shared_ptr<MenuContext>& context, MenuItemKind kind,
                                         const char* id, const char* text, const char* accelerator,
                                         EditAction action) {
    auto n = std::make_shared<MenuNode>();
    n->context = context;
    n->kind = kind;
    n->id = id;
    n->text = text;
    n->accelerator = accelerator;
    n->action = action;
    return n;
}

// A menu with one "Edit" submenu whose entries act on the web view through their EditAction. Every
// call makes a new menu with new rids but the same ids, such as "undo" and "copy"; the separators,
// having none, get their rid as id.
std::shared_ptr<MenuNode> default_menu(WindowShell::Impl& im, MenuTrayState& st) {
    auto menu = new_menu(im, st, std::nullopt);
    const auto& c = st.context;
    auto edit = standard_entry(c, MenuItemKind::Submenu, "edit", "Edit", "", EditAction::None);
    edit->children = {
        standard_entry(c, MenuItemKind::Normal, "undo", "Undo", "CmdOrCtrl+Z", EditAction::Undo),
        standard_entry(c, MenuItemKind::Normal, "redo", "Redo", "CmdOrCtrl+Shift+Z", EditAction::Redo),
        standard_entry(c, MenuItemKind::Separator, "", "", "", EditAction::None),
        standard_entry(c, MenuItemKind::Normal, "cut", "Cut", "CmdOrCtrl+X", EditAction::Cut),
        standard_entry(c, MenuItemKind::Normal, "copy", "Copy", "CmdOrCtrl+C", EditAction::Copy),
        standard_entry(c, MenuItemKind::Normal, "paste", "Paste", "CmdOrCtrl+V", EditAction::Paste),
        standard_entry(c, MenuItemKind::Separator, "", "", "", EditAction::None),
        standard_entry(c, MenuItemKind::Normal, "select_all", "Select All", "CmdOrCtrl+A", EditAction::SelectAll),
    };
    // One call registers the submenu and its entries, since register_tree goes down the branch.
    register_tree(im, st, edit, menu);
    menu->children.push_back(edit);
    return menu;
}

GtkWindow* main_window_of(WindowShell::Impl& im, const Args& args) {
    // A label that is no text is left unread: the call then means window "main".
    const Json& label = args.value("window");
    if (label.is_string() && label.get<std::string>() != "main")
        throw MenuError(fmt::format("window not found: {}", label.get<std::string>()));
    // The window pointer can be null, so callers get either a usable window or a refusal.
    if (!im.window) throw MenuError("window not found: main");
    return im.window;
}

// Opens a one-time view of the menu at a point relative to the window. The call returns once the
// menu is up; a choice arrives later through on_item_activate.
void popup(WindowShell::Impl& im, const std::shared_ptr<MenuNode>& container, const Args& args) {
    GtkWindow* window = main_window_of(im, args);
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    // The GDK window exists only once the widget is realized, and a menu cannot be placed against
    // a hidden one.
    if (!gdk_window || !gtk_widget_get_visible(GTK_WIDGET(window))) throw MenuError("window main is not shown");
    // A single pixel serves as the anchor. It stays at the window's top left corner if no pointer
    // device is found below.
    GdkRectangle rect{0, 0, 1, 1};
    const Json& position = args.value("position");
    if (position.is_object()) {
        // A bad coordinate is reported as a bad position, the argument the page passed.
        Args point = Args::of_object(position);
        const Json& x = point.value("x");
        const Json& y = point.value("y");
        if (!x.is_number() || !y.is_number()) throw MenuError("missing or invalid argument position");
        // Fractions are cut off, so 12.9 becomes 12.
        rect.x = static_cast<int>(x.get<double>());
        rect.y = static_cast<int>(y.get<double>());
    } else if (!position.is_null()) {
        throw MenuError("missing or invalid argument position");
    } else {
        // The device position is asked for relative to gdk_window, the same origin that the page's
        // coordinates are taken from.
        GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk_window));
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (pointer) gdk_window_get_device_position(gdk_window, pointer, &rect.x, &rect.y, nullptr);
    }
    // The call comes from the page, not from an input event: give GTK one to place and grab
    // the menu with, on the pointer of the window's seat.
    GdkEvent* trigger = gtk_get_current_event();
    if (!trigger) {
        trigger = gdk_event_new(GDK_BUTTON_PRESS);
        // The event owns a reference to its window, which gdk_event_free releases; without the
        // extra one the window would lose a reference it still needs.
        trigger->button.window = GDK_WINDOW(g_object_ref(gdk_window));
        trigger->button.send_event = TRUE;
        trigger->button.time = GDK_CURRENT_TIME;
        trigger->button.button = GDK_BUTTON_SECONDARY;
        trigger->button.x = rect.x;
        trigger->button.y = rect.y;
        GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk_window));
        if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr) gdk_event_set_device(trigger, pointer);
    }
    // The plain view shows accelerators without binding them, so a popup does not compete with the
    // menu bar for keys.
    GtkWidget* menu = build_menu_view(container, MenuView::Plain);
    gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(window), nullptr);
    // A chosen entry is activated after the menu closes: destroy the menu only afterwards.
    g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) {
                         g_idle_add(
                             [](gpointer data) -> gboolean {
                                 // This also sets off the "destroy" handlers from attach_shell and
                                 // make_item, which take the one-time view out of the tree's
                                 // lists.
                                 gtk_widget_destroy(GTK_WIDGET(data));
                                 return G_SOURCE_REMOVE;
                             },
                             shell);
                     }),
                     nullptr);
    gtk_widget_show(menu);
    // Puts the menu's top left corner on the anchor's; GTK may shift it to fit the screen.
    gtk_menu_popup_at_rect(GTK_MENU(menu), gdk_window, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
    // Needed in both cases, since gtk_get_current_event hands out a copy too.
    gdk_event_free(trigger);
}

// Points a slot at a widget it does not own and has GObject set it to null when the widget goes
// away. The old link must be removed first, or the end of the former widget would clear a slot
// that already names the new one. The slot's address is registered, so it must not move while set.
void set_weak(GtkWidget*& slot, GtkWidget* value) {
    if (slot) g_object_remove_weak_pointer(G_OBJECT(slot), reinterpret_cast<gpointer*>(&slot));
    slot = value;
    if (slot) g_object_add_weak_pointer(G_OBJECT(slot), reinterpret_cast<gpointer*>(&slot));
}

// Shows the menu as a bar above the web view of window "main".
void set_window_menu(WindowShell::Impl& im, MenuTrayState& st, const std::shared_ptr<MenuNode>& menu, const Args& args) {
    GtkWindow* window = main_window_of(im, args);
    auto& context = *st.context;
    // Created before the bar is built, as apply_accelerator skips the binding when there is no
    // group. The same group serves later bars too.
    if (!context.accel_group) context.accel_group = gtk_accel_group_new();
    // Adds the group only when the window differs from the one that has it, so setting a second
    // menu does not attach it again.
    if (st.accel_window != GTK_WIDGET(window)) {
        if (st.accel_window) gtk_window_remove_accel_group(GTK_WINDOW(st.accel_window), context.accel_group);
        set_weak(st.accel_window, GTK_WIDGET(window));
        gtk_window_add_accel_group(window, context.accel_group);
    }
    // With the box in place only the bar is exchanged, and the web view is not moved again.
    if (!st.window_box || gtk_widget_get_parent(st.window_box) != GTK_WIDGET(window)) {
        // The window holds the web view directly until it first gets a bar: put both in a box.
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
        if (child) {
            // Removing the web view drops the window's reference. This extra one keeps it alive
            // until the box holds it.
            g_object_ref(child);
            gtk_container_remove(GTK_CONTAINER(window), child);
            // Packed from the end and allowed to expand, while the bar is packed from the start at
            // its own height, so the bar stays on top whenever it is added.
            gtk_box_pack_end(GTK_BOX(box), child, TRUE, TRUE, 0);
            g_object_unref(child);
        }
        gtk_container_add(GTK_CONTAINER(window), box);
        gtk_widget_show(box);
        set_weak(st.window_box, box);
    }
    // Destroying the bar removes its widgets from the old menu's nodes and unbinds their
    // accelerators; the weak pointer empties the slot.
    if (st.window_bar) gtk_widget_destroy(st.window_bar);
    GtkWidget* bar = build_menu_view(menu, MenuView::Bar);
    gtk_box_pack_start(GTK_BOX(st.window_box), bar, FALSE, FALSE, 0);
    gtk_widget_show(bar);
    set_weak(st.window_bar, bar);
    st.window_menu = menu;
}

// For changes that an existing widget cannot take over, such as another key or widget type. It
// rebuilds the siblings as well.
void refresh_parent(const std::shared_ptr<MenuNode>& node) { refresh(node->parent.lock()); }

// One menu command as its handler sees it.
struct MenuCall {
    // The three references live only for the length of the call, so a handler must not keep them
    // for a callback.
    WindowShell::Impl& im;
    MenuTrayState& st;
    const Args& args;
};

using MenuHandler = Json (*)(const MenuCall&);

std::shared_ptr<MenuNode> check_entry_arg(MenuTrayState& st, const Args& args) {
    auto node = entry_arg(st, args);
    if (node->kind != MenuItemKind::Check) throw MenuError(fmt::format("menu entry {} is not a check entry", node->rid));
    return node;
}

Json menu_new(const MenuCall& c) {
    // Parsed before the menu is made, so a bad entry does not leave an empty menu behind. No
    // refresh is needed at the end, as a new menu has no views.
    auto nodes = parse_entries(c.im, c.args.value("items"), c.st.context);
    auto menu = new_menu(c.im, c.st, c.args.opt<std::string>("id"));
    for (auto& n : nodes) {
        register_tree(c.im, c.st, n, menu);
        menu->children.push_back(n);
    }
    return menu->rid;
}

Json menu_append(const MenuCall& c) {
    auto container = container_arg(c.st, c.args);
    return insert_entries(c.im, c.st, container, container->children.size(), c.args.value("items"));
}

Json menu_prepend(const MenuCall& c) {
    auto container = container_arg(c.st, c.args);
    return insert_entries(c.im, c.st, container, 0, c.args.value("items"));
}

Json menu_insert(const MenuCall& c) {
    auto container = container_arg(c.st, c.args);
    return insert_entries(c.im, c.st, container, position_arg(c.args), c.args.value("items"));
}

Json menu_remove(const MenuCall& c) {
    auto container = container_arg(c.st, c.args);
    auto item = c.args.req<std::uint64_t>("item");
    auto node = find_node(c.st, item);
    // Only direct children count: if menu 5 holds submenu 8 and that holds entry 9, removing 9
    // works with "rid" 8 and is refused with 5. A menu's rid as "item" fails here as well, since a
    // menu has no parent.
    if (!node || node->parent.lock() != container)
        throw MenuError(fmt::format("menu entry {} is not in menu {}", item, container->rid));
    detach(c.st, container, node);
    return nullptr;
}

// Answers the removed entry's descriptor; null when the position holds none.
Json menu_remove_at(const MenuCall& c) {
    auto container = container_arg(c.st, c.args);
    std::size_t position = position_arg(c.args);
    // Unlike insert, which refuses a position past the end, this answers null for it.
    if (position >= container->children.size()) return nullptr;
    // The copy of the shared pointer keeps the entry alive through detach; a reference into the
    // list would not.
    auto node = container->children[position];
    Json d = describe(*node);
    detach(c.st, container, node);
    return d;
}

Json menu_items(const MenuCall& c) {
    auto container = container_arg(c.st, c.args);
    Json out = Json::array();
    for (const auto& child : container->children) out.push_back(describe(*child));
    return out;
}

Json menu_get(const MenuCall& c) {
    auto container = container_arg(c.st, c.args);
    auto found = find_by_id(*container, c.args.req<std::string>("id"));
    return found ? describe(*found) : Json(nullptr);
}

// Text and enabled state are changed in place on each view's widget, so an open menu is not
// rebuilt under the pointer.
Json menu_set_text(const MenuCall& c) {
    auto node = text_entry_arg(c.st, c.args);
    node->text = c.args.req<std::string>("text");
    for (GtkWidget* w : node->widgets) gtk_menu_item_set_label(GTK_MENU_ITEM(w), node->text.c_str());
    return nullptr;
}

Json menu_set_enabled(const MenuCall& c) {
    auto node = text_entry_arg(c.st, c.args);
    node->enabled = c.args.req<bool>("enabled");
    for (GtkWidget* w : node->widgets) gtk_widget_set_sensitive(w, node->enabled);
    return nullptr;
}

Json menu_set_checked(const MenuCall& c) {
    auto node = check_entry_arg(c.st, c.args);
    node->checked = c.args.req<bool>("checked");
    // set_active emits "activate" when the state changes; the guard keeps a change made by the
    // page from coming back to it as a click.
    Syncing guard;
    auto widgets = node->widgets;
    for (GtkWidget* w : widgets) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), node->checked);
    return nullptr;
}

Json menu_set_accelerator(const MenuCall& c) {
    auto node = text_entry_arg(c.st, c.args);
    if (node->kind == MenuItemKind::Submenu) throw MenuError("a submenu takes no accelerator");
    auto accel = c.args.opt<std::string>("accelerator");
    // A bad text throws before the assignment, so the earlier accelerator stays.
    node->accelerator = accel ? checked_accelerator(*accel) : std::string();
    // Keys are set and bound while a widget is built, so the entry is built anew; the old widget
    // takes its binding with it.
    refresh_parent(node);
    return nullptr;
}

Json menu_set_icon(const MenuCall& c) {
    auto node = entry_arg(c.st, c.args);
    if (node->kind != MenuItemKind::Normal && node->kind != MenuItemKind::Icon)
        throw MenuError(fmt::format("a {} entry takes no icon", kind_name(*node)));
    auto icon = c.args.opt<std::uint64_t>("icon");
    // The new image is looked up before the old one is released, so an unknown rid leaves the
    // entry unchanged.
    GdkPixbuf* pix = icon ? image_ref(c.im, *icon) : nullptr;
    if (node->icon) g_object_unref(node->icon);
    node->icon = pix;
    // The kind follows the picture, so clearing the icon makes the entry a normal one. The two
    // kinds use different widget types, hence the rebuild instead of an update in place.
    node->kind = pix ? MenuItemKind::Icon : MenuItemKind::Normal;
    refresh_parent(node);
    return nullptr;
}

Json menu_set_as_window_menu(const MenuCall& c) {
    set_window_menu(c.im, c.st, menu_arg(c.st, c.args), c.args);
    return nullptr;
}

Json menu_macos_role(const MenuCall&) { throw MenuError("This menu role exists only on macOS"); }

// Maps command names to handlers. The name views stay valid because they point at literals.
// "set_as_app_menu" leads to the same handler as "set_as_window_menu".
const std::map<std::string_view, MenuHandler>& menu_commands() {
    static const std::map<std::string_view, MenuHandler> table = {
        {"new", menu_new},
        {"create_default", [](const MenuCall& c) -> Json { return default_menu(c.im, c.st)->rid; }},
        {"append", menu_append},
        {"prepend", menu_prepend},
        {"insert", menu_insert},
        {"remove", menu_remove},
        {"remove_at", menu_remove_at},
        {"items", menu_items},
        {"get", menu_get},
        {"popup",
         [](const MenuCall& c) -> Json {
             popup(c.im, container_arg(c.st, c.args), c.args);
             return nullptr;
         }},
        {"set_as_window_menu", menu_set_as_window_menu},
        {"set_as_app_menu", menu_set_as_window_menu},
        {"set_as_help_menu_for_nsapp", menu_macos_role},
        {"set_as_windows_menu_for_nsapp", menu_macos_role},
        {"text", [](const MenuCall& c) -> Json { return text_entry_arg(c.st, c.args)->text; }},
        {"set_text", menu_set_text},
        {"is_enabled", [](const MenuCall& c) -> Json { return text_entry_arg(c.st, c.args)->enabled; }},
        {"set_enabled", menu_set_enabled},
        {"is_checked", [](const MenuCall& c) -> Json { return check_entry_arg(c.st, c.args)->checked; }},
        {"set_checked", menu_set_checked},
        {"set_accelerator", menu_set_accelerator},
        {"set_icon", menu_set_icon},
    };
    return table;
}

// Handlers change the tree and GTK widgets without taking a lock; only rids and images are guarded
// by a mutex. Commands therefore have to run on the GTK main thread.
Json menu_command(WindowShell::Impl& im, const std::string& cmd, const Args& args) {
    MenuTrayState& st = menu_tray_state(im);
    auto it = menu_commands().find(cmd);
    if (it == menu_commands().end()) throw MenuError(fmt::format("menu command {} is not available", cmd));
    return it->second(MenuCall{im, st, args});
}

}  // namespace

MenuNode::~MenuNode() {
    if (icon) g_object_unref(icon);
}

// The context can outlive this state, because nodes share it. The callbacks are emptied first, as
// they reach the shell through a raw pointer; an entry activated later then finds nothing to call.
MenuTrayState::~MenuTrayState() {
    context->emit = nullptr;
    context->web_view = nullptr;
    trays.clear();
    if (accel_window && context->accel_group)
        gtk_window_remove_accel_group(GTK_WINDOW(accel_window), context->accel_group);
    // These slots are about to disappear, so their addresses must be taken off the widgets, which
    // would otherwise write null into freed memory when they end.
    set_weak(accel_window, nullptr);
    set_weak(window_bar, nullptr);
    set_weak(window_box, nullptr);
    if (context->accel_group) g_object_unref(context->accel_group);
    // Nodes that still share the context test this pointer before binding a key.
    context->accel_group = nullptr;
}

// Creates the state on first use, together with the two callbacks through which menu entries reach
// the shell.
MenuTrayState& menu_tray_state(WindowShell::Impl& im) {
    if (!im.menu_tray) {
        auto st = std::make_shared<MenuTrayState>();
        // A raw pointer is enough here because the state belongs to im and clears both callbacks
        // when it ends.
        WindowShell::Impl* shell = &im;
        st->context->emit = [shell](const std::string& event, const Json& payload) {
            if (auto owner = shell->owner.lock()) owner->emit(event, payload);
        };
        // Reads the view at the time of the call, so it is not tied to the one that existed when
        // the state was made.
        st->context->web_view = [shell] { return shell->view; };
        im.menu_tray = std::move(st);
    }
    return *im.menu_tray;
}

// Takes the next number under the lock, so two callers cannot get the same rid.
std::uint64_t next_resource_id(WindowShell::Impl& im) {
    std::lock_guard lock(im.resource_mutex);
    return im.next_resource_id++;
}

// The entry point for showing a menu; the caller shows and places the result. The view is live: it
// follows later changes to the tree until it is destroyed. In a bar view the nested menus are
// ordinary GTK menus but still count as Bar.
GtkWidget* build_menu_view(const std::shared_ptr<MenuNode>& menu, MenuView view) {
    GtkWidget* shell = view == MenuView::Bar ? gtk_menu_bar_new() : gtk_menu_new();
    attach_shell(GTK_MENU_SHELL(shell), menu, view);
    return shell;
}

// Translates the page's spelling into GTK's: "CmdOrCtrl+Shift+K" splits into the key "K" and the
// modifiers "CmdOrCtrl+Shift", giving "<Control><Shift>k". It gives nothing for an unknown key or
// modifier, so it doubles as the validity check.
std::optional<std::string> gtk_accelerator_from(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::vector<std::string_view> parts;
    std::string_view rest = text;
    std::string_view key;
    // "Ctrl++" names the plus key.
    if (rest.size() >= 2 && rest.ends_with("++")) {
        key = "+";
        rest.remove_suffix(2);
    } else if (rest == "+") {
        key = "+";
        rest = {};
    } else {
        // The last '+' separates the key from the modifiers. "F5" has none and is all key; "Ctrl+"
        // leaves an empty key, which key_name refuses.
        auto last = rest.rfind('+');
        key = last == std::string_view::npos ? rest : rest.substr(last + 1);
        rest = last == std::string_view::npos ? std::string_view{} : rest.substr(0, last);
    }
    // Flags rather than a list, so order and repetition do not matter: "Shift+Ctrl+Shift+A" gives
    // "<Control><Shift>a".
    bool control = false, shift = false, alt = false, super = false;
    while (!rest.empty()) {
        auto plus = rest.find('+');
        std::string m = lower(rest.substr(0, plus));
        rest = plus == std::string_view::npos ? std::string_view{} : rest.substr(plus + 1);
        // "CmdOrCtrl" means Control here, while "Cmd" alone means Super. A key among the
        // modifiers, as in "Ctrl+K+J", is refused.
        if (m == "cmdorctrl" || m == "commandorcontrol" || m == "ctrl" || m == "control") control = true;
        else if (m == "shift") shift = true;
        else if (m == "alt" || m == "option") alt = true;
        else if (m == "super" || m == "meta" || m == "cmd" || m == "command") super = true;
        else return std::nullopt;
        if (plus != std::string_view::npos && rest.empty()) return std::nullopt;  // "Ctrl++Shift"
    }
    auto name = key_name(key);
    if (!name) return std::nullopt;
    std::string out;
    if (control) out += "<Control>";
    if (shift) out += "<Shift>";
    if (alt) out += "<Alt>";
    if (super) out += "<Super>";
    out += *name;
    guint keyval = 0;
    GdkModifierType mods = static_cast<GdkModifierType>(0);
    // GTK has the last word: a key value of 0 means it does not know the name.
    gtk_accelerator_parse(out.c_str(), &keyval, &mods);
    if (keyval == 0) return std::nullopt;
    return out;
}

// The way in for the page's menu commands: each call ends in an answer, with refusals and other
// standard exceptions turned into a rejection.
void menu_call(WindowShell::Impl& im, const std::string& cmd, const Args& args, const std::shared_ptr<call::Reply>& reply) {
    try {
        reply->resolve(menu_command(im, cmd, args));
    } catch (const std::exception& e) {
        lg().debug("menu {} refused: {}", cmd, e.what());
        reply->reject(e.what());
    }
}

bool release_menu_tray_resource(WindowShell::Impl& im, std::uint64_t rid) {
    // No menu command has needed the state yet, so it holds no such rid, and asking is no reason
    // to create it.
    if (!im.menu_tray) return false;
    MenuTrayState& st = *im.menu_tray;
    // A menu shown somewhere (the window's bar, a tray) stays there; only the page's handle goes.
    if (st.menus.erase(rid)) return true;
    // Drops the page's handle alone. The entry stays in its menu and can still be chosen, but
    // commands no longer find it by this rid.
    if (st.items.erase(rid)) return true;
    if (auto it = st.trays.find(rid); it != st.trays.end()) {
        // The copy holds the tray until its map entry is gone, so the map is already consistent
        // when the tray is let go.
        auto tray = it->second;
        st.trays.erase(it);
        return true;
    }
    return false;
}

}  // namespace qm::shell
