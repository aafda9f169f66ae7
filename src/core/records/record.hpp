/*
 * Converts typed values to and from text through templates resolved at compile time. An entry
 * point sets up a source or a writer and hands it to the codec of the value's type, which calls
 * the codecs of its members or elements in turn. Records go through helpers that work from the
 * declared field list and accept an object or a positional array; tagged variants reuse those
 * helpers once their tag is known. While an object is read, a key's value has to be read or
 * skipped before the next key is asked for. Failures leave as exceptions, and a value being read
 * may then be half filled.
 */
#pragma once
// Reading and writing declared records and values.
//
//   T from_json<T>(text)          one JSON text holding one value (whitespace may follow)
//   T from_value<T>(json)         an already parsed JSON value (command arguments)
//   std::string to_json(value)    compact; to_json(value, {.pretty = true}), {.sorted_keys = true} or
//                                 {.canonical = true} (the byte form signatures cover)
//
// Reads throw ReadError with the texts of the reading rules; writes throw WriteError. Supported
// value types: std::string, bool, the fixed-width integers, float, double, std::optional,
// std::vector, std::map / std::unordered_map with text keys, std::pair / std::tuple (arrays),
// nlohmann::json (any JSON value) and every declared record, keyword and tagged variant
// (core/records/fields.hpp); Borrowed<U> is written only. TOML: core/records/toml_reader.hpp and
// core/records/toml_writer.hpp.
#include <algorithm>
#include <bitset>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/records/describe.hpp"
#include "core/records/fields.hpp"
#include "core/records/json_reader.hpp"
#include "core/records/json_value_source.hpp"
#include "core/records/json_writer.hpp"
#include "core/records/read_error.hpp"
#include "core/records/source.hpp"

namespace qm::records {

// Reads a value from a source (JsonTextSource, JsonValueSource, TomlSource) into a freshly
// constructed `out`, and writes it to a writer (JsonWriter, TomlWriter).
template <class T>
struct Codec;

namespace detail {

// Stands for "no such field" in key lookups and for "tag not met yet" while a tagged variant is
// read.
inline constexpr std::size_t npos = static_cast<std::size_t>(-1);

// A field declared with DefaultCodec goes through the Codec of its member type. Another codec
// named in the declaration is used directly, so it needs the same static read(src, member) and
// write(w, member).
template <class F>
using field_codec =
    std::conditional_t<std::is_same_v<typename F::codec_type, DefaultCodec>, Codec<typename F::member_type>,
                       typename F::codec_type>;

// The name follows width and signedness, not the spelling of the type, so two distinct 8-byte
// signed types both give "i64". It ends up in the texts of failed integer reads.
template <class I>
constexpr std::string_view int_name() {
    if constexpr (std::is_signed_v<I>) {
        if constexpr (sizeof(I) == 1) return "i8";
        else if constexpr (sizeof(I) == 2) return "i16";
        else if constexpr (sizeof(I) == 4) return "i32";
        else return "i64";
    } else {
        if constexpr (sizeof(I) == 1) return "u8";
        else if constexpr (sizeof(I) == 2) return "u16";
        else if constexpr (sizeof(I) == 4) return "u32";
        else return "u64";
    }
}

// What an "invalid length" text expects of a positional form: "struct Name with N elements" or
// "struct variant Enum::Variant with N elements".
struct LengthExpectation {
    std::string_view name;
    std::string_view variant;  // empty for a plain record
};

// For a plain record named Point with two fields and one element given, the text is "invalid
// length 1, expected struct Point with 2 elements". The first fail ends the call, which is why the
// variant text below it needs no else.
[[noreturn]] inline void fail_length(auto& src, std::size_t given, LengthExpectation what, std::size_t fields) {
    const char* noun = fields == 1 ? "element" : "elements";
    if (what.variant.empty())
        src.fail(fmt::format("invalid length {}, expected struct {} with {} {}", given, what.name, fields, noun));
    src.fail(fmt::format("invalid length {}, expected struct variant {}::{} with {} {}", given, what.name,
                         what.variant, fields, noun));
}

// Compile-time facts about one declared record.
template <class T>
struct RecordInfo {
    static constexpr const auto& def = record_def<T>;
    static constexpr std::size_t size = std::tuple_size_v<std::remove_cvref_t<decltype(def.fields)>>;

