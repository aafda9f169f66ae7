#include "registry.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

namespace qm::gen_commands {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kListName = "commands.list";
constexpr std::string_view kCommandsFolder = "commands";
constexpr std::size_t kMinNameLength = 6;
constexpr std::size_t kMaxNameLength = 40;

std::string where(const Location& at) { return at.file + ":" + std::to_string(at.line); }

std::string problem(const Location& at, std::string_view message) { return where(at) + ": " + std::string(message); }

std::string ticked(std::string_view text) { return "`" + std::string(text) + "`"; }

std::optional<std::string> read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

bool ident_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && blank(s[i])) ++i;
        const std::size_t start = i;
        while (i < s.size() && !blank(s[i])) ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// Why `name` cannot be a command name, if it cannot. The length bounds keep the table's
// per-length index small; the alphabet lets names go into C++ and TypeScript string literals
// without escaping.
std::optional<std::string> name_fault(std::string_view name) {
    if (name.size() < kMinNameLength || name.size() > kMaxNameLength)
        return std::to_string(name.size()) + " bytes long; a name has " + std::to_string(kMinNameLength) + " to " +
               std::to_string(kMaxNameLength);
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return "only a-z, 0-9 and _ may appear in a name";
    if (name.front() == '_' || name.back() == '_') return "a name cannot start or end with _";
    return std::nullopt;
}

// ---- the lists ----------------------------------------------------------------------------

struct Listed {
    std::map<std::string, std::size_t> by_name;  // index into `commands`
    std::vector<Command> commands;
};

void read_list(const fs::path& root, const std::string& feature, Listed& listed, std::vector<std::string>& errors) {
    const fs::path path = root / feature / kListName;
    Location at{path.generic_string(), 1};
    if (feature.empty()) {
        errors.push_back(problem(at, "a commands.list belongs in a feature's folder, not in the features root"));
        return;
    }
    // The id is pasted into C++ string literals and include lines as it is.
    for (unsigned char c : feature)
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\' || c == '\'') {
            errors.push_back(problem(at, "the feature folder " + ticked(feature) +
                                             " has a name that cannot appear in generated code"));
            return;
        }
    const auto text = read_text(path);
    if (!text) {
        errors.push_back(problem(at, "cannot read the file"));
        return;
    }
    std::size_t start = 0;
    for (int line = 1; start <= text->size(); ++line) {
        std::size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        const std::string_view content = trim(std::string_view(*text).substr(start, end - start));
        start = end + 1;
        at.line = line;
        if (content.empty() || content.front() == '#') continue;

        const auto parts = words(content);
        if (parts.size() != 2) {
            errors.push_back(problem(at, "expected `<name> async` or `<name> sync`, got " + ticked(content)));
            continue;
        }
        const std::string name(parts[0]);
        const std::string_view kind_word = parts[1];
        bool bad = false;
        if (auto fault = name_fault(name)) {
            errors.push_back(problem(at, "bad command name " + ticked(name) + ": " + *fault));
            bad = true;
        }
        if (kind_word != "async" && kind_word != "sync") {
            errors.push_back(problem(at, "unknown kind " + ticked(kind_word) + " (expected async or sync)"));
            bad = true;
        }
        if (bad) continue;
        if (auto seen = listed.by_name.find(name); seen != listed.by_name.end()) {
            errors.push_back(problem(at, "command " + ticked(name) + " is listed twice; first at " +
                                             where(listed.commands[seen->second].listed)));
            continue;
        }
        listed.by_name.emplace(name, listed.commands.size());
        listed.commands.push_back(Command{name, feature, kind_word == "sync" ? Kind::Sync : Kind::Async, at, {}});
    }
}

// ---- the headers --------------------------------------------------------------------------

// The header's text with comments, literals and preprocessor lines turned into spaces and every
// newline kept, so that what remains is code at its original line numbers: a declaration that is
// commented out, or that only appears inside a string, is not a body.
std::string code_only(std::string_view text) {
    std::string out(text);
    const std::size_t n = out.size();
    auto wipe = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && k < n; ++k)
            if (out[k] != '\n') out[k] = ' ';
    };
    bool line_start = true;
    std::size_t i = 0;
    while (i < n) {
        const char c = out[i];
        if (c == '\n') {
            line_start = true;
            ++i;
            continue;
        }
        if (line_start && c == '#') {
            std::size_t j = i;
            while (j < n && !(out[j] == '\n' && (j == 0 || out[j - 1] != '\\'))) ++j;
            wipe(i, j);
            i = j;
            continue;
        }
        if (!blank(c)) line_start = false;
        if (c == '/' && i + 1 < n && out[i + 1] == '/') {
            std::size_t j = out.find('\n', i);
            if (j == std::string::npos) j = n;
            wipe(i, j);
            i = j;
        } else if (c == '/' && i + 1 < n && out[i + 1] == '*') {
            std::size_t j = out.find("*/", i + 2);
            j = j == std::string::npos ? n : j + 2;
            wipe(i, j);
            i = j;
        } else if (c == '"' && i > 0 && out[i - 1] == 'R') {
            const std::size_t open = out.find('(', i);
            std::size_t j = n;
            if (open != std::string::npos) {
                const std::string close = ")" + out.substr(i + 1, open - i - 1) + "\"";
                const std::size_t found = out.find(close, open);
                if (found != std::string::npos) j = found + close.size();
            }
            wipe(i, j);
            i = j;
        } else if (c == '"' || (c == '\'' && !(i > 0 && ident_char(out[i - 1])))) {
            // A quote after a digit is a digit separator, not a character literal.
            std::size_t j = i + 1;
            while (j < n && out[j] != c && out[j] != '\n') j += out[j] == '\\' ? 2 : 1;
            j = std::min(n, j < n && out[j] == c ? j + 1 : j);
            wipe(i, j);
            i = j;
        } else {
            ++i;
        }
    }
    return out;
}

