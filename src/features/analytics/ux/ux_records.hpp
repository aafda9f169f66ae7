#pragma once
// The answers of the interface helpers: quick-switch entries, blame at one line and its
// light-hearted variant, rename pairs, pasted stack-trace frames and the action a dropped payload
// maps to. Written only, keys in declaration order.
#include <cstdint>
#include <string>

#include "core/records/fields.hpp"

namespace qm::analytics {

struct UxQuickSwitchItem {
    std::string kind;    // "branch", "tag" or "commit"
    std::string label;   // branch or tag name, or the abbreviated commit id
    std::string detail;  // a branch's last-commit date as Git words it, a commit's subject, "" for a tag

    bool operator==(const UxQuickSwitchItem&) const = default;
};

constexpr auto record_fields(const UxQuickSwitchItem*) {
    using namespace records;
    using R = UxQuickSwitchItem;
    return record<R>("UxQuickSwitchItem", req("kind", &R::kind), req("label", &R::label), req("detail", &R::detail));
}

struct UxBlameLine {
    std::string commit;  // the full id as blame gives it
    std::string author;
    std::string date;  // author date "YYYY-MM-DD" in UTC; "" when unknown
    std::string summary;
    std::uint32_t line_no = 0;
    std::string content;

    bool operator==(const UxBlameLine&) const = default;
};

constexpr auto record_fields(const UxBlameLine*) {
    using namespace records;
    using R = UxBlameLine;
    return record<R>("UxBlameLine", req("commit", &R::commit), req("author", &R::author), req("date", &R::date),
                     req("summary", &R::summary), req("line_no", &R::line_no), req("content", &R::content));
}

struct UxBlameEaster {
    std::string culprit;
    std::string commit;
    std::string joke;
    std::string seed_prompt;

    bool operator==(const UxBlameEaster&) const = default;
};

constexpr auto record_fields(const UxBlameEaster*) {
    using namespace records;
    using R = UxBlameEaster;
    return record<R>("UxBlameEaster", req("culprit", &R::culprit), req("commit", &R::commit), req("joke", &R::joke),
                     req("seed_prompt", &R::seed_prompt));
}

struct UxRenamePair {
    std::string from;
    std::string to;
    std::uint8_t similarity = 0;  // Git's score, 0 to 100

    bool operator==(const UxRenamePair&) const = default;
};

constexpr auto record_fields(const UxRenamePair*) {
    using namespace records;
    using R = UxRenamePair;
    return record<R>("UxRenamePair", req("from", &R::from), req("to", &R::to), req("similarity", &R::similarity));
}

struct UxStackFrame {
    std::string file;
    std::uint32_t line = 0;
    std::string frame;  // the whole line the location came from

    bool operator==(const UxStackFrame&) const = default;
};

constexpr auto record_fields(const UxStackFrame*) {
    using namespace records;
    using R = UxStackFrame;
    return record<R>("UxStackFrame", req("file", &R::file), req("line", &R::line), req("frame", &R::frame));
}

struct UxDropAction {
    std::string action;
    std::string note;

    bool operator==(const UxDropAction&) const = default;
};

constexpr auto record_fields(const UxDropAction*) {
    using namespace records;
    using R = UxDropAction;
    return record<R>("UxDropAction", req("action", &R::action), req("note", &R::note));
}

}  // namespace qm::analytics