    static constexpr std::array<std::string_view, size> keys =
        std::apply([](const auto&... f) { return std::array<std::string_view, size>{f.key...}; }, def.fields);

    // Known at compile time, so that find leaves out the alias search for records that declare no
    // aliases.
    static constexpr bool has_aliases =
        std::apply([](const auto&... f) { return ((f.alias_count > 0) || ... || false); }, def.fields);

    // Field indices in ascending byte order of their keys.
    static constexpr std::array<std::size_t, size> sorted = [] {
        std::array<std::size_t, size> order{};
        for (std::size_t i = 0; i < size; ++i) order[i] = i;
        // Insertion sort, run at compile time on indices while the keys stay where they are. Keys
        // b, a, c start as order 0, 1, 2 and end as 1, 0, 2. The sorted write path walks this
        // array.
        for (std::size_t i = 1; i < size; ++i)
            for (std::size_t j = i; j > 0 && keys[order[j]] < keys[order[j - 1]]; --j) std::swap(order[j], order[j - 1]);
        return order;
    }();

    // The field a key names: the expected next field first (keys usually come in declaration
    // order), then every key, then the aliases.
    static std::size_t find(std::string_view key, std::size_t hint) {
        // The hint merely saves time: a wrong one falls through to the full search. It can equal
        // size after the last field was read, hence the bound check before keys is indexed.
        if (hint < size && keys[hint] == key) return hint;
        for (std::size_t i = 0; i < size; ++i)
            if (keys[i] == key) return i;
        // Aliases come after the full key search, so a text that is one field's key and another
        // field's alias goes to the field whose key it is.
        if constexpr (has_aliases) return find_alias(key);
        return npos;
    }