struct Declared {
    std::string name;
    std::string ns;       // empty when the declaration is not inside a namespace of qm
    std::string outside;  // where it is instead, for the message
    Location at;
};

// Free functions of the body shape, with the namespace each one sits in. Scopes are followed
// brace by brace, so nested blocks (`namespace qm { namespace diff {`), one-line forward
// declarations of other namespaces and member functions of classes all come out right.
std::vector<Declared> declarations(std::string_view header_text, const std::string& file) {
    static const std::regex body_shape(
        R"(call\s*::\s*Answer\s+([A-Za-z_]\w*)\s*\()"                          // the name
        R"(\s*(?:(?:::\s*)?qm\s*::\s*)?call\s*::\s*Call\s*&\s*(?:[A-Za-z_]\w*)?\s*)"  // the one parameter
        R"(\)\s*[;{])");
    static const std::regex namespace_head(R"(namespace\s*((?:[A-Za-z_]\w*(?:\s*::\s*[A-Za-z_]\w*)*)?)\s*\{)");

    struct Scope {
        bool is_namespace;
        std::string name;  // empty for an anonymous namespace
    };
    std::vector<Scope> scopes;
    std::vector<Declared> found;

    const std::string code = code_only(header_text);
    const std::size_t n = code.size();
    int line = 1;
    std::size_t i = 0;
    auto advance_to = [&](std::size_t to) {
        line += static_cast<int>(std::count(code.begin() + static_cast<std::ptrdiff_t>(i),
                                            code.begin() + static_cast<std::ptrdiff_t>(to), '\n'));
        i = to;
    };
    while (i < n) {
        const char c = code[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (c == '{') {
            scopes.push_back({false, {}});
            ++i;
        } else if (c == '}') {
            if (!scopes.empty()) scopes.pop_back();
            ++i;
        } else if (ident_char(c) && (i == 0 || !ident_char(code[i - 1]))) {
            std::size_t end = i;
            while (end < n && ident_char(code[end])) ++end;
            const std::string_view word(code.data() + i, end - i);
            std::smatch m;
            const auto from = code.begin() + static_cast<std::ptrdiff_t>(i);
            if (word == "namespace" && std::regex_search(from, code.end(), m, namespace_head,
                                                         std::regex_constants::match_continuous)) {
                std::string name;
                for (char ch : m[1].str())
                    if (!blank(ch) && ch != '\n') name += ch;
                advance_to(i + static_cast<std::size_t>(m.length(0)));
                scopes.push_back({true, name});
            } else if (word == "call" &&
                       std::regex_search(from, code.end(), m, body_shape, std::regex_constants::match_continuous)) {
                const bool in_namespaces_only =
                    std::all_of(scopes.begin(), scopes.end(), [](const Scope& s) { return s.is_namespace; });
                if (in_namespaces_only) {
                    std::string ns;
                    bool anonymous = false;
                    for (const auto& s : scopes) {
                        if (s.name.empty()) anonymous = true;
                        ns += (ns.empty() ? "" : "::") + s.name;
                    }
                    Declared d{m[1].str(), {}, {}, Location{file, line}};
                    if (anonymous)
                        d.outside = "an anonymous namespace";
                    else if (ns == "qm" || ns.starts_with("qm::"))
                        d.ns = ns;
                    else
                        d.outside = ns.empty() ? "no namespace" : "namespace " + ticked(ns);
                    found.push_back(std::move(d));
                }
                // A definition's `{` is left for the scope tracking.
                const std::size_t past = i + static_cast<std::size_t>(m.length(0));
                advance_to(code[past - 1] == '{' ? past - 1 : past);
            } else {
                i = end;
            }
        } else {
            ++i;
        }
    }
    return found;
}

struct HeaderBody {
    Declared decl;
    std::string feature;
    std::string include;
};

void read_commands_folder(const fs::path& root, const std::string& feature, std::vector<HeaderBody>& bodies,
                          std::vector<std::string>& errors) {
    const fs::path folder = root / feature / kCommandsFolder;
    std::vector<fs::path> headers;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".hpp" && it->is_regular_file()) headers.push_back(it->path());
    if (ec) {
        errors.push_back(folder.generic_string() + ": cannot list the folder: " + ec.message());
        return;
    }
    std::sort(headers.begin(), headers.end());
    for (const auto& header : headers) {
        const std::string file = header.generic_string();
        const auto text = read_text(header);
        if (!text) {
            errors.push_back(file + ":1: cannot read the file");
            continue;
        }
        const std::string include = "features/" + (feature.empty() ? std::string() : feature + "/") +
                                    std::string(kCommandsFolder) + "/" + header.filename().generic_string();
        for (auto& decl : declarations(*text, file)) bodies.push_back({std::move(decl), feature, include});
    }
}

