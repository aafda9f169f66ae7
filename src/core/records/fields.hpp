#pragma once
// Declaring records, keywords and tagged variants once, as tables the readers and writers walk.
//
// A record is declared by a constexpr function found next to the struct (argument-dependent
// lookup on a pointer to it):
//
//   struct ForgeHost {
//       std::string host;
//       ForgeKind kind = ForgeKind::gitlab;
//       bool has_token = false;
//       std::optional<std::string> token;
//   };
//   constexpr auto record_fields(const ForgeHost*) {
//       using namespace qm::records;
//       return record<ForgeHost>("ForgeHost",
//                                req("host", &ForgeHost::host),
//                                req("kind", &ForgeHost::kind),
//                                def("has_token", &ForgeHost::has_token),
//                                opt("token", &ForgeHost::token).never_written())
//           .settings_rules();
//   }
//
// Presence: req (absent fails), opt (a std::optional member: absent or null is none), def
// (absent takes the member's default initializer, or the value given as third argument; a
// callable given there is called). Fields are read and written in declaration order.
//
// Keywords (unit variants) list one spelling a line; a value may have several spellings, the
// first is written:
//
//   constexpr auto keyword_spellings(const ForgeKind*) {
//       return qm::records::keyword<ForgeKind>("ForgeKind", {
//           {ForgeKind::gitlab, "gitlab"},
//           {ForgeKind::github, "github"},
//       });
//   }
//
// Internally tagged variants are a std::variant whose alternatives are declared records (struct
// variants) or empty types (unit variants), one entry per alternative in order:
//
//   using BatchOp = std::variant<BatchFetch, BatchPull>;
//   constexpr auto tagged_variants(const BatchOp*) {
//       return qm::records::tagged<BatchOp>("BatchOp", "kind", {
//           {"fetch", "Fetch"},
//           {"pull", "Pull"},
//       });
//   }
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>

#include "core/records/source.hpp"

namespace qm::records {

enum class Presence : std::uint8_t { required, optional, defaulted };
enum class Unknown : std::uint8_t { skip, refuse };
enum class WriteMode : std::uint8_t {
    always,       // the key is written every time; an absent optional value as null
    omit_absent,  // the key is left out when the optional value is absent
    never,        // read only: never written (secrets, legacy keys)
};

template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;

struct UseInitializer {};  // the default is the struct's default member initializer
struct DefaultCodec {};    // the member's type decides how it is read and written

inline constexpr std::size_t kMaxAliases = 3;

template <class T, class M, class D = UseInitializer, class C = DefaultCodec>
struct Field {
    using record_type = T;
    using member_type = M;
    using default_type = D;
    using codec_type = C;

    std::string_view key;
    M T::*member = nullptr;
    Presence presence = Presence::required;
    WriteMode write_mode = WriteMode::always;
    std::array<std::string_view, kMaxAliases> aliases{};
    std::size_t alias_count = 0;
    D default_value{};

    // Other spellings of the key accepted when reading (older file versions); the key itself is
    // what the texts name and what is written.
    template <class... A>
    constexpr Field alias(A... names) const {
        Field f = *this;
        ((f.alias_count < kMaxAliases ? void(f.aliases[f.alias_count++] = std::string_view(names))
                                      : throw std::length_error("too many aliases")),
         ...);
        return f;
    }
    constexpr Field omit_when_absent() const {
        static_assert(is_optional_v<M>, "only an optional member can be absent");
        Field f = *this;
        f.write_mode = WriteMode::omit_absent;
        return f;
    }
    constexpr Field never_written() const {
        Field f = *this;
        f.write_mode = WriteMode::never;
        return f;
    }
    // Reads and writes the member with `Codec` (static read(Src&, M&) and write(W&, const M&)).
    template <class Codec>
    constexpr Field<T, M, D, Codec> codec() const {
        return {key, member, presence, write_mode, aliases, alias_count, default_value};
    }
};

template <class T, class M>
constexpr Field<T, M> req(std::string_view key, M T::*member) {
    return {key, member, Presence::required};
}

template <class T, class M>
constexpr Field<T, M> opt(std::string_view key, M T::*member) {
    static_assert(is_optional_v<M>, "opt() needs a std::optional member");
    return {key, member, Presence::optional};
}

template <class T, class M>
constexpr Field<T, M> def(std::string_view key, M T::*member) {
    return {key, member, Presence::defaulted};
}

template <class T, class M, class V>
constexpr Field<T, M, V> def(std::string_view key, M T::*member, V value) {
    return {key, member, Presence::defaulted, WriteMode::always, {}, 0, value};
}

template <class T, class... F>
struct RecordDef {
    using type = T;
    std::string_view name;
    std::tuple<F...> fields;
    Unknown unknown = Unknown::skip;
    Family family = Family::exchange;

