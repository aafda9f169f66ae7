/*
 * Turns WIT text into component instance types, one for every interface that is not gated as
 * unstable. `tokenize` cuts a package into tokens, `Parser` builds definitions in which types are
 * still names, and `Resolver` links those names into shared `CType` objects. All packages are
 * parsed before resolving starts, so an interface may use one from a later package. The resolver's
 * cache of finished interfaces lets several users share one type object. Errors travel as
 * `std::expected` values, and the first one ends the read.
 */
#include "wasm/component/wit.hpp"

#include <fmt/format.h>

#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <variant>

namespace qm::wasm::component {

namespace {

using K = CType::Kind;

struct Token {
    std::string text;  // an identifier (without its `%`), or one punctuation mark, or "->"
    bool ident = false;
    int line = 1;
};

struct WitError {
    std::string message;
    int line = 0;
};

// The two comment tests must come before the punctuation test, which would otherwise take the `/`
// as a token. A line comment stops in front of its newline, so that the newline branch still
// counts it. `substr(i, 2)` is clamped at the end of the text, so looking at two characters is
// valid on the last one too.
std::expected<std::vector<Token>, WitError> tokenize(std::string_view s) {
    std::vector<Token> out;
    int line = 1;
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (s.substr(i, 2) == "//") {
            while (i < s.size() && s[i] != '\n') ++i;
        } else if (s.substr(i, 2) == "/*") {
            const auto end = s.find("*/", i + 2);
            if (end == std::string_view::npos) return std::unexpected(WitError{"unterminated comment", line});
            for (std::size_t k = i; k < end; ++k) line += s[k] == '\n';
            i = end + 2;
        } else if (s.substr(i, 2) == "->") {
            out.push_back({"->", false, line});
            i += 2;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '%') {
            // Digits start an identifier as well as letters, so the numbers of a version become
            // identifier tokens, which `version` relies on. Hyphens are kept inside, so `get-size`
            // is one token.
            const std::size_t start = c == '%' ? i + 1 : i;
            std::size_t k = start;
            while (k < s.size() && (std::isalnum(static_cast<unsigned char>(s[k])) || s[k] == '-')) ++k;
            out.push_back({std::string(s.substr(start, k - start)), true, line});
            i = k;
        } else if (std::string_view("{}()<>,;:.=@/_*").find(c) != std::string_view::npos) {
            out.push_back({std::string(1, c), false, line});
            ++i;
        } else {
            return std::unexpected(WitError{fmt::format("unexpected character `{}`", c), line});
        }
    }
    return out;
}

// A type as written: a name (a primitive, a type of the interface, or list/option/result/
// tuple/borrow/own/_) with its arguments.
struct TyExpr {
    // Parsing does not check that the name exists. An unknown one is reported by
    // `Resolver::named`, with the line stored here.
    std::string name;
    std::vector<TyExpr> args;
    int line = 0;
};

struct FuncDef {
    enum class Kind { Free, Method, Static, Constructor };
    Kind kind = Kind::Free;
    std::string name;
    std::vector<std::pair<std::string, TyExpr>> params;
    std::optional<TyExpr> result;
    int line = 0;
};

struct TypeDef {
    enum class Kind { Alias, Record, Variant, Enum, Flags, Resource };
    Kind kind = Kind::Alias;
    std::string name;
    TyExpr alias;
    // The type is empty for enum and flags labels and for a variant case without a payload.
    std::vector<std::pair<std::string, std::optional<TyExpr>>> members;  // fields, cases, labels
    std::vector<FuncDef> funcs;                                         // a resource's
    int line = 0;
};

struct UseDef {
    // Spelled exactly as `Parser::full_name` spells it, version included, because the resolver
    // looks it up by string equality.
    std::string from;  // a full interface name once read
    std::vector<std::pair<std::string, std::string>> names;  // name, local name
    int line = 0;
};

struct InterfaceDef {
    std::string name;  // full
    // Index of the source text in the list given to `read_wit`, kept so that an error found while
    // resolving can still name its package.
    std::size_t package = 0;
    std::vector<std::variant<UseDef, TypeDef, FuncDef>> items;
};

class Parser {
public:
    Parser(std::vector<Token> tokens, std::size_t package) : t_(std::move(tokens)), package_(package) {}

