#pragma once
// Hints a mentor leaves for the user, and the mentor switch, in the toolbox store file
// "mentor.json". Each change is one load-change-save under the file's lock, so two mentors
// sending at once both keep their hint.
#include <string>

#include "features/toolbox/learning/learning_records.hpp"

namespace qm::toolbox {

inline constexpr const char* kMentorStoreFile = "mentor.json";

// The store as its file holds it (switch off and no hints when missing or unreadable). Throws the
// store path's AppError.
MentorStore mentor_status();
// Appends a new unacknowledged hint ("hint_" and a random version-4 UUID, created now), whether
// the switch is on or off, and answers it.
MentorHint mentor_send_hint(const std::string& sender_handle, const std::string& message);
// Marks the first hint of that id acknowledged; an unknown id changes nothing. Saved either way.
void mentor_ack(const std::string& id);
void mentor_set_enabled(bool enabled);

}  // namespace qm::toolbox