    // Keys of no field are refused ("unknown field `{}`, expected …") instead of skipped.
    constexpr RecordDef strict() const {
        RecordDef r = *this;
        r.unknown = Unknown::refuse;
        return r;
    }
    constexpr RecordDef settings_rules() const {
        RecordDef r = *this;
        r.family = Family::settings;
        return r;
    }
};

template <class T, class... F>
constexpr RecordDef<T, F...> record(std::string_view name, F... fields) {
    static_assert((std::is_base_of_v<typename F::record_type, T> && ...), "every field must be a member of the record");
    return {name, std::tuple<F...>(fields...)};
}

template <class E>
struct Spelling {
    E value;
    std::string_view text;
};

template <class E, std::size_t N>
struct KeywordDef {
    std::string_view name;
    std::array<E, N> values{};
    std::array<std::string_view, N> texts{};
    Family family = Family::exchange;

    constexpr KeywordDef settings_rules() const {
        KeywordDef k = *this;
        k.family = Family::settings;
        return k;
    }
};

template <class E, std::size_t N>
constexpr KeywordDef<E, N> keyword(std::string_view name, const Spelling<E> (&spellings)[N]) {
    KeywordDef<E, N> k{name};
    for (std::size_t i = 0; i < N; ++i) {
        k.values[i] = spellings[i].value;
        k.texts[i] = spellings[i].text;
    }
    return k;
}

// One alternative of an internally tagged variant: the tag text and the variant's name in texts
// ("struct variant BatchOp::Pull").
struct Alternative {
    std::string_view tag;
    std::string_view name;
};

template <class V, std::size_t N>
struct TaggedDef {
    std::string_view name;
    std::string_view tag_key;
    std::array<std::string_view, N> tags{};
    std::array<std::string_view, N> names{};
};

template <class V>
constexpr TaggedDef<V, std::variant_size_v<V>> tagged(std::string_view name, std::string_view tag_key,
                                                      const Alternative (&alternatives)[std::variant_size_v<V>]) {
    TaggedDef<V, std::variant_size_v<V>> t{name, tag_key};
    for (std::size_t i = 0; i < std::variant_size_v<V>; ++i) {
        t.tags[i] = alternatives[i].tag;
        t.names[i] = alternatives[i].name;
    }
    return t;
}

// Detection of the declarations, by argument-dependent lookup.
template <class T>
concept DeclaredRecord = requires { record_fields(static_cast<const T*>(nullptr)); };
template <class T>
concept DeclaredKeyword = requires { keyword_spellings(static_cast<const T*>(nullptr)); };
template <class T>
concept DeclaredTagged = requires { tagged_variants(static_cast<const T*>(nullptr)); };

template <DeclaredRecord T>
inline constexpr auto record_def = record_fields(static_cast<const T*>(nullptr));
template <DeclaredKeyword E>
inline constexpr auto keyword_def = keyword_spellings(static_cast<const E*>(nullptr));
template <DeclaredTagged V>
inline constexpr auto tagged_def = tagged_variants(static_cast<const V*>(nullptr));

}  // namespace qm::records