    // The fold visits the fields in declaration order, with index counting along. It does not stop
    // at a match; the test on found keeps the first one, so an alias shared by two fields belongs
    // to the earlier.
    static std::size_t find_alias(std::string_view key) {
        std::size_t found = npos;
        std::size_t index = 0;
        std::apply(
            [&](const auto&... f) {
                (
                    [&] {
                        for (std::size_t a = 0; a < f.alias_count; ++a)
                            if (found == npos && f.aliases[a] == key) found = index;
                        ++index;
                    }(),
                    ...);
            },
            def.fields);
        return found;
    }
};

// Reads one field into its member. Src is whatever stands at the value, an object's value or an
// array's element, so both forms of a record share this function.
template <class T, std::size_t I, class Src>
void read_field(Src& src, T& out) {
    constexpr const auto& f = std::get<I>(RecordInfo<T>::def.fields);
    using F = std::remove_cvref_t<decltype(f)>;
    field_codec<F>::read(src, out.*(f.member));
}

// Builds a table whose entry i reads field i. A key is matched at run time but a member's type is
// fixed at compile time; the table bridges the two without a chain of comparisons.
template <class T, class Src, std::size_t... I>
constexpr auto make_field_readers(std::index_sequence<I...>) {
    return std::array<void (*)(Src&, T&), sizeof...(I)>{&read_field<T, I, Src>...};
}

template <class T, std::size_t I>
void apply_default(T& out) {
    constexpr const auto& f = std::get<I>(RecordInfo<T>::def.fields);
    using F = std::remove_cvref_t<decltype(f)>;
    using D = typename F::default_type;
    using M = typename F::member_type;
    // This branch relies on the caller passing an object whose member has not been touched since
    // construction. Reading into a reused object would keep the old value here.
    if constexpr (std::is_same_v<D, UseInitializer>) {
        // out is freshly constructed: the member already holds its initializer's value.
    } else if constexpr (std::is_invocable_v<const D&>) {
        // A callable default is called anew for each absent field, so defaults that allocate or
        // compute are built only when needed.
        out.*(f.member) = f.default_value();
    } else {
        // The explicit conversion lets the declaration hold the default in another type than the
        // member, such as a text view for a std::string.
        out.*(f.member) = M(f.default_value);
    }
}

// Settles a field the object form did not name.
template <class T, std::size_t I, class Src>
void settle_absent(Src& src, T& out) {
    constexpr const auto& f = std::get<I>(RecordInfo<T>::def.fields);
    using M = typename std::remove_cvref_t<decltype(f)>::member_type;
    // An absent optional field is set to M{} even if the member has a different initializer; a
    // field that should fall back to its initializer or a declared default has to use the
    // remaining presence kind.
    if constexpr (f.presence == Presence::required) {
        src.fail(fmt::format("missing field `{}`", f.key));
    } else if constexpr (f.presence == Presence::optional) {
        out.*(f.member) = M{};
    } else {
        apply_default<T, I>(out);
    }
}

// Goes through the fields in declaration order and skips those already met. With several required
// fields missing, the failure therefore names the first one declared, whatever the order of keys
// in the input.
template <class T, class Src, std::size_t N, std::size_t... I>
void settle_all(Src& src, T& out, const std::bitset<N>& met, std::index_sequence<I...>) {
    ((met[I] ? void() : settle_absent<T, I>(src, out)), ...);
}

// Reads the object form in one pass over its keys, marking fields in `met`, and settles the absent
// ones afterwards. `skip_key` is a variant's tag, which the caller has read already; it is passed
// over even if the record has a field of that name.
template <class T, class Src>
void read_record_object(Src& src, T& out, std::string_view skip_key = {}) {
    using Info = RecordInfo<T>;
    constexpr std::size_t N = Info::size;
    static constexpr auto readers = make_field_readers<T, Src>(std::make_index_sequence<N>{});
    std::bitset<N> met;
    auto obj = src.object();
    std::string_view key;
    std::size_t hint = 0;
    while (obj.next_key(key)) {
        std::size_t i = (!skip_key.empty() && key == skip_key) ? npos : Info::find(key, hint);
        if (i == npos) {
            // The second test spares the tag: without it, a variant whose record refuses unknown
            // keys would refuse its own tag.
            if (Info::def.unknown == Unknown::refuse && !(!skip_key.empty() && key == skip_key))
                obj.fail_key(unknown_field_text(key, Info::keys));
            obj.skip_value();
            continue;
        }
        // The check works on the field index, so a key and its alias in the same object count as
        // duplicates too, and the text names the key even if the alias came second. It runs before
        // the read, so the first value is not overwritten.
        if (met[i]) obj.fail_key(fmt::format("duplicate field `{}`", Info::keys[i]));
        met[i] = true;
        auto&& value = obj.value();
        readers[i](value, out);
        // With keys in declaration order the next lookup hits at once. Unknown keys leave the hint
        // as it is, so an extra key between two fields does not spoil it.
        hint = i + 1;
    }
    // Has to wait for the end of the object, since a field may come last. If only the middle of
    // three fields was met, fields 0 and 2 are settled here.
    settle_all(src, out, met, std::make_index_sequence<N>{});
}

// One field of the positional form; `more` turns false once the array has ended.
template <class T, std::size_t I, class Src, class Arr>
void read_positional(Src& src, Arr& arr, T& out, bool& more, LengthExpectation what) {
    using Info = RecordInfo<T>;
    // Once `more` is false the array is not asked again; the remaining fields go straight to their
    // absent handling.
    if (more && arr.next()) {
        auto&& elem = arr.elem();
        read_field<T, I>(elem, out);
        return;
    }
    more = false;
    constexpr const auto& f = std::get<I>(Info::def.fields);
    using M = typename std::remove_cvref_t<decltype(f)>::member_type;
    // An optional field may be missing from the end of the array unless the record is of the
    // exchange family, where it needs an element, possibly null. Fields with a default can be left
    // off in either case.
    constexpr bool needs_element = f.presence == Presence::required ||
                                   (f.presence == Presence::optional && Info::def.family == Family::exchange);
    if constexpr (needs_element) {
        fail_length(src, I, what, Info::size);
    } else if constexpr (f.presence == Presence::optional) {
        out.*(f.member) = M{};
    } else {
        apply_default<T, I>(out);
    }
}

// `before`: elements of the array already taken (a variant's tag).
template <class T, class Src, class Arr>
void read_record_positional(Src& src, Arr& arr, T& out, LengthExpectation what, std::size_t before = 0) {
    constexpr std::size_t N = RecordInfo<T>::size;
    bool more = true;
    // A comma fold runs left to right, which ties element order to declaration order. Reordering
    // the fields in a declaration therefore changes which element each one takes.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (read_positional<T, I>(src, arr, out, more, what), ...);
    }(std::make_index_sequence<N>{});
    // Called only if the array has not yet reported its end. The total includes elements taken
    // earlier: a tag and two fields make 3.
    if (more) arr.finish(before + N);
}

template <class T, class Src>
void read_record(Src& src, T& out) {
    using Info = RecordInfo<T>;
    switch (src.shape()) {
        case Shape::object: read_record_object(src, out); return;
        case Shape::array: {
            auto arr = src.array();
            read_record_positional(src, arr, out, LengthExpectation{Info::def.name, {}});
            return;
        }
        case Shape::datetime:
            // A TOML date-time reads as a table holding one private key: a record that refuses
            // unknown keys refuses it by that key, any other finds none of its own.
            if constexpr (Info::def.unknown == Unknown::refuse)
                src.fail(unknown_field_text("$__toml_private_datetime", Info::keys));
            // The empty set marks all fields as absent, so a required one still fails here and the
            // others get their empty or default value.
            settle_all(src, out, std::bitset<Info::size>{}, std::make_index_sequence<Info::size>{});
            return;
        case Shape::other: break;
    }
    // Reached for Shape::other alone; the other cases return or fail inside the switch.
    src.fail_invalid_type(fmt::format("struct {}", Info::def.name));
}

// ---- writing ----------------------------------------------------------------------------

template <class M>
bool is_absent(const M& value) {
    // Only a std::optional can be absent. On a member of another type WriteMode::omit_absent has
    // no effect, and an empty string or vector is still written.
    if constexpr (is_optional_v<M>) return !value.has_value();
    else return false;
}

template <class T, std::size_t I, class W>
void write_field(W& w, const T& v) {
    constexpr const auto& f = std::get<I>(RecordInfo<T>::def.fields);
    using F = std::remove_cvref_t<decltype(f)>;
    // Decided at compile time, so the write of such a field's codec is not instantiated and its
    // type need not be writable.
    if constexpr (f.write_mode == WriteMode::never) {
        return;
    } else {
        const auto& member = v.*(f.member);
        if constexpr (f.write_mode == WriteMode::omit_absent) {
            // Must come before the key, which would otherwise stand without a value. In other
            // write modes an empty optional is written as null.
            if (is_absent(member)) return;
        }
        w.key(f.key);
        field_codec<F>::write(w, member);
    }
}

// The counterpart of the reader table: the sorted order is walked by a run-time index, which needs
// plain function pointers.
template <class T, class W, std::size_t... I>
constexpr auto make_field_writers(std::index_sequence<I...>) {
    return std::array<void (*)(W&, const T&), sizeof...(I)>{&write_field<T, I, W>...};
}

// The fields of a record inside an object already begun; a tag key and text (internally tagged
// variants) go first, or into their sorted place.
template <class T, class W>
void write_record_fields(W& w, const T& v, std::string_view tag_key = {}, std::string_view tag = {}) {
    using Info = RecordInfo<T>;
    constexpr std::size_t N = Info::size;
    if (w.sorted_keys()) {
        static constexpr auto writers = make_field_writers<T, W>(std::make_index_sequence<N>{});
        // Without a tag key the tag counts as written from the start, so neither place below emits
        // one.
        bool tag_done = tag_key.empty();
        for (std::size_t i : Info::sorted) {
            // The tag goes before the first field whose key is greater. For tag key "kind" and
            // fields "a" and "z" the order is a, kind, z. The comparison uses declared keys, so
            // the place is right even if the field after it is omitted.
            if (!tag_done && tag_key < Info::keys[i]) {
                w.key(tag_key);
                w.string(tag);
                tag_done = true;
            }
            writers[i](w, v);
        }
        // The tag key sorts after the declared keys, or the record has no fields.
        if (!tag_done) {
            w.key(tag_key);
            w.string(tag);
        }
        return;
    }
    if (!tag_key.empty()) {
        w.key(tag_key);
        w.string(tag);
    }
    [&]<std::size_t... I>(std::index_sequence<I...>) { (write_field<T, I>(w, v), ...); }(std::make_index_sequence<N>{});
}

}  // namespace detail

