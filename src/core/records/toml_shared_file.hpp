#pragma once
// A TOML settings file with one process-wide value that other processes write too: read when
// first used and again whenever another process has saved it since, changed and saved while the
// file's lock is held, so no save undoes another. Several stores share this one shape, and the
// small differences between them (how a failed encoding is reported, what must exist before a
// change is saved) are the arguments.
//
// What the file means:
//   - a missing file gives the defaults (T{}); a damaged one is set aside once
//     (records::load_store) and gives them too;
//   - the first load gives the defaults whatever goes wrong, because the caller must still have
//     a value to work with;
//   - a reload after another process saved keeps the value when the file cannot be read;
//   - a save fails when the file there exists but cannot be read (it is kept for the user), and a
//     damaged one is set aside rather than written over;
//   - when the file's folder cannot be had, a change still changes the value in this process and
//     then passes the error on (change_if_saved: the value stays as it was).
#include <filesystem>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "core/error/app_error.hpp"
#include "core/records/shared_store.hpp"
#include "core/records/store.hpp"
#include "core/records/toml_reader.hpp"
#include "core/records/toml_writer.hpp"

namespace qm::records {

template <class T>
class TomlSharedFile {
public:
    using PathOf = std::filesystem::path (*)();
    // The AppError a value that cannot be written as TOML becomes, from the writer's message.
    using EncodeError = AppError (*)(std::string message);

    TomlSharedFile(PathOf path_of, EncodeError encode_error) : path_of_(path_of), encode_error_(encode_error) {}

    // The file now; the defaults whatever goes wrong (a damaged file is set aside on the way).
    T load() const {
        try {
            return read(path_of_());
        } catch (const AppError&) {
            return T{};
        }
    }

    // The value, read again when another process has saved the file since.
    T current() {
        return shared_.current_or_first(path_of_, [&] { return load(); }, [&] { return newest(); }).copy();
    }

    // Changes the newest value with `apply` and saves it; returns the saved value. `path_for_change`
    // (path_of when none) gives the path to save to and may also make what the save needs, such as
    // its folder; when it throws AppError the value is still changed in this process and the error
    // passed on. Throws what the lock, the reload or the write throw.
    T change(const std::function<void(T&)>& apply, PathOf path_for_change = nullptr) {
        std::filesystem::path path;
        try {
            path = path_for_change ? path_for_change() : path_of_();
        } catch (const AppError&) {
            shared_.loaded([&] { return load(); });
            {
                std::unique_lock write(shared_.lock);
                apply(shared_.value);
            }
            throw;
        }
        auto access = shared_.writing(path, [&] { return newest(); });
        apply(shared_.value);
        write(path, shared_.value);
        return shared_.value;
    }

    // change(), except that the value changes only once the file holds it: when the folder cannot
    // be had or the save fails, the value stays as the last load or save left it and the error
    // goes on. For stores whose callers must be able to trust that what they see was saved.
    T change_if_saved(const std::function<void(T&)>& apply) {
        const std::filesystem::path path = path_of_();
        return shared_.change(path, [&] { return newest(); }, apply, [&](const T& next) { write(path, next); });
    }

    // Back to nothing loaded (tests only).
    void forget() { shared_.forget(); }

    // A missing file gives the defaults, a damaged one is set aside (and reported in the log) and
    // gives them too; a file that exists but cannot be read throws AppError Io.
    static T read(const std::filesystem::path& path) {
        return load_store(path, [](std::string_view text) { return from_toml_text<T>(text); }, [] { return T{}; });
    }

private:
    // A reload after another process saved: a file that cannot be read keeps the value as it is.
    T newest() { return shared_.is_loaded() ? read(path_of_()) : load(); }

    void write(const std::filesystem::path& path, const T& value) const {
        std::string text;
        try {
            text = to_toml(value);
        } catch (const WriteError& e) {
            throw encode_error_(e.what());
        }
        // What stands there must be readable (else the save fails and it is kept for the user);
        // a damaged file is set aside rather than written over.
        (void)read(path);
        atomic_replace(path, text);
    }

    PathOf path_of_;
    EncodeError encode_error_;
    SharedStore<T> shared_;
};

}  // namespace qm::records
