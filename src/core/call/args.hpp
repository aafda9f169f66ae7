#pragma once
// Reading a command's arguments from its call by camelCase key, failing the call with the
// exact texts the front end expects. Values are read by the records layer's parsed-value road,
// so any declared record, keyword or value type can be an argument.
#include <optional>
#include <string_view>

#include "core/call/call.hpp"
#include "core/records/record.hpp"

namespace qm::ipc {

class Args {
public:
    explicit Args(const Call& call) : call_(call) {}

    // A required argument: missing, ill-typed or a bytes payload throws ArgError.
    template <class T>
    T req(std::string_view key) const {
        const Json& v = lookup(key, /*required=*/true);
        return convert<T>(key, v);
    }

    // An optional argument: absent or null gives nullopt; ill-typed throws ArgError.
    template <class T>
    std::optional<T> opt(std::string_view key) const {
        const Json& v = lookup(key, /*required=*/false);
        if (v.is_null()) return std::nullopt;
        return convert<T>(key, v);
    }

    const Call& call() const { return call_; }

private:
    // Returns the value under key, a null value when an optional key is absent.
    const Json& lookup(std::string_view key, bool required) const;
    [[noreturn]] void fail(std::string_view key, std::string_view detail) const;

    template <class T>
    T convert(std::string_view key, const Json& v) const {
        try {
            return records::from_value<T>(v);
        } catch (const records::ReadError& e) {
            fail(key, e.what());
        }
    }

    const Call& call_;
};

}  // namespace qm::ipc
