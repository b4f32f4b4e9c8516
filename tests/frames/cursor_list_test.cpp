/*
 * Exercises a list that carries a cursor, the index of the current element, with -1 meaning that
 * none is current. Insertion, removal and movement all work relative to that cursor, so the tests
 * check both the remaining values and where the cursor ends up. listOf builds the input through
 * insert itself, and values reads the contents back for comparison.
 */
#include "frames/cursor_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvaro {
namespace {

struct Item {
    int value = 0;
};

// Reads through a const reference with forEach and not with next, so the cursor can still be
// checked afterwards.
std::vector<int> values(const CursorList<Item>& list) {
    std::vector<int> out;
    list.forEach([&](const Item& item) { out.push_back(item.value); });
    return out;
}

// Each insert makes the new element current, so the next one lands behind it and the order of the
// arguments is kept. The cursor is left on the last element.
CursorList<Item> listOf(std::initializer_list<int> items) {
    CursorList<Item> list;
    for (int v : items)
        list.insert().value = v;
    return list;
}

TEST(CursorList, InsertGoesAfterTheCursorOrToTheFront) {
    CursorList<Item> list;
    EXPECT_EQ(list.index(), -1);
    list.insert().value = 1;
    EXPECT_EQ(list.index(), 0);
    list.insert().value = 2;
    EXPECT_EQ(list.index(), 1);
    list.select(0);
    // With the cursor on 1, the new element goes between 1 and 2 and becomes current at index 1.
    list.insert().value = 3;
    EXPECT_EQ(values(list), (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(list.index(), 1);
    list.reset();
    list.insert().value = 4;
    EXPECT_EQ(values(list), (std::vector<int>{4, 1, 3, 2}));
    EXPECT_EQ(list.index(), 0);
    EXPECT_EQ(list.current().value, 0 + 4);
}

TEST(CursorList, NewElementsAreZeroFilled) {
    CursorList<Item> list = listOf({7});
    // The new element starts from zero and does not copy the 7 it is placed after.
    EXPECT_EQ(list.insert().value, 0);
}

TEST(CursorList, EraseFallsBackToThePreviousElement) {
    CursorList<Item> list = listOf({1, 2, 3});
    list.select(2);
    list.erase();
    EXPECT_EQ(list.index(), 1);
    EXPECT_EQ(values(list), (std::vector<int>{1, 2}));
    list.select(0);
    // Removing the front element leaves nothing current even though 2 remains, because the cursor
    // steps back and not on to the successor.
    list.erase();
    EXPECT_EQ(list.index(), -1);
    EXPECT_EQ(values(list), (std::vector<int>{2}));
    list.erase();  // nothing current: nothing removed
    EXPECT_EQ(list.size(), 1);
}

TEST(CursorList, RangeEraseKeepsTheCursorsElementOrFallsBackBeforeTheRange) {
    struct Case {
        const char* name;
        int cursor;
        int first;
        int count;
        std::vector<int> left;
        int cursorAfter;
    };
    // A cursor behind the range moves down by the count: 4 - 2 = 2. One inside the range goes to
    // first - 1, so erasing indices 1 to 3 leaves it at 0, and a range starting at 0 leaves it at
    // -1.
    const Case cases[] = {
        {"cursor after the range keeps its element", 4, 1, 2, {1, 4, 5}, 2},
        {"cursor inside the range falls back before it", 2, 1, 3, {1, 5}, 0},
        {"cursor on the range's first element", 1, 1, 1, {1, 3, 4, 5}, 0},
        {"range at the front leaves nothing current", 1, 0, 2, {3, 4, 5}, -1},
        {"cursor before the range stays", 0, 2, 3, {1, 2}, 0},
        {"no cursor stays none", -1, 1, 2, {1, 4, 5}, -1},
        {"an empty range changes nothing", 3, 2, 0, {1, 2, 3, 4, 5}, 3},
        {"the whole list", 2, 0, 5, {}, -1},
    };
    for (const Case& c : cases) {
        CursorList<Item> list = listOf({1, 2, 3, 4, 5});
        list.select(c.cursor);
        list.erase(c.first, c.count);
        EXPECT_EQ(values(list), c.left) << c.name;
        EXPECT_EQ(list.index(), c.cursorAfter) << c.name;
    }
}

TEST(CursorList, SelectOutOfRangeLeavesNothingCurrent) {
    CursorList<Item> list = listOf({1, 2, 3});
    for (int bad : {5, 3, -1, -100}) {
        // Start each round from a valid cursor, or the -1 left by the previous round would hide a
        // select that did nothing.
        list.select(1);
        list.select(bad);
        EXPECT_EQ(list.index(), -1) << bad;
        EXPECT_FALSE(list.hasCurrent());
    }
}

TEST(CursorList, MovesStopAtTheEnds) {
    CursorList<Item> list = listOf({1, 2, 3});
    list.first();
    list.previous();
    EXPECT_EQ(list.index(), 0);
    list.last();
    // At the end next returns false and leaves the cursor where it was.
    EXPECT_FALSE(list.next());
    EXPECT_EQ(list.index(), 2);
    list.reset();
    EXPECT_TRUE(list.next());
    EXPECT_EQ(list.index(), 0);
}

TEST(CursorList, IterationEndsOnTheLastElement) {
    CursorList<Item> list = listOf({1, 2, 3});
    list.select(1);
    // After reset the first next lands on index 0, so the loop also visits the first element;
    // starting from the selected 2 it would see only 3.
    list.reset();
    std::vector<int> seen;
    while (list.next())
        seen.push_back(list.current().value);
    // The walk ends when next reports the end: the last element was visited once.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.index(), 2);
}

TEST(CursorList, ClearLeavesAnEmptyListWithoutCursor) {
    CursorList<Item> list = listOf({1, 2});
    list.clear();
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.index(), -1);
    // Moving to the first element of an empty list must not produce index 0.
    list.first();
    EXPECT_EQ(list.index(), -1);
}

}  // namespace
}  // namespace kelvaro