    // Reads the package header first, because `full_name` needs the namespace and version it
    // stores. After that come interfaces and worlds in any order; worlds are stepped over and give
    // no output.
    std::expected<std::vector<InterfaceDef>, WitError> file() {
        std::vector<InterfaceDef> out;
        if (auto r = expect_word("package"); !r) return std::unexpected(r.error());
        auto ns = ident();
        if (!ns) return std::unexpected(ns.error());
        if (auto r = expect(":"); !r) return std::unexpected(r.error());
        auto pkg = ident();
        if (!pkg) return std::unexpected(pkg.error());
        namespace_ = *ns + ":" + *pkg;
        if (peek("@")) {
            ++i_;
            auto v = version();
            if (!v) return std::unexpected(v.error());
            version_ = *v;
        }
        if (auto r = expect(";"); !r) return std::unexpected(r.error());
        while (i_ < t_.size()) {
            const bool skip = gates();
            if (peek_word("world")) {
                if (auto r = skip_item(); !r) return std::unexpected(r.error());
                continue;
            }
            if (auto r = expect_word("interface"); !r) return std::unexpected(r.error());
            auto name = ident();
            if (!name) return std::unexpected(name.error());
            InterfaceDef iface{full_name(*name), package_, {}};
            if (auto r = interface_body(iface); !r) return std::unexpected(r.error());
            // An unstable interface is still parsed in full, since that is how the position gets
            // past it. A syntax error inside it therefore fails the read even though its contents
            // are dropped.
            if (!skip) out.push_back(std::move(iface));
        }
        return out;
    }

private:
    std::string full_name(const std::string& iface) const {
        return namespace_ + "/" + iface + (version_.empty() ? "" : "@" + version_);
    }

    // Past the last token the line of that last token is used, and 1 when the text held no tokens,
    // so an error at the end still has a nonzero line.
    int line() const { return i_ < t_.size() ? t_[i_].line : (t_.empty() ? 1 : t_.back().line); }
    std::unexpected<WitError> fail(std::string m) const { return std::unexpected(WitError{std::move(m), line()}); }
    // False at the end of the tokens as well. A loop written as `while (!peek("}"))` therefore
    // does not stop there by itself: its body has to fail, through `ident` or an explicit check.
    bool peek(std::string_view p) const { return i_ < t_.size() && !t_[i_].ident && t_[i_].text == p; }
    bool peek_word(std::string_view w) const { return i_ < t_.size() && t_[i_].ident && t_[i_].text == w; }
    // Moves on only when the mark matches, so on failure the error quotes the offending token and
    // its line.
    std::expected<void, WitError> expect(std::string_view p) {
        if (!peek(p)) return fail(fmt::format("expected `{}`, found `{}`", p, i_ < t_.size() ? t_[i_].text : "end"));
        ++i_;
        return {};
    }
    std::expected<void, WitError> expect_word(std::string_view w) {
        if (!peek_word(w)) return fail(fmt::format("expected `{}`, found `{}`", w, i_ < t_.size() ? t_[i_].text : "end"));
        ++i_;
        return {};
    }
    std::expected<std::string, WitError> ident() {
        if (i_ >= t_.size() || !t_[i_].ident) return fail(fmt::format("expected a name, found `{}`", i_ < t_.size() ? t_[i_].text : "end"));
        return t_[i_++].text;
    }
    // "0.2.12": numbers joined by dots, stopping before a `.` that is not followed by one.
    std::expected<std::string, WitError> version() {
        auto v = ident();
        if (!v) return v;
        // After `@`, the text `0.2.12.{t}` is the tokens 0 . 2 . 12 . { and so on. The loop joins
        // two pairs into `0.2.12` and then stops, because `{` is not an identifier; that last dot
        // is left for the `use` branch to expect.
        while (peek(".") && i_ + 1 < t_.size() && t_[i_ + 1].ident) {
            *v += "." + t_[i_ + 1].text;
            i_ += 2;
        }
        return v;
    }
    // Feature gates before an item: whether the item is unstable (and so left out).
    bool gates() {
        bool unstable = false;
        // Takes a run of several gates, and one `unstable` among them is enough to drop the item.
        // Other gates are consumed without effect, and arguments are skipped up to the first `)`.
        // The bounds checks matter because the text may end right after the `@` or inside the
        // arguments.
        while (peek("@")) {
            ++i_;
            if (peek_word("unstable")) unstable = true;
            if (i_ < t_.size()) ++i_;
            if (peek("(")) {
                while (i_ < t_.size() && !peek(")")) ++i_;
                if (i_ < t_.size()) ++i_;
            }
        }
        return unstable;
    }
    // Skips an item up to its `;` or its balanced braces.
    std::expected<void, WitError> skip_item() {
        // In `world w { import x: interface { f: func(); } }` the depth goes to 1, then 2. The `;`
        // at depth 2 is ignored, the first `}` brings it back to 1, and the second reaches 0 and
        // ends the item.
        int depth = 0;
        while (i_ < t_.size()) {
            const Token& tok = t_[i_++];
            if (tok.ident) continue;
            if (tok.text == "{") ++depth;
            else if (tok.text == "}" && --depth == 0) return {};
            else if (tok.text == ";" && depth == 0) return {};
        }
        return fail("unexpected end of text");
    }