// ---- codecs -------------------------------------------------------------------------------

template <>
struct Codec<std::string> {
    template <class Src>
    static void read(Src& src, std::string& out) {
        src.read_string(out, "a string");
    }
    template <class W>
    static void write(W& w, const std::string& v) {
        w.string(v);
    }
};

template <>
struct Codec<bool> {
    template <class Src>
    static void read(Src& src, bool& out) {
        out = src.read_bool("a boolean");
    }
    template <class W>
    static void write(W& w, bool v) {
        w.boolean(v);
    }
};

// bool is an integral type in C++ and is excluded here because it has its own codec and is written
// as true or false.
template <class I>
    requires std::is_integral_v<I> && (!std::is_same_v<I, bool>)
struct Codec<I> {
    template <class Src>
    static void read(Src& src, I& out) {
        out = src.template read_int<I>(detail::int_name<I>());
    }
    template <class W>
    static void write(W& w, I v) {
        // Widening to 64 bits loses nothing as long as the signedness is kept. Passed as signed,
        // the uint64 value 18446744073709551615 would be written as -1.
        if constexpr (std::is_signed_v<I>) w.integer(static_cast<std::int64_t>(v));
        else w.uinteger(static_cast<std::uint64_t>(v));
    }
};

template <class F>
    requires std::is_floating_point_v<F>
