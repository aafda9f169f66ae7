#pragma once
// The window shell's private state without an application around it, for facility tests that
// need GTK: they run under a virtual display and a private session bus.
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "main_loop.hpp"
#include "shell/facilities.hpp"
#include "shell/facilities/menu_tray.hpp"
#include "shell/shell_impl.hpp"

namespace qm::test {

using json = nlohmann::json;
using Shell = shell::WindowShell::Impl;

struct Answer {
    bool ok = false;
    json value;
};

class CaptureResponder : public call::Responder {
public:
    explicit CaptureResponder(Answer& into) : into_(into) {}
    void deliver(const call::WireAnswer& answer) override { into_ = {answer.ok, json::parse(answer.json)}; }

private:
    Answer& into_;
};

// One facility call as the page of window `page` makes it; menu and tray calls answer before
// they return.
inline Answer call(Shell& im, const std::string& name, const json& args = json::object(),
                   const std::string& page = "main") {
    Answer answer;
    {
        auto reply = std::make_shared<call::Reply>(name, std::make_shared<CaptureResponder>(answer));
        shell::run_facility(im, name, call::Payload(args), reply, page);
    }
    return answer;
}

// The value of a call that must succeed.
inline json ok(Shell& im, const std::string& name, const json& args = json::object(),
               const std::string& page = "main") {
    Answer a = call(im, name, args, page);
    EXPECT_TRUE(a.ok) << name << " " << args.dump() << " failed: " << a.value.dump();
    return a.value;
}

// The failure text of a call that must fail.
inline std::string failure(Shell& im, const std::string& name, const json& args = json::object()) {
    Answer a = call(im, name, args);
    EXPECT_FALSE(a.ok) << name << " " << args.dump() << " succeeded: " << a.value.dump();
    return a.value.is_string() ? a.value.get<std::string>() : a.value.dump();
}

// An image resource of the given size, every pixel `rgba`.
inline std::uint64_t image(Shell& im, int width, int height, std::vector<int> rgba = {10, 20, 30, 255}) {
    json bytes = json::array();
    for (int i = 0; i < width * height; ++i)
        for (int c : rgba) bytes.push_back(static_cast<unsigned>(c));
    return ok(im, "plugin:image|new", {{"rgba", bytes}, {"width", width}, {"height", height}}).get<std::uint64_t>();
}

using EventLog = std::vector<std::pair<std::string, json>>;

// Events the menu and tray facilities send go to `log` instead of the page.
inline void capture_events(Shell& im, EventLog& log) {
    shell::menu_tray_state(im).context->emit = [&log](const std::string& event, const json& payload) {
        log.emplace_back(event, payload);
    };
}

inline bool gtk_ready() {
    static bool ready = gtk_init_check(nullptr, nullptr);
    return ready;
}

}  // namespace qm::test