    std::expected<TyExpr, WitError> type() {
        TyExpr out;
        out.line = line();
        if (peek("_")) {
            ++i_;
            out.name = "_";
            return out;
        }
        auto name = ident();
        if (!name) return std::unexpected(name.error());
        out.name = *name;
        static const std::set<std::string, std::less<>> kGeneric = {"list", "option", "result", "tuple", "borrow", "own"};
        // Without a `<` a generic name stands alone, as in a bare `result`, and has no arguments.
        // Since `>` is tokenized singly, `list<list<u8>>` closes properly: the inner call takes
        // the first `>` and the outer call the second. A `<` after any other name is left unread,
        // and the caller's next `expect` rejects it.
        if (kGeneric.contains(out.name) && peek("<")) {
            ++i_;
            while (true) {
                auto arg = type();
                if (!arg) return arg;
                out.args.push_back(std::move(*arg));
                if (peek(",")) {
                    ++i_;
                    continue;
                }
                if (auto r = expect(">"); !r) return std::unexpected(r.error());
                break;
            }
        }
        return out;
    }

    // Shared by free functions, methods and constructors, and starts at the `(`. A trailing comma
    // is accepted; a missing one ends the loop, and the `)` check then reports it. The closing `;`
    // is consumed here, so callers must not expect it again.
    std::expected<void, WitError> func_signature(FuncDef& f) {
        if (auto r = expect("("); !r) return r;
        while (!peek(")")) {
            auto name = ident();
            if (!name) return std::unexpected(name.error());
            if (auto r = expect(":"); !r) return r;
            auto t = type();
            if (!t) return std::unexpected(t.error());
            f.params.emplace_back(*name, std::move(*t));
            if (peek(",")) ++i_;
            else break;
        }
        if (auto r = expect(")"); !r) return r;
        if (peek("->")) {
            ++i_;
            auto t = type();
            if (!t) return std::unexpected(t.error());
            f.result = std::move(*t);
        }
        return expect(";");
    }

    // The flags choose the shape of a member. `typed` requires `name: type`, as in a record;
    // `payload_in_parens` allows `name(type)` or a bare `name`, as in a variant; with both false
    // only bare names are read, as in an enum or flags. The type expression stays empty for a bare
    // name.
    std::expected<void, WitError> members(TypeDef& d, bool typed, bool payload_in_parens) {
        if (auto r = expect("{"); !r) return r;
        while (!peek("}")) {
            auto name = ident();
            if (!name) return std::unexpected(name.error());
            std::optional<TyExpr> t;
            if (typed) {
                if (auto r = expect(":"); !r) return r;
                auto ty = type();
                if (!ty) return std::unexpected(ty.error());
                t = std::move(*ty);
            } else if (payload_in_parens && peek("(")) {
                ++i_;
                auto ty = type();
                if (!ty) return std::unexpected(ty.error());
                t = std::move(*ty);
                if (auto r = expect(")"); !r) return r;
            }
            d.members.emplace_back(*name, std::move(t));
            if (peek(",")) ++i_;
            else break;
        }
        return expect("}");
    }

