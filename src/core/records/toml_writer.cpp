/*
 * Turns a stream of write calls into TOML text in two steps: the calls build a tree of nodes, and
 * document() prints it once the root table is complete. The tree is needed because TOML wants a
 * table's plain keys ahead of its subtables, whatever order the values arrive in. Each value goes
 * through place(), which uses the stack of open containers and the pending key to find its spot. A
 * caller gives a key before each value in a table and closes containers in reverse order of
 * opening. Text that TOML cannot hold raises WriteError.
 */
#include "core/records/toml_writer.hpp"

#include <charconv>
#include <cmath>
#include <memory>

#include "core/platform/utf8.hpp"
#include "core/records/any_value.hpp"
#include "core/records/number_text.hpp"
#include "core/records/read_error.hpp"

namespace qm::records {

// One value of the tree. Only the member matching `kind` is filled: scalars are already formatted
// when they arrive, while keys stay raw until printing. `entries` is a vector, so keys keep the
// order they were written in.
struct TomlWriter::Node {
    enum class Kind : std::uint8_t { scalar, array, table };
    Kind kind = Kind::scalar;
    std::string text;  // a scalar's TOML text
    std::vector<Node> items;
    std::vector<std::pair<std::string, Node>> entries;
};

namespace {

using Node = TomlWriter::Node;

bool is_bare_key(std::string_view k) {
    // An empty key is legal in TOML only when quoted, so it is written as "".
    if (k.empty()) return false;
    for (char c : k)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

std::string key_text(std::string_view k) {
    if (is_bare_key(k)) return std::string(k);
    std::string out;
    append_toml_string(out, k);
    return out;
}

bool is_table_list(const Node& n) {
    // An empty array must not count as a table list: it would print no header at all and the key
    // would be lost. It is written as `key = []` instead.
    if (n.kind != Node::Kind::array || n.items.empty()) return false;
    for (const auto& item : n.items)
        if (item.kind != Node::Kind::table) return false;
    return true;
}

// Printed under a header of its own rather than as `key = value`.
bool is_section(const Node& n) {
    // An empty table stays a plain `key = {}` line.
    return (n.kind == Node::Kind::table && !n.entries.empty()) || is_table_list(n);
}

// Writes a value on a single line at any depth; nested tables take the braced form, since a header
// cannot stand inside a value.
void append_inline(std::string& out, const Node& n) {
    switch (n.kind) {
        case Node::Kind::scalar: out += n.text; return;
        case Node::Kind::array:
            out += '[';
            for (std::size_t i = 0; i < n.items.size(); ++i) {
                if (i) out += ", ";
                append_inline(out, n.items[i]);
            }
            out += ']';
            return;
        case Node::Kind::table:
            if (n.entries.empty()) {
                out += "{}";
                return;
            }
            out += "{ ";
            for (std::size_t i = 0; i < n.entries.size(); ++i) {
                if (i) out += ", ";
                out += key_text(n.entries[i].first);
                out += " = ";
                append_inline(out, n.entries[i].second);
            }
            out += " }";
            return;
    }
}

// A `key = value` line's value; the pretty form spreads an array of two or more over lines.
void append_value(std::string& out, const Node& n, const TomlFormat& format) {
    // An array of one stays on its line: ["a"] prints as is, while ["a", "b"] takes four lines,
    // each element followed by a comma, which TOML allows after the last one too.
    if (!format.multiline_arrays || n.kind != Node::Kind::array || n.items.size() < 2) {
        append_inline(out, n);
        return;
    }
    out += "[\n";
    for (const auto& item : n.items) {
        out += "    ";
        append_inline(out, item);
        out += ",\n";
    }
    out += ']';
}

// Prints a table's body; `path` is its dotted header path, already quoted where needed, and empty
// for the root.
void append_table(std::string& out, const Node& table, const std::string& path, const TomlFormat& format) {
    // Plain keys go first: once a subtable's header is out, a `key = value` line would belong to
    // that subtable.
    for (const auto& [k, n] : table.entries) {
        if (is_section(n)) continue;
        out += key_text(k);
        out += " = ";
        append_value(out, n, format);
        out += '\n';
    }
    for (const auto& [k, n] : table.entries) {
        if (!is_section(n)) continue;
        // Under path `a`, the key `b c` gives the header [a."b c"].
        std::string sub = path.empty() ? key_text(k) : path + "." + key_text(k);
        if (n.kind == Node::Kind::table) {
            if (!out.empty()) out += '\n';
            out += '[' + sub + "]\n";
            append_table(out, n, sub, format);
        } else {
            for (const auto& item : n.items) {
                if (!out.empty()) out += '\n';
                out += "[[" + sub + "]]\n";
                append_table(out, item, sub, format);
            }
        }
    }
}

Node scalar(std::string text) {
    Node n;
    n.text = std::move(text);
    return n;
}

// A float is formatted as a float, not as the double it was widened to: 0.1f would otherwise come
// out as 0.10000000149011612. Narrowing it back here loses nothing.
std::string float_text(double v, bool single) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    std::string out;
    if (single) append_shortest(out, static_cast<float>(v), kWriterMaxPlainExponent);
    else append_shortest(out, v, kWriterMaxPlainExponent);
    return out;
}

}  // namespace

void append_toml_string(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p != end) {
        unsigned char c = *p;
        if (c >= 0x80) {
            std::size_t n = utf8::sequence_length(p, static_cast<std::size_t>(end - p));
            // Keys are quoted only while printing, so a key with bad bytes raises this from
            // document(), not from key().
            if (n == 0) throw WriteError("invalid UTF-8 in string");
            out.append(reinterpret_cast<const char*>(p), n);
            p += n;
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                    out.append(esc, 6);
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++p;
    }
    out += '"';
}

TomlWriter::TomlWriter(TomlFormat format) : format_(format), root_(nullptr) {}

TomlWriter::~TomlWriter() { delete root_; }

// Puts a finished scalar or a newly opened container into the tree. The stack's pointers stay
// valid although the vectors may reallocate: a container gains a child only while it is on top,
// when none of its earlier children is on the stack.
void TomlWriter::place(Node node) {
    if (stack_.empty()) {
        // With nothing open, the value starts a new root and replaces any earlier one.
        delete root_;
        root_ = new Node(std::move(node));
        stack_.push_back(root_);
        // A scalar has nothing to close, so it must not stay open.
        if (root_->kind == Node::Kind::scalar) stack_.pop_back();
        return;
    }
    Node* top = stack_.back();
    Node* placed;
    if (top->kind == Node::Kind::table) {
        top->entries.emplace_back(std::move(pending_key_), std::move(node));
        placed = &top->entries.back().second;
    } else {
        top->items.push_back(std::move(node));
        placed = &top->items.back();
    }
    if (placed->kind != Node::Kind::scalar) stack_.push_back(placed);
}

void TomlWriter::null() {
    // In an array, leaving a null out would shift the later elements, so there, as at the root, it
    // is an error.
    if (!stack_.empty() && stack_.back()->kind == Node::Kind::table) {
        pending_key_.clear();  // the key of an absent value is left out
        return;
    }
    throw WriteError("a null value cannot be written to TOML");
}

void TomlWriter::boolean(bool v) { place(scalar(v ? "true" : "false")); }

void TomlWriter::integer(std::int64_t v) { place(scalar(std::to_string(v))); }

// Values above the signed 64-bit range too: plain TOML readers refuse them, ours reads them back
// (core/records/toml_reader.hpp).
void TomlWriter::uinteger(std::uint64_t v) { place(scalar(std::to_string(v))); }

void TomlWriter::number(double v) { place(scalar(float_text(v, false))); }

void TomlWriter::number(float v) { place(scalar(float_text(v, true))); }

void TomlWriter::string(std::string_view v) {
    std::string text;
    append_toml_string(text, v);
    place(scalar(std::move(text)));
}

void TomlWriter::begin_object() {
    Node n;
    n.kind = Node::Kind::table;
    place(std::move(n));
}

void TomlWriter::key(std::string_view k) { pending_key_.assign(k); }

// Needs a matching begin_object() still open, as popping an empty stack is undefined.
void TomlWriter::end_object() { stack_.pop_back(); }

void TomlWriter::begin_array() {
    Node n;
    n.kind = Node::Kind::array;
    place(std::move(n));
}

void TomlWriter::end_array() { stack_.pop_back(); }

void TomlWriter::any(const nlohmann::json& v) { write_any(*this, v); }

// Leaves the tree as it is, so it can be called again.
std::string TomlWriter::document() const {
    if (!root_ || root_->kind != Node::Kind::table) throw WriteError("a TOML document must be a table");
    std::string out;
    append_table(out, *root_, "", format_);
    return out;
}

}  // namespace qm::records
