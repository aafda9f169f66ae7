/*
 * Runs each change to the mentor store as a callback inside `toolbox_store_update`, while a status
 * read loads the same file without one. The callbacks edit only the store they are handed, and
 * nothing is kept between calls.
 */
#include "features/toolbox/learning/mentor.hpp"

#include <algorithm>

#include "core/platform/time_text.hpp"
#include "core/platform/uuid.hpp"
#include "features/toolbox/store/toolbox_store.hpp"

namespace qm::toolbox {

MentorStore mentor_status() { return toolbox_store_load<MentorStore>(toolbox_store_path(kMentorStoreFile)); }

MentorHint mentor_send_hint(const std::string& sender_handle, const std::string& message) {
    // Id and time are taken before the update starts, so with two senders at once the stored order
    // can differ from the creation times.
    MentorHint hint{"hint_" + uuid::new_v4_simple(), sender_handle, message, time_text::unix_now_ms(), false};
    toolbox_store_update<MentorStore>(kMentorStoreFile, [&](MentorStore& s) { s.hints.push_back(hint); });
    return hint;
}

void mentor_ack(const std::string& id) {
    toolbox_store_update<MentorStore>(kMentorStoreFile, [&](MentorStore& s) {
        auto it = std::find_if(s.hints.begin(), s.hints.end(), [&](const MentorHint& h) { return h.id == id; });
        if (it != s.hints.end()) it->acknowledged = true;
    });
}

void mentor_set_enabled(bool enabled) {
    toolbox_store_update<MentorStore>(kMentorStoreFile, [&](MentorStore& s) { s.enabled = enabled; });
}

}  // namespace qm::toolbox
