#pragma once
// Reading a command's arguments from its call by camelCase key, failing the call with the
// exact texts the front end expects. Values are read by the records layer's parsed-value road,
// so any declared record, keyword or value type can be an argument. The window shell's
// facilities read their plain JSON objects through the same reader (Args::of_object).
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/call.hpp"
#include "core/records/record.hpp"

namespace qm::call {

class Args {
public:
    explicit Args(const Call& call) : call_(&call) {}

    // Arguments held in a plain JSON object: a window facility's call, or one object inside
    // another argument. Every failure reads "missing or invalid argument {key}", the short
    // text the page's facility wrappers show as it stands. The object must outlive the Args.
    static Args of_object(const Json& object) { return Args(object); }

    // A required argument: missing, ill-typed or a bytes payload throws ArgError. So does a NUL
    // character in any text of it (a member name too): a program argument, a Git name, a path or
    // a C string ends at the NUL, so the value would act as another than the one sent (a commit
    // message cut short, a branch name that names another). Contents that may hold one are read
    // with content().
    template <class T>
    T req(std::string_view key) const {
        const Json& v = lookup(key, /*required=*/true);
        refuse_nul(key, v);
        return convert<T>(key, v);
    }

    // An optional argument: absent or null gives nullopt; ill-typed (or holding a NUL character,
    // as for req) throws ArgError.
    template <class T>
    std::optional<T> opt(std::string_view key) const {
        const Json& v = lookup(key, /*required=*/false);
        if (v.is_null()) return std::nullopt;
        refuse_nul(key, v);
        return convert<T>(key, v);
    }

    // A required argument whose texts at the `judged` places are checked for control characters by
    // the body, which refuses a NUL among them in its own words: "" names the value itself, a
    // member is named as the refusal names it, list positions left out ("title",
    // "people[].email"). A NUL anywhere else is refused as req refuses it.
    template <class T>
    T req_controls_judged(std::string_view key, std::initializer_list<std::string_view> judged) const {
        const Json& v = lookup(key, /*required=*/true);
        refuse_nul(key, v, std::span(judged.begin(), judged.size()));
        return convert<T>(key, v);
    }

    // A file's content as sent, NUL characters and all: the one kind of text that may hold them
    // (a file the user edits is written byte for byte).
    std::string content(std::string_view key) const { return convert<std::string>(key, lookup(key, /*required=*/true)); }
    std::optional<std::string> opt_content(std::string_view key) const;

    // A repository path: refused when it holds a NUL character or is relative (a path from
    // outside is never taken from the program's working folder), else given in its canonical
    // spelling (core/call/repo_path.hpp), so that every policy, store and cache lookup sees one
    // text per repository whatever spelling the caller used. Read every argument that names a
    // repository this way, before anything is looked up by it. A blank text passes, for the
    // body to refuse in its own words.
    std::string repo(std::string_view key) const { return repo_in(key, req_as_sent<std::string>(key)); }
    std::optional<std::string> opt_repo(std::string_view key) const;
    std::vector<std::string> repos(std::string_view key) const;

    // A place on this computer that names no repository (a destination, a folder, a file to
    // write or read): refused when it holds a NUL character or is relative ("~/x" included: no
    // shell expands it here), else as sent. A blank text passes, as for repo().
    std::string abs_path(std::string_view key) const { return abs_path_in(key, req_as_sent<std::string>(key)); }
    std::optional<std::string> opt_abs_path(std::string_view key) const;
    std::vector<std::string> abs_paths(std::string_view key) const;

    // A path inside a repository (relative to its folder, as git names files): refused when it
    // holds a NUL character, else as sent.
    std::string path(std::string_view key) const { return path_in(key, req_as_sent<std::string>(key)); }
    std::optional<std::string> opt_path(std::string_view key) const;
    std::vector<std::string> paths(std::string_view key) const;

    // A reference name or revision (a branch, tag, remote, base, commit id or revision text):
    // refused when it holds a NUL character, else as sent. Git's library and every program
    // argument end a name at the NUL, so "main\0x" would act on "main" while the caller asked for
    // something else (and read as a revision, a name cut short can name another kind of object).
    // Read every argument that reaches Git as a name this way.
    std::string ref_name(std::string_view key) const { return ref_name_in(key, req_as_sent<std::string>(key)); }
    std::optional<std::string> opt_ref_name(std::string_view key) const;
    std::vector<std::string> ref_names(std::string_view key) const;

    // The same for a path read inside the argument `key` (a field of a record argument): a NUL
    // character (or, for a repository or a place, a relative path) fails that argument.
    std::string repo_in(std::string_view key, const std::string& value) const;
    std::optional<std::string> opt_repo_in(std::string_view key, const std::optional<std::string>& value) const;
    std::vector<std::string> repos_in(std::string_view key, std::vector<std::string> values) const;
    const std::string& abs_path_in(std::string_view key, const std::string& value) const;
    const std::optional<std::string>& opt_abs_path_in(std::string_view key, const std::optional<std::string>& value) const;
    const std::vector<std::string>& abs_paths_in(std::string_view key, const std::vector<std::string>& values) const;
    const std::string& path_in(std::string_view key, const std::string& value) const;
    const std::vector<std::string>& paths_in(std::string_view key, const std::vector<std::string>& values) const;
    const std::string& ref_name_in(std::string_view key, const std::string& value) const;

    // The value under key as it was sent, null when absent: for an argument read by its shape
    // (an object or a list of them, a value taken only when it has the expected type).
    const Json& value(std::string_view key) const { return lookup(key, /*required=*/false); }

    // The call the arguments came from; only for Args made from a call.
    const Call& call() const { return *call_; }

    // The failure text of arguments left unreadable as sent (Payload::unreadable), in the words
    // a failing argument gets: the command's text for a call, the facilities' short text for a
    // facility's payload. nullopt when the arguments were read.
    static std::optional<std::string> unreadable_failure(const Call& call);
    static std::optional<std::string> unreadable_failure(const Payload& facility_payload);

private:
    explicit Args(const Json& object) : object_(&object) {}
    static std::string failure_text(const Call* call, std::string_view key, std::string_view detail);

    // An optional text, or a required list of texts, each passed through `check` (path_in,
    // abs_path_in, ref_name_in), which fails the argument.
    using Check = const std::string& (Args::*)(std::string_view, const std::string&) const;
    std::optional<std::string> opt_checked(std::string_view key, Check check) const;
    std::vector<std::string> list_checked(std::string_view key, Check check) const;

    // Returns the value under key, a null value when an optional key is absent.
    const Json& lookup(std::string_view key, bool required) const;
    // Fails the argument when a text of `v` holds a NUL character, naming where for a member.
    // Texts at the `judged` places (see req_controls_judged) are passed over.
    void refuse_nul(std::string_view key, const Json& v, std::span<const std::string_view> judged = {}) const;
    // An argument read as sent, for the readers that refuse a NUL character in their own words.
    template <class T>
    T req_as_sent(std::string_view key) const {
        return convert<T>(key, lookup(key, /*required=*/true));
    }
    [[noreturn]] void fail(std::string_view key, std::string_view detail) const;

    template <class T>
    T convert(std::string_view key, const Json& v) const {
        try {
            return records::from_value<T>(v);
        } catch (const records::ReadError& e) {
            fail(key, e.what());
        }
    }

    // Exactly one is set.
    const Call* call_ = nullptr;
    const Json* object_ = nullptr;
};

}  // namespace qm::call