struct Codec<F> {
    // Stops long double at compile time; the read below would otherwise name it "f64".
    static_assert(std::is_same_v<F, float> || std::is_same_v<F, double>);
    template <class Src>
    static void read(Src& src, F& out) {
        out = src.template read_float<F>(std::is_same_v<F, float> ? "f32" : "f64");
    }
    template <class W>
    static void write(W& w, F v) {
        w.number(v);
    }
};

template <>
struct Codec<nlohmann::json> {
    template <class Src>
    static void read(Src& src, nlohmann::json& out) {
        src.read_any(out);
    }
    template <class W>
    static void write(W& w, const nlohmann::json& v) {
        w.any(v);
    }
};

template <class U>
struct Codec<std::optional<U>> {
    template <class Src>
    static void read(Src& src, std::optional<U>& out) {
        // If there is no null, the same source goes on to the inner codec. emplace then constructs
        // a new U, so nothing of an earlier value survives and defaults taken from initializers
        // hold.
        if (src.take_null()) {
            out.reset();
            return;
        }
        Codec<U>::read(src, out.emplace());
    }
    template <class W>
    static void write(W& w, const std::optional<U>& v) {
        if (v) Codec<U>::write(w, *v);
        else w.null();
    }
};

// A member that points at a value held elsewhere instead of holding a copy: a record declared
// over Borrowed members writes what they point at (a view of a large value written while its
// lock is held). Written only, never read; the pointer must not be null.
template <class U>
struct Borrowed {
    // Not owned: the value pointed at has to outlive the write and stay unchanged during it.
    const U* value = nullptr;
};