    std::expected<void, WitError> interface_body(InterfaceDef& iface) {
        if (auto r = expect("{"); !r) return r;
        while (!peek("}")) {
            // Reports the missing brace itself; otherwise the function branch below would complain
            // about a missing name.
            if (i_ >= t_.size()) return fail("unexpected end of text");
            const bool skip = gates();
            // Taken after the gates, so that errors point at the item and not at the annotation
            // above it.
            const int at = line();
            std::variant<UseDef, TypeDef, FuncDef> item;
            if (peek_word("use")) {
                ++i_;
                UseDef u{.line = at};
                auto first = ident();
                if (!first) return std::unexpected(first.error());
                if (peek(":")) {  // another package's interface: ns:pkg/iface@version
                    ++i_;
                    auto pkg = ident();
                    if (!pkg) return std::unexpected(pkg.error());
                    if (auto r = expect("/"); !r) return r;
                    auto name = ident();
                    if (!name) return std::unexpected(name.error());
                    u.from = *first + ":" + *pkg + "/" + *name;
                    // A full name written without a version stays without one; it does not take
                    // over the version of the current package, as the short form does through
                    // `full_name`.
                    if (peek("@")) {
                        ++i_;
                        auto v = version();
                        if (!v) return std::unexpected(v.error());
                        u.from += "@" + *v;
                    }
                } else {
                    u.from = full_name(*first);
                }
                if (auto r = expect("."); !r) return r;
                if (auto r = expect("{"); !r) return r;
                while (!peek("}")) {
                    auto name = ident();
                    if (!name) return std::unexpected(name.error());
                    std::string local = *name;
                    if (peek_word("as")) {
                        ++i_;
                        auto as = ident();
                        if (!as) return std::unexpected(as.error());
                        local = *as;
                    }
                    // `{a as b}` stores the pair a, b, and a plain `{a}` stores a, a, so the
                    // resolver can treat both alike.
                    u.names.emplace_back(*name, local);
                    if (peek(",")) ++i_;
                    else break;
                }
                if (auto r = expect("}"); !r) return r;
                if (auto r = expect(";"); !r) return r;
                item = std::move(u);
            } else if (peek_word("type") || peek_word("record") || peek_word("variant") || peek_word("enum") ||
                       peek_word("flags") || peek_word("resource")) {
                const std::string kw = t_[i_++].text;
                TypeDef d{.line = at};
                auto name = ident();
                if (!name) return std::unexpected(name.error());
                d.name = *name;
                std::expected<void, WitError> r;
                if (kw == "type") {
                    d.kind = TypeDef::Kind::Alias;
                    if (r = expect("="); r) {
                        auto t = type();
                        if (!t) return std::unexpected(t.error());
                        d.alias = std::move(*t);
                        r = expect(";");
                    }
                } else if (kw == "record") {
                    d.kind = TypeDef::Kind::Record;
                    r = members(d, true, false);
                } else if (kw == "variant") {
                    d.kind = TypeDef::Kind::Variant;
                    r = members(d, false, true);
                } else if (kw == "enum" || kw == "flags") {
                    d.kind = kw == "enum" ? TypeDef::Kind::Enum : TypeDef::Kind::Flags;
                    r = members(d, false, false);
                } else {
                    d.kind = TypeDef::Kind::Resource;
                    r = resource_body(d);
                }
                if (!r) return std::unexpected(r.error());
                item = std::move(d);
            } else {
                FuncDef f{.line = at};
                auto name = ident();
                if (!name) return std::unexpected(name.error());
                f.name = *name;
                if (auto r = expect(":"); !r) return r;
                if (auto r = expect_word("func"); !r) return r;
                if (auto r = func_signature(f); !r) return r;
                item = std::move(f);
            }
            // The item is parsed before it is dropped, for the same reason as a gated interface. A
            // stable item that refers to a dropped type later fails in the resolver as not
            // defined.
            if (!skip) iface.items.push_back(std::move(item));
        }
        return expect("}");
    }

