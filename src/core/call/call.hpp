#pragma once
// One call of a named command: what the window shell (or the headless driver) hands the
// dispatcher, and what every command wrapper reads and answers.
#include <atomic>
#include <concepts>
#include <expected>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm::call {

using Json = nlohmann::json;

// An argument whose text could not be read as it was sent (a key given twice within it): the
// top-level key it stands under, and the reader's reason.
struct UnreadableArg {
    std::string key;
    std::string reason;
};

// A JSON value, or a raw byte body the caller sent instead.
struct Payload {
    std::variant<Json, std::vector<std::uint8_t>> body{Json::object()};
    // Set by the readers of sent text (core/call/message.hpp): the call then fails before its
    // body runs, whatever `body` holds.
    std::optional<UnreadableArg> unreadable;

    Payload() = default;
    Payload(Json value) : body(std::move(value)) {}
    Payload(std::vector<std::uint8_t> bytes) : body(std::move(bytes)) {}
    bool is_bytes() const { return std::holds_alternative<std::vector<std::uint8_t>>(body); }
    const Json& json() const { return std::get<Json>(body); }
};

// One answer as it goes out: whether the call succeeded, and the JSON text of the result (or of
// the failure, a JSON string).
struct WireAnswer {
    bool ok = false;
    std::string json;
};

// A command's result: a JSON value, or JSON text that a record writer already produced (which
// keeps the record's keys in declaration order; a JSON value's object keys come out sorted).
class Answer {
public:
    Answer() : value_(Json(nullptr)) {}
    template <class T>
        requires std::constructible_from<Json, T>
    Answer(T&& value) : value_(Json(std::forward<T>(value))) {}
    static Answer raw(std::string json_text) {
        Answer a;
        a.value_ = RawText{std::move(json_text)};
        return a;
    }
    // The text to send, or the writer's message when the value cannot be written.
    std::expected<std::string, std::string> wire() const;

private:
    struct RawText {
        std::string text;
    };
    std::variant<Json, RawText> value_;
};

// Where an answer goes: the web view's reply, a line on standard output, a test's capture.
class Responder {
public:
    virtual ~Responder() = default;
    virtual void deliver(const WireAnswer& answer) = 0;
};

// The once-only answer slot of one call. Shared by everything that may answer; the first
// answer wins. A slot dropped unanswered (a body that lost its reply) still answers once.
class Reply {
public:
    Reply(std::string command, std::shared_ptr<Responder> responder);
    ~Reply();
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;

    // A result that cannot be written as JSON is answered as a failure with the writer's message.
    bool resolve(const Answer& value);
    // Bytes of the text that are not UTF-8 become U+FFFD, so a failure always reaches the caller.
    bool reject(std::string_view text);
    // A failure whose value is JSON other than a text (an object the page reads fields of).
    bool reject_value(const Json& value);
    bool answered() const { return answered_.load(); }

private:
    bool answer(WireAnswer wire);
    std::string command_;
    std::shared_ptr<Responder> responder_;
    std::atomic<bool> answered_{false};
};

// Window-shell state registered once at start-up, looked up by type.
class ManagedState {
public:
    template <class T>
    void manage(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        if (!values_.contains(typeid(T))) values_.emplace(typeid(T), std::move(value));
    }
    template <class T>
    std::shared_ptr<T> get() const {
        std::lock_guard lock(mutex_);
        auto it = values_.find(typeid(T));
        return it == values_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

// What the running application offers the code below it: events to the front end, desktop
// notifications, window "main", ending the program and the managed state. The window shell
// implements it; so does the headless driver.
class AppHandle {
public:
    virtual ~AppHandle() = default;
    // Sends an event to the front end. False when it could not be sent. The value's object keys
    // go out sorted (the order of Json); a record's payload goes through emit_json instead.
    virtual bool emit(std::string_view event, const Json& payload) = 0;
    // Sends an event whose payload is JSON text already (a record as the record writer wrote it,
    // see record_answer.hpp's emit_record): the front end gets the text as it stands, its keys in
    // the order they were written. This default, for handles that keep values, reads the text for
    // emit(); the window and the headless driver send the text itself.
    virtual bool emit_json(std::string_view event, const std::string& payload_json) {
        Json payload = Json::parse(payload_json, nullptr, /*allow_exceptions=*/false);
        return !payload.is_discarded() && emit(event, payload);
    }
    // Shows a desktop notification. An error text when it could not be shown.
    virtual std::optional<std::string> notify(std::string_view title, std::string_view body) = 0;
    // Restores window "main" from the minimised state, shows it and focuses it; nothing when
    // there is no such window.
    virtual void show_main_window() = 0;
    virtual bool main_window_exists() = 0;
    // Whether window "main" has the input focus; false when that cannot be told.
    virtual bool main_window_focused() = 0;
    // Ends the application with the exit code once the event loop returns.
    virtual void request_exit(int code) = 0;
    // Ends the application as the user's quit does, with exit code 0: a window whose page holds
    // unsaved text asks about it first, and the application runs on where the user cancels.
    // Where no page could hold any (this default), it ends at once.
    virtual void request_quit() { request_exit(0); }
    virtual ManagedState& managed() = 0;

    template <class T>
    std::shared_ptr<T> state() { return managed().get<T>(); }
};

struct Call {
    std::string name;
    Payload payload;
    std::shared_ptr<Reply> reply;
    std::shared_ptr<AppHandle> app;
    std::string window_label = "main";
};

// A required argument that is missing or ill-typed: the text is complete as it goes out.
struct ArgError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A command that fails with a text of its own (answered as it stands, not sanitised).
struct CommandFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A command that fails with a JSON value of its own, such as {"error": text} (answered as it
// stands, not sanitised).
struct ValueFailure : std::runtime_error {
    explicit ValueFailure(Json v) : std::runtime_error("command failed"), value(std::move(v)) {}
    Json value;
};

}  // namespace qm::call