// There is no read, so reading a record with such a member fails to compile instead of leaving a
// null pointer behind.
template <class U>
struct Codec<Borrowed<U>> {
    template <class W>
    static void write(W& w, const Borrowed<U>& v) {
        Codec<U>::write(w, *v.value);
    }
};

template <class U, class A>
struct Codec<std::vector<U, A>> {
    template <class Src>
    static void read(Src& src, std::vector<U, A>& out) {
        if (src.shape() != Shape::array) src.fail_invalid_type("a sequence");
        out.clear();
        auto arr = src.array();
        while (arr.next()) {
            auto&& elem = arr.elem();
            // std::vector<bool> packs its elements and hands out proxies, so there is no bool& to
            // read into; a local takes the value first. Other element types are read in place.
            if constexpr (std::is_same_v<U, bool>) {
                bool b = false;
                Codec<bool>::read(elem, b);
                out.push_back(b);
            } else {
                Codec<U>::read(elem, out.emplace_back());
            }
        }
    }
    template <class W>
    static void write(W& w, const std::vector<U, A>& v) {
        w.begin_array();
        for (const auto& item : v) Codec<U>::write(w, item);
        w.end_array();
    }
};

namespace detail {

// Ordered tells whether the container already iterates in key order, as std::map does, so that the
// write can skip sorting.
template <class MapT, bool Ordered>
struct MapCodec {
    using U = typename MapT::mapped_type;
    template <class Src>
    static void read(Src& src, MapT& out) {
        if (src.shape() != Shape::object) src.fail_invalid_type("a map");
        out.clear();
        auto obj = src.object();
        std::string_view key;
        while (obj.next_key(key)) {
            // A key met twice: the later value replaces the earlier.
            U& slot = out[std::string(key)];
            // An earlier value under the same key may have filled the slot. Without the reset,
            // fields absent from the later object could keep values of the earlier one if they
            // rely on their initializer.
            slot = U{};
            auto&& value = obj.value();
            Codec<U>::read(value, slot);
        }
    }
    template <class W>
    static void write(W& w, const MapT& v) {
        w.begin_object();
        if (!Ordered && w.sorted_keys()) {
            // Sorting pointers to the entries avoids copying keys and values. std::string compares
            // by unsigned bytes, so "Z" comes before "a". The map must not change until the loop
            // is done.
            std::vector<const typename MapT::value_type*> entries;
            entries.reserve(v.size());
            for (const auto& e : v) entries.push_back(&e);
            std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
            for (const auto* e : entries) {
                w.key(e->first);
                Codec<U>::write(w, e->second);
            }
        } else {
            for (const auto& [k, item] : v) {
                w.key(k);
                Codec<U>::write(w, item);
            }
        }
        w.end_object();
    }
};

// Shared by pairs and tuples, since both offer std::tuple_size_v and std::get. The length is
// strict: an optional element still needs its place in the array, if only as null.
template <class Tuple>
struct TupleCodec {
    static constexpr std::size_t N = std::tuple_size_v<Tuple>;
    template <class Src>
    static void read(Src& src, Tuple& out) {
        if (src.shape() != Shape::array) src.fail_invalid_type(fmt::format("a tuple of size {}", N));
        auto arr = src.array();
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (
                [&] {
                    if (!arr.next()) src.fail(fmt::format("invalid length {}, expected a tuple of size {}", I, N));
                    auto&& elem = arr.elem();
                    Codec<std::tuple_element_t<I, Tuple>>::read(elem, std::get<I>(out));
                }(),
                ...);
        }(std::make_index_sequence<N>{});
        arr.finish(N);
    }
    template <class W>
    static void write(W& w, const Tuple& v) {
        w.begin_array();
        std::apply([&](const auto&... item) { (Codec<std::remove_cvref_t<decltype(item)>>::write(w, item), ...); }, v);
        w.end_array();
    }
};

}  // namespace detail

