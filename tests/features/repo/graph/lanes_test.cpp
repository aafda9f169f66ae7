// Lane assignment row by row, on hand-made histories whose drawing is known.
#include <gtest/gtest.h>

#include "features/repo/graph/graph.hpp"
#include "core/records/record.hpp"

namespace qm::repo {
namespace {

// A made-up 40-digit id per one-letter name.
std::string id(char name) { return std::string(40, name); }

git::CommitInfo commit(char name, std::string parents) {
    git::CommitInfo c;
    c.oid.assign(40, name);
    for (char p : parents) c.parents.emplace_back(40, p);
    return c;
}

struct Expected {
    char name;
    std::string parents;
    std::uint32_t lane;
    bool incoming;
    std::vector<std::uint32_t> joins, pass_through, edges;
    std::string lanes_after;  // one character per slot: the name it waits for, '.' when free
};

std::string lane_text(const LaneList& lanes) {
    std::string text;
    for (const auto& slot : lanes) text += slot ? slot->front() : '.';
    return text;
}

// Runs the rows through one lane list, starting from `start`, and compares each row.
void expect_rows(const std::vector<Expected>& rows, LaneList start = {}) {
    LaneList lanes = std::move(start);
    for (const auto& e : rows) {
        GraphRow row = assign_graph_lanes(lanes, commit(e.name, e.parents), e.name == 'c');
        SCOPED_TRACE(std::string("row ") + e.name);
        EXPECT_EQ(row.oid, id(e.name));
        EXPECT_EQ(row.lane, e.lane);
        EXPECT_EQ(row.incoming, e.incoming);
        EXPECT_EQ(row.joins, e.joins);
        EXPECT_EQ(row.pass_through, e.pass_through);
        EXPECT_EQ(row.edges, e.edges);
        EXPECT_EQ(row.unpushed, e.name == 'c');
        EXPECT_EQ(lane_text(lanes), e.lanes_after);
    }
}

TEST(Lanes, MergeOfOneBranchIntoMain) {
    // m merges a and b, both children of the root r.
    expect_rows({
        {'1', "ab", 0, false, {}, {}, {0, 1}, "ab"},
        {'a', "0", 0, true, {}, {1}, {0}, "0b"},
        {'b', "0", 1, true, {}, {0}, {1}, "00"},
        {'0', "", 0, true, {1}, {}, {}, ""},
    });
}

TEST(Lanes, LinearHistoryStaysInLaneZero) {
    expect_rows({
        {'c', "b", 0, false, {}, {}, {0}, "b"},
        {'b', "a", 0, true, {}, {}, {0}, "a"},
        {'a', "", 0, true, {}, {}, {}, ""},
    });
}

TEST(Lanes, TwoTipsWithACommonParent) {
    expect_rows({
        {'a', "0", 0, false, {}, {}, {0}, "0"},
        {'b', "0", 1, false, {}, {0}, {1}, "00"},
        {'0', "", 0, true, {1}, {}, {}, ""},
    });
}

TEST(Lanes, FurtherParentsTakeWaitingThenFreeThenNewSlots) {
    // Slots on entry: 0 waits for 'a' (the merge itself), 1 is free, 2 waits for 'd'.
    // The three-parent merge 'a' keeps slot 0 for 'b', finds 'd' waiting in slot 2 and puts 'e'
    // into the free slot 1. The next tip finds no free slot: it and its second parent get new
    // slots, while its first parent 'b' is now waited for in two slots.
    expect_rows({
                    {'a', "bde", 0, true, {}, {2}, {0, 2, 1}, "bed"},
                    {'f', "b9", 3, false, {}, {0, 1, 2}, {3, 4}, "bedb9"},
                },
                {id('a'), std::nullopt, id('d')});
}

TEST(Lanes, ACommitWaitedForTwiceJoinsTheSecondSlotAndFreeSlotsInsideStay) {
    // Slots 0 and 2 both wait for 'b'; slot 1 waits for 'x', slot 3 for 'y'.
    expect_rows({
                    {'b', "", 0, true, {2}, {1, 3}, {}, ".x.y"},
                    {'y', "", 3, true, {}, {1}, {}, ".x"},
                },
                {id('b'), id('x'), id('b'), id('y')});
}

TEST(Lanes, ARootCommitInAFreeMiddleSlotLeavesItFree) {
    // The new tip 'r' has no parents: it takes free slot 0 and frees it again.
    expect_rows({{'r', "", 0, false, {}, {1}, {}, ".x"}}, {std::nullopt, id('x')});
}

TEST(Lanes, IncomingElementsThatAreNoIdsBecomeFreeSlots) {
    const std::string short_id(39, 'a'), long_id(41, 'a'), upper(40, 'A');
    LaneList parsed = parse_lanes({id('a'), std::nullopt, "", "zz", short_id, long_id, short_id + "g", upper});
    LaneList expected{id('a'), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                      std::string(40, 'a')};
    EXPECT_EQ(parsed, expected);
}

TEST(Lanes, RowIsWrittenFlatWithItsKeysInOrder) {
    LaneList lanes;
    git::CommitInfo c = commit('a', "b");
    c.short_oid = c.oid.substr(0, 8);
    c.summary = "Subject";
    c.author_name = "A U Thor";
    c.author_email = "a@example.com";
    c.timestamp = -5;
    GraphRow row = assign_graph_lanes(lanes, c, true);
    EXPECT_EQ(records::to_json(row),
              R"({"oid":")" + id('a') + R"(","short_oid":"aaaaaaaa","summary":"Subject","author_name":"A U Thor",)"
              R"("author_email":"a@example.com","timestamp":-5,"parents":[")" + id('b') + R"("],"lane":0,)"
              R"("incoming":false,"joins":[],"pass_through":[],"edges":[0],"unpushed":true})");
    CommitGraphPage page{{}, {std::nullopt, id('b')}, true, std::nullopt, false};
    EXPECT_EQ(records::to_json(page), R"({"rows":[],"lanes":[null,")" + id('b') + R"("],"has_more":true,"head_oid":null,"has_remote":false})");
}

}  // namespace
}  // namespace qm::repo
