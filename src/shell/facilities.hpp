#pragma once
// The facilities the page may call as "plugin:<facility>|<command>" once the grants allow it.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/call.hpp"
#include "shell/context.hpp"
#include "shell/window_shell.hpp"

typedef struct _GApplication GApplication;

namespace qm::shell {

// Runs one granted facility call of the page of window `window_label` and answers it through
// `reply` (main thread).
void run_facility(WindowShell::Impl& shell, const std::string& name, const call::Payload& payload,
                  const std::shared_ptr<call::Reply>& reply, const std::string& window_label);

// The refusal text when the shell facility may not open this target; nothing when it may.
std::optional<std::string> open_target_refusal(const ApplicationContext& context, std::string_view target);

// The deep-link schemes of the configuration ("qvx").
std::vector<std::string> deep_link_schemes(const ApplicationContext& context);

// Registers this program with the desktop as the handler of the deep-link schemes.
bool register_scheme_handlers(const ApplicationContext& context);

// Desktop notifications. A session without a notification service (a bare X server, a minimal
// session) shows nothing; the program says so once in its log and runs on.
// Why notifications cannot be shown on this session; nothing when a service is there (running,
// or started by the bus on demand). Any thread.
std::optional<std::string> notification_service_problem();
// notification_service_problem, with a warning logged the first time a service is missing.
std::optional<std::string> check_notification_service();
// Shows a notification through the application (main thread).
void send_desktop_notification(GApplication* app, std::string_view title, std::string_view body);

}  // namespace qm::shell