    // Accepts both `resource r;` and a body in braces. A constructor has no name and no `func`
    // keyword, so it goes straight to its signature. Anything else counts as a method unless
    // `static` follows the colon.
    std::expected<void, WitError> resource_body(TypeDef& d) {
        if (peek(";")) {
            ++i_;
            return {};
        }
        if (auto r = expect("{"); !r) return r;
        while (!peek("}")) {
            if (i_ >= t_.size()) return fail("unexpected end of text");
            const bool skip = gates();
            FuncDef f{.line = line()};
            if (peek_word("constructor")) {
                ++i_;
                f.kind = FuncDef::Kind::Constructor;
            } else {
                auto name = ident();
                if (!name) return std::unexpected(name.error());
                f.name = *name;
                if (auto r = expect(":"); !r) return r;
                f.kind = FuncDef::Kind::Method;
                if (peek_word("static")) {
                    ++i_;
                    f.kind = FuncDef::Kind::Static;
                }
                if (auto r = expect_word("func"); !r) return r;
            }
            if (auto r = func_signature(f); !r) return r;
            if (!skip) d.funcs.push_back(std::move(f));
        }
        return expect("}");
    }

    std::vector<Token> t_;
    // Index of the next unread token. It moves forward only, as the grammar is decided by looking
    // ahead and not by going back.
    std::size_t i_ = 0;
    std::size_t package_ = 0;
    std::string namespace_, version_;
};

// Types are filled in as local values and then frozen as const, which lets many owners point at
// one object.
CTypePtr make(CType t) { return std::make_shared<const CType>(std::move(t)); }

// Interfaces resolved on demand, as `use` reaches them: a type a `use` names is the very type of
// the interface it comes from, so resources keep one identity across interfaces.
class Resolver {
public:
    // Keeps pointers into `defs`, so the vector must outlive the resolver and must not grow or be
    // reordered while it is in use. If two interfaces share a full name, the later one is found.
    explicit Resolver(const std::vector<InterfaceDef>& defs) {
        for (const auto& d : defs) defs_[d.name] = &d;
    }

    std::expected<CTypePtr, WitError> instance(const std::string& name) {
        auto r = resolve(name);
        if (!r) return std::unexpected(r.error());
        return (*r)->type;
    }

private:
    // Working state of one interface. `pending` and `used` say where a local name comes from,
    // `types` holds the names already settled, and `resolving` holds the names whose definition is
    // in progress. `type` stays null until the whole interface is done, which is also how a cycle
    // is recognised.
    struct Resolved {
        const InterfaceDef* def = nullptr;
        std::map<std::string, CTypePtr, std::less<>> types;
        std::map<std::string, const TypeDef*, std::less<>> pending;
        std::map<std::string, std::pair<std::string, std::string>, std::less<>> used;  // local -> (interface, name)
        std::set<std::string, std::less<>> resolving;
        CTypePtr type;
    };