template <class U, class C, class A>
struct Codec<std::map<std::string, U, C, A>> : detail::MapCodec<std::map<std::string, U, C, A>, true> {};
template <class U, class H, class E, class A>
struct Codec<std::unordered_map<std::string, U, H, E, A>>
    : detail::MapCodec<std::unordered_map<std::string, U, H, E, A>, false> {};
template <class A, class B>
struct Codec<std::pair<A, B>> : detail::TupleCodec<std::pair<A, B>> {};
template <class... E>
struct Codec<std::tuple<E...>> : detail::TupleCodec<std::tuple<E...>> {};

// The braces are written here because write_record_fields expects an object already begun. Tagged
// variants call it between their own braces, which is how the tag lands among the fields.
template <DeclaredRecord T>
struct Codec<T> {
    template <class Src>
    static void read(Src& src, T& out) {
        detail::read_record(src, out);
    }
    template <class W>
    static void write(W& w, const T& v) {
        w.begin_object();
        detail::write_record_fields(w, v);
        w.end_object();
    }
};

// Maps an enum to its declared texts. `texts` and `values` are parallel arrays: the index the
// source finds for a text selects the value at the same position, so both have to keep the same
// order.
template <DeclaredKeyword E>
struct Codec<E> {
    static constexpr const auto& def = keyword_def<E>;
    static constexpr KeywordInfo info{def.name, def.family, std::span<const std::string_view>(def.texts)};

    template <class Src>
    static void read(Src& src, E& out) {
        out = def.values[src.read_keyword(info)];
    }
    template <class W>
    static void write(W& w, E v) {
        // The first matching value wins, so if two texts stand for one value, the one declared
        // first is written.
        for (std::size_t i = 0; i < def.values.size(); ++i) {
            if (def.values[i] == v) {
                w.string(def.texts[i]);
                return;
            }
        }
        // An enum can hold a number outside its declared values, for instance after a cast.
        // Throwing keeps such a value out of the output.
        throw WriteError(fmt::format("{} has no spelling for the value {}", def.name,
                                     static_cast<long long>(static_cast<std::underlying_type_t<E>>(v))));
    }
};

template <DeclaredTagged V>
struct Codec<V> {
    static constexpr const auto& def = tagged_def<V>;
    static constexpr std::size_t N = std::variant_size_v<V>;

    // Reads the tag from the given source and turns it into the alternative's index. The
    // comparison is exact, with no folding of case.
    template <class Src>
    static std::size_t tag_index(Src& src) {
        std::string tag;
        src.read_string(tag, "variant identifier");
        for (std::size_t i = 0; i < N; ++i)
            if (def.tags[i] == tag) return i;
        src.fail(unknown_variant_text(tag, def.tags));
    }