std::string list_of(const std::string& feature) {
    return (feature.empty() ? std::string() : feature + "/") + std::string(kListName);
}

}  // namespace

bool table_order(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

std::size_t Registry::built_count() const {
    return static_cast<std::size_t>(
        std::count_if(commands.begin(), commands.end(), [](const Command& c) { return c.body.has_value(); }));
}

std::expected<Registry, std::vector<std::string>> read_registry(const fs::path& features_root) {
    std::vector<std::string> errors;
    std::error_code ec;
    if (!fs::is_directory(features_root, ec))
        return std::unexpected(std::vector<std::string>{features_root.generic_string() + ": not a folder"});

    // Collected first and sorted, so that the order of the file system never shows in the output
    // or in the order of the messages.
    std::vector<std::string> list_features;
    std::vector<std::string> commands_parents;
    fs::recursive_directory_iterator it(features_root, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path rel = it->path().lexically_relative(features_root);
        const std::string parent = rel.parent_path().generic_string();
        if (rel.filename() == kListName && it->is_regular_file())
            list_features.push_back(parent);
        else if (rel.filename() == kCommandsFolder && it->is_directory())
            commands_parents.push_back(parent);
    }
    if (ec)
        return std::unexpected(
            std::vector<std::string>{features_root.generic_string() + ": cannot walk the folder: " + ec.message()});
    std::sort(list_features.begin(), list_features.end());
    std::sort(commands_parents.begin(), commands_parents.end());

    Listed listed;
    for (const auto& feature : list_features) read_list(features_root, feature, listed, errors);

    // Every commands/ folder is read, also one whose feature has no list: its bodies would
    // otherwise be dropped without a word.
    std::vector<HeaderBody> bodies;
    for (const auto& feature : commands_parents) read_commands_folder(features_root, feature, bodies, errors);

    std::map<std::string, Location> first_body;
    for (auto& b : bodies) {
        const auto& d = b.decl;
        if (auto seen = first_body.find(d.name); seen != first_body.end()) {
            errors.push_back(
                problem(d.at, "body " + ticked(d.name) + " is declared twice; first at " + where(seen->second)));
            continue;
        }
        first_body.emplace(d.name, d.at);
        const auto index = listed.by_name.find(d.name);
        if (index == listed.by_name.end() || listed.commands[index->second].feature != b.feature) {
            std::string message = "body " + ticked(d.name) + " is not listed in " + list_of(b.feature);
            if (!std::binary_search(list_features.begin(), list_features.end(), b.feature))
                message += " (the feature has no commands.list)";
            else if (index != listed.by_name.end())
                message += " (it is listed in " + where(listed.commands[index->second].listed) + ")";
            errors.push_back(problem(d.at, message));
            continue;
        }
        if (d.ns.empty()) {
            errors.push_back(problem(d.at, "body " + ticked(d.name) + " is declared in " + d.outside +
                                               "; bodies live in a `namespace qm::... {` block"));
            continue;
        }
        listed.commands[index->second].body = Body{d.ns, b.include, d.at};
    }
    if (!errors.empty()) return std::unexpected(std::move(errors));

    Registry registry;
    registry.commands = std::move(listed.commands);
    std::sort(registry.commands.begin(), registry.commands.end(),
              [](const Command& a, const Command& b) { return table_order(a.name, b.name); });
    registry.features = std::move(list_features);
    return registry;
}

// ---- the outputs --------------------------------------------------------------------------

namespace {

constexpr std::string_view kGeneratedNote =
    "// Generated by tools/gen_commands from the features' commands.list files; do not edit.\n";

}  // namespace

std::string render_count_header(const Registry& registry) {
    std::size_t shortest = 0;
    std::size_t longest = 0;
    for (const auto& c : registry.commands) {
        shortest = shortest == 0 ? c.name.size() : std::min(shortest, c.name.size());
        longest = std::max(longest, c.name.size());
    }
    std::string out = "#pragma once\n";
    out += kGeneratedNote;
    out += "#include <cstddef>\n\nnamespace qm::app {\n\n";
    out += "inline constexpr std::size_t kCommandCount = " + std::to_string(registry.commands.size()) + ";\n";
    out += "inline constexpr std::size_t kMinCommandNameLength = " + std::to_string(shortest) + ";\n";
    out += "inline constexpr std::size_t kMaxCommandNameLength = " + std::to_string(longest) + ";\n";
    out += "\n}  // namespace qm::app\n";
    return out;
}

std::string render_entries(const Registry& registry) {
    std::string out(kGeneratedNote);
    out += "// The command table's initialisers, ordered by (name length, name bytes); the includer\n";
    out += "// declares `using K = CommandKind;`.\n";
    for (const auto& c : registry.commands)
        out += "    {\"" + c.name + "\", \"" + c.feature + "\", " + (c.kind == Kind::Sync ? "K::Sync" : "K::Async") +
               "},\n";
    return out;
}

std::string render_bindings(const Registry& registry) {
    std::set<std::string> includes;
    std::size_t built = 0;
    for (const auto& c : registry.commands)
        if (c.body) {
            includes.insert(c.body->header);
            ++built;
        }

    std::string out(kGeneratedNote);
    out += "// Include at file scope, then bind the list in a way that also compiles when no command is\n";
    out += "// built yet (QM_COMMAND_BINDINGS is empty then, and an array of unknown bound cannot be empty):\n";
    out += "//   constexpr std::array<call::CommandBinding, QM_BUILT_COMMAND_COUNT> kBindings{{QM_COMMAND_BINDINGS}};\n";
    out += "// `constexpr call::CommandBinding kBindings[] = {QM_COMMAND_BINDINGS};` only compiles while\n";
    out += "// QM_BUILT_COMMAND_COUNT is above zero.\n";
    for (const auto& include : includes) out += "#include \"" + include + "\"\n";
    out += "\n#define QM_BUILT_COMMAND_COUNT " + std::to_string(built) + "\n";
    if (built == 0) {
        out += "#define QM_COMMAND_BINDINGS\n";
        return out;
    }
    out += "#define QM_COMMAND_BINDINGS \\\n";
    for (const auto& c : registry.commands)
        if (c.body)
            out += "    ::qm::call::CommandBinding{\"" + c.name + "\", &::qm::call::wrap<::" + c.body->ns + "::" +
                   c.name + ">}, \\\n";
    out += "\n";
    return out;
}

std::string render_typescript(const Registry& registry) {
    std::vector<std::string> names;
    names.reserve(registry.commands.size());
    for (const auto& c : registry.commands) names.push_back(c.name);
    std::sort(names.begin(), names.end());

    std::string out =
        "// Generated from the features' commands.list files by tools/gen_commands; do not edit by hand.\n\n";
    if (names.empty()) {
        out += "export const COMMAND_NAMES = [] as const;\n";
    } else {
        out += "export const COMMAND_NAMES = [\n";
        for (const auto& name : names) out += "  '" + name + "',\n";
        out += "] as const;\n";
    }
    out += "\nexport type CommandName = (typeof COMMAND_NAMES)[number];\n";
    return out;
}

std::string render_summary(const Registry& registry) {
    return "commands: " + std::to_string(registry.commands.size()) + " listed in " +
           std::to_string(registry.features.size()) + " features, " + std::to_string(registry.built_count()) +
           " with a body";
}

std::expected<bool, std::string> write_if_changed(const fs::path& path, const std::string& content) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec))
        if (auto old = read_text(path); old && *old == content) return false;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
        if (ec) return std::unexpected("cannot create " + path.parent_path().string() + ": " + ec.message());
    }
    // Through a sibling and a rename, so that a failed run never leaves a half-written file
    // that a later run would take as up to date.
    const fs::path tmp = path.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        if (!out) {
            fs::remove(tmp, ec);
            return std::unexpected("cannot write " + tmp.string());
        }
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        return std::unexpected("cannot write " + path.string() + ": " + ec.message());
    }
    return true;
}

std::expected<void, std::string> write_outputs(const Registry& registry, const fs::path& out_dir,
                                               const fs::path& ts_file) {
    const std::pair<fs::path, std::string> files[] = {
        {out_dir / "command_count.hpp", render_count_header(registry)},
        {out_dir / "command_entries.inc", render_entries(registry)},
        {out_dir / "command_bindings.inc", render_bindings(registry)},
        {ts_file, render_typescript(registry)},
    };
    for (const auto& [path, content] : files)
        if (auto written = write_if_changed(path, content); !written) return std::unexpected(written.error());
    return {};
}

}  // namespace qm::gen_commands