    std::expected<Resolved*, WitError> resolve(const std::string& name) {
        if (auto it = done_.find(name); it != done_.end()) {
            // An entry without a type is one whose resolution has begun but not finished. If A
            // uses B and B uses A, resolving A reaches B, which asks for A again and lands here.
            // This holds even when the types involved do not depend on each other, because a `use`
            // resolves the whole interface.
            if (!it->second->type) return std::unexpected(WitError{fmt::format("interfaces `{}` use each other in a cycle", name), 0});
            return it->second.get();
        }
        auto d = defs_.find(name);
        if (d == defs_.end()) return std::unexpected(WitError{fmt::format("interface `{}` is not defined", name), 0});
        auto r = std::make_unique<Resolved>();
        Resolved* res = r.get();
        res->def = d->second;
        // Must be registered before any item is looked at, otherwise a cycle of uses would recurse
        // without end. The entry is owned through a pointer, and `res` stays valid while nested
        // calls add more entries.
        done_[name] = std::move(r);
        // A first pass that only records names. It lets an item refer to a type declared further
        // down; the second pass then builds the exports in source order.
        for (const auto& item : res->def->items) {
            if (const auto* u = std::get_if<UseDef>(&item))
                for (const auto& [n, local] : u->names) res->used[local] = {u->from, n};
            else if (const auto* t = std::get_if<TypeDef>(&item))
                res->pending[t->name] = t;
        }
        CType inst{.kind = K::Instance};
        for (const auto& item : res->def->items) {
            if (const auto* u = std::get_if<UseDef>(&item)) {
                for (const auto& [n, local] : u->names) {
                    auto t = named(*res, local, u->line);
                    if (!t) return std::unexpected(t.error());
                    // A used type is exported again under its local name, so it is part of this
                    // instance too.
                    inst.exports.emplace_back(local, CExtern{ExternType::Kind::Type, *t});
                }
            } else if (const auto* t = std::get_if<TypeDef>(&item)) {
                auto ty = named(*res, t->name, t->line);
                if (!ty) return std::unexpected(ty.error());
                inst.exports.emplace_back(t->name, CExtern{ExternType::Kind::Type, *ty});
                for (const FuncDef& f : t->funcs) {
                    // The methods get the identity of the resource just resolved, so their handles
                    // refer to that very resource. Types other than resources have no functions,
                    // and this loop does nothing for them.
                    auto ft = func(*res, f, t->name, (*ty)->resource);
                    if (!ft) return std::unexpected(ft.error());
                    inst.exports.emplace_back(export_name(f, t->name), CExtern{ExternType::Kind::Func, *ft});
                }
            } else if (const auto* f = std::get_if<FuncDef>(&item)) {
                auto ft = func(*res, *f, {}, nullptr);
                if (!ft) return std::unexpected(ft.error());
                inst.exports.emplace_back(f->name, CExtern{ExternType::Kind::Func, *ft});
            }
        }
        // Setting the type marks the interface as finished. From here on `resolve` returns the
        // cached entry.
        res->type = make(std::move(inst));
        return res;
    }

    // For a resource `file` with a function `read` this gives `[method]file.read` or
    // `[static]file.read`, and `[constructor]file` for its constructor. A free function keeps its
    // plain name.
    static std::string export_name(const FuncDef& f, const std::string& resource) {
        switch (f.kind) {
            case FuncDef::Kind::Method: return fmt::format("[method]{}.{}", resource, f.name);
            case FuncDef::Kind::Static: return fmt::format("[static]{}.{}", resource, f.name);
            case FuncDef::Kind::Constructor: return fmt::format("[constructor]{}", resource);
            case FuncDef::Kind::Free: break;
        }
        return f.name;
    }

    std::expected<CTypePtr, WitError> func(Resolved& r, const FuncDef& f, const std::string& resource,
                                           const std::shared_ptr<const ResourceIdentity>& id) {
        CType out{.kind = K::Func};
        // The receiver is not written in the source, so it is added here in front of the declared
        // parameters: `read: func(n: u32)` in `file` gets `self`, a borrowed handle to `file`, and
        // then `n`.
        if (f.kind == FuncDef::Kind::Method) out.named.emplace_back("self", make(CType{.kind = K::Borrow, .resource = id}));
        for (const auto& [name, t] : f.params) {
            auto p = value(r, t);
            if (!p) return p;
            out.named.emplace_back(name, *p);
        }
        if (f.kind == FuncDef::Kind::Constructor) {
            // The result of a constructor is implied: an owned handle to its resource. A function
            // of another kind without a declared result leaves `result` unset.
            out.result = make(CType{.kind = K::Own, .resource = id});
        } else if (f.result) {
            auto res = value(r, *f.result);
            if (!res) return res;
            out.result = *res;
        }
        (void)resource;
        return make(std::move(out));
    }