    template <class Src>
    static void read(Src& src, V& out) {
        Shape shape = src.shape();
        if (shape == Shape::object) {
            // The tag may stand anywhere in the object: find it first, then read the variant's
            // fields from the start of the object, passing over the tag.
            auto mark = src.mark();
            std::size_t index = detail::npos;
            {
                auto obj = src.object();
                std::string_view key;
                while (obj.next_key(key)) {
                    if (key != def.tag_key) {
                        obj.skip_value();
                        continue;
                    }
                    // A repeated tag has to be caught in this first pass, because the second one
                    // skips the tag key without recording it.
                    if (index != detail::npos) obj.fail_key(fmt::format("duplicate field `{}`", def.tag_key));
                    auto&& value = obj.value();
                    index = tag_index(value);
                }
            }
            if (index == detail::npos) src.fail(fmt::format("missing field `{}`", def.tag_key));
            // The first pass used up the object, so the source goes back to the start for the
            // fields.
            src.reset(mark);
            dispatch(index, [&]<std::size_t I>() {
                using Alt = std::variant_alternative_t<I, V>;
                // emplace replaces what `out` held with a newly built alternative, which defaults
                // taken from initializers depend on.
                auto& alt = out.template emplace<I>();
                // An alternative that is not a declared record carries no data: its object is
                // passed over whole, and other keys beside the tag are not checked.
                if constexpr (DeclaredRecord<Alt>) detail::read_record_object(src, alt, def.tag_key);
                else src.skip_value();
            });
            return;
        }
        if (shape == Shape::array) {
            auto arr = src.array();
            // In the array form the tag has to be the first element, unlike the object form, where
            // its place is free.
            if (!arr.next()) src.fail(fmt::format("invalid length 0, expected internally tagged enum {}", def.name));
            std::size_t index;
            {
                auto&& elem = arr.elem();
                index = tag_index(elem);
            }
            dispatch(index, [&]<std::size_t I>() {
                using Alt = std::variant_alternative_t<I, V>;
                auto& alt = out.template emplace<I>();
                // The 1 accounts for the tag. A tag followed by a record of two fields makes an
                // expected total of 3, while an alternative without fields allows the tag alone.
                if constexpr (DeclaredRecord<Alt>)
                    detail::read_record_positional(src, arr, alt, detail::LengthExpectation{def.name, def.names[I]}, 1);
                else arr.finish(1);
            });
            return;
        }
        src.fail_invalid_type(fmt::format("internally tagged enum {}", def.name));
    }

    template <class W>
    static void write(W& w, const V& v) {
        dispatch(v.index(), [&]<std::size_t I>() {
            using Alt = std::variant_alternative_t<I, V>;
            w.begin_object();
            // A record takes the tag along so that sorted output can place it among the fields;
            // otherwise the object holds just the tag.
            if constexpr (DeclaredRecord<Alt>) {
                detail::write_record_fields(w, std::get<I>(v), def.tag_key, def.tags[I]);
            } else {
                w.key(def.tag_key);
                w.string(def.tags[I]);
            }
            w.end_object();
        });
    }

private:
    template <class Fn>
    static void dispatch(std::size_t index, Fn&& fn) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((index == I ? (fn.template operator()<I>(), true) : false) || ...);
        }(std::make_index_sequence<N>{});
    }
};

// ---- entry points ---------------------------------------------------------------------------

// Reads the one value a JSON text holds; only whitespace may follow it.
template <class T>
T from_json(std::string_view text) {
    // The source works on the reader, so the reader is declared first and outlives it.
    JsonReader reader(text);
    JsonTextSource src(reader);
    T out{};
    Codec<T>::read(src, out);
    // Runs after the codec has taken its value, so text such as "1 2" fails here although the
    // first number was read well.
    reader.finish();
    return out;
}

// Reads a value from an already parsed JSON value.
template <class T>
T from_value(const nlohmann::json& value) {
    // No closing check is needed: a parsed value has no text after it.
    JsonValueSource src(value);
    T out{};
    Codec<T>::read(src, out);
    return out;
}

// Adds to what `out` already holds. If a write throws, the part written so far can remain in
// `out`, so a caller that goes on using the string has to cut it back to its former length.
template <class T>
void append_json(std::string& out, const T& value, JsonFormat format = {}) {
    JsonWriter w(out, format);
    Codec<T>::write(w, value);
}

// Builds in a local string, so a throw leaves the caller with no partial text.
template <class T>
std::string to_json(const T& value, JsonFormat format = {}) {
    std::string out;
    append_json(out, value, format);
    return out;
}

}  // namespace qm::records