    // A type of this interface by name: defined here (resolved now if not yet) or used.
    std::expected<CTypePtr, WitError> named(Resolved& r, const std::string& name, int line) {
        if (auto it = r.types.find(name); it != r.types.end()) return it->second;
        if (auto u = r.used.find(name); u != r.used.end()) {
            // Once this succeeds, `types` of the other interface holds its own types and also
            // those it uses itself, so a type can be passed on through a chain of uses.
            auto from = resolve(u->second.first);
            // The inner line belongs to another interface, perhaps in another package. Replacing
            // it with the line of this `use` keeps it in step with the package that `read_wit`
            // prints.
            if (!from) return std::unexpected(WitError{from.error().message, line});
            auto t = (*from)->types.find(u->second.second);
            if (t == (*from)->types.end())
                return std::unexpected(WitError{fmt::format("`{}` has no type `{}`", u->second.first, u->second.second), line});
            r.types[name] = t->second;
            return t->second;
        }
        auto p = r.pending.find(name);
        if (p == r.pending.end()) return std::unexpected(WitError{fmt::format("type `{}` is not defined", name), line});
        // With `record a { next: list<a> }`, defining `a` asks for `a` again and the insert fails.
        // A reference back through a list or option is refused in the same way as a direct one.
        if (!r.resolving.insert(name).second)
            return std::unexpected(WitError{fmt::format("type `{}` refers to itself", name), line});
        auto t = define(r, *p->second);
        r.resolving.erase(name);
        if (!t) return t;
        r.types[name] = *t;
        return t;
    }

    std::expected<CTypePtr, WitError> define(Resolved& r, const TypeDef& d) {
        CType out;
        switch (d.kind) {
            case TypeDef::Kind::Alias: {
                // An alias of a resource is the resource itself, not a handle to it.
                if (d.alias.args.empty() && !is_prim(d.alias.name)) return named(r, d.alias.name, d.alias.line);
                return value(r, d.alias);
            }
            case TypeDef::Kind::Record:
            case TypeDef::Kind::Variant:
                out.kind = d.kind == TypeDef::Kind::Record ? K::Record : K::Variant;
                for (const auto& [name, t] : d.members) {
                    // Stays null for a variant case without a payload.
                    CTypePtr m;
                    if (t) {
                        auto v = value(r, *t);
                        if (!v) return v;
                        m = *v;
                    }
                    out.named.emplace_back(name, m);
                }
                break;
            case TypeDef::Kind::Enum:
            case TypeDef::Kind::Flags:
                out.kind = d.kind == TypeDef::Kind::Enum ? K::Enum : K::Flags;
                for (const auto& m : d.members) out.labels.push_back(m.first);
                break;
            case TypeDef::Kind::Resource:
                out.kind = K::Resource;
                // Created once per resource, because `named` caches the result. Handles, aliases
                // and uses then share this one object, while equally named resources in two
                // interfaces get separate ones.
                out.resource = std::make_shared<const ResourceIdentity>(ResourceIdentity{d.name, false});
                break;
        }
        return make(std::move(out));
    }

    static bool is_prim(std::string_view n) { return prim(n).has_value(); }

    static std::optional<Prim> prim(std::string_view n) {
        static const std::map<std::string, Prim, std::less<>> kPrims = {
            {"bool", Prim::Bool}, {"s8", Prim::S8},   {"u8", Prim::U8},   {"s16", Prim::S16},     {"u16", Prim::U16},
            {"s32", Prim::S32},   {"u32", Prim::U32}, {"s64", Prim::S64}, {"u64", Prim::U64},     {"f32", Prim::F32},
            {"f64", Prim::F64},   {"char", Prim::Char}, {"string", Prim::String}};
        auto it = kPrims.find(n);
        if (it == kPrims.end()) return std::nullopt;
        return it->second;
    }

    // A type where a value goes: a resource named plainly is an owned handle to it.
    std::expected<CTypePtr, WitError> value(Resolved& r, const TyExpr& t) {
        if (auto p = prim(t.name)) return make(CType{.kind = K::Prim, .prim = *p});
        auto arg = [&](std::size_t i) -> std::expected<CTypePtr, WitError> {
            if (i >= t.args.size()) return std::unexpected(WitError{fmt::format("`{}` needs a type argument", t.name), t.line});
            // `_` succeeds with a null type, so `result<_, string>` leaves `ok` null and sets
            // `err`.
            if (t.args[i].name == "_") return CTypePtr{};
            return value(r, t.args[i]);
        };
        auto handle = [&](K kind) -> std::expected<CTypePtr, WitError> {
            if (t.args.size() != 1) return std::unexpected(WitError{fmt::format("`{}` takes one resource", t.name), t.line});
            // Looks the resource up with `named` and not `value`, since `value` would already turn
            // it into an owned handle and the kind check below would reject it.
            auto res = named(r, t.args[0].name, t.line);
            if (!res) return res;
            if ((*res)->kind != K::Resource)
                return std::unexpected(WitError{fmt::format("`{}` is not a resource", t.args[0].name), t.line});
            return make(CType{.kind = kind, .resource = (*res)->resource});
        };
        if (t.name == "list" || t.name == "option") {
            auto e = arg(0);
            if (!e) return e;
            return make(CType{.kind = t.name == "list" ? K::List : K::Option, .items = {*e}});
        }
        if (t.name == "tuple") {
            CType out{.kind = K::Tuple};
            for (std::size_t i = 0; i < t.args.size(); ++i) {
                auto e = arg(i);
                if (!e) return e;
                out.items.push_back(*e);
            }
            return make(std::move(out));
        }
        if (t.name == "result") {
            // A bare `result` sets neither side, and `result<u32>` sets `ok` alone.
            CType out{.kind = K::Result};
            if (!t.args.empty()) {
                auto ok = arg(0);
                if (!ok) return ok;
                out.ok = *ok;
            }
            if (t.args.size() > 1) {
                auto err = arg(1);
                if (!err) return err;
                out.err = *err;
            }
            return make(std::move(out));
        }
        if (t.name == "borrow") return handle(K::Borrow);
        if (t.name == "own") return handle(K::Own);
        auto n = named(r, t.name, t.line);
        if (!n) return n;
        if ((*n)->kind == K::Resource) return make(CType{.kind = K::Own, .resource = (*n)->resource});
        return n;
    }

    // Borrowed definitions by full name, and the interfaces begun or finished so far. `done_`
    // serves both as the cache and as the mark that reveals cycles.
    std::map<std::string, const InterfaceDef*, std::less<>> defs_;
    std::map<std::string, std::unique_ptr<Resolved>, std::less<>> done_;
};

}  // namespace

// The output follows the order of the packages and of the interfaces within them. In messages,
// lines count from 1 and packages from 0.
std::expected<std::vector<WitInterface>, std::string> read_wit(const std::vector<std::string_view>& packages) {
    std::vector<InterfaceDef> defs;
    for (std::size_t p = 0; p < packages.size(); ++p) {
        auto tokens = tokenize(packages[p]);
        if (!tokens) return std::unexpected(fmt::format("wit: {} at line {} of package {}", tokens.error().message, tokens.error().line, p));
        auto read = Parser(std::move(*tokens), p).file();
        if (!read) return std::unexpected(fmt::format("wit: {} at line {} of package {}", read.error().message, read.error().line, p));
        for (auto& d : *read) defs.push_back(std::move(d));
    }
    // Built only after `defs` is complete, because it keeps pointers to the elements and a further
    // `push_back` could move them.
    Resolver resolver(defs);
    std::vector<WitInterface> out;
    for (const auto& d : defs) {
        auto t = resolver.instance(d.name);
        if (!t) {
            const auto& e = t.error();
            return std::unexpected(e.line ? fmt::format("wit: {} at line {} of package {}", e.message, e.line, d.package)
                                          : fmt::format("wit: {} (in `{}`)", e.message, d.name));
        }
        out.push_back(WitInterface{d.name, *t});
    }
    return out;
}

}  // namespace qm::wasm::component
