#include "frames/cursor_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvaro {
namespace {

struct Item {
    int value = 0;
};

std::vector<int> values(const CursorList<Item>& list) {
    std::vector<int> out;
    list.forEach([&](const Item& item) { out.push_back(item.value); });
    return out;
}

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
    EXPECT_EQ(list.insert().value, 0);
}

TEST(CursorList, EraseFallsBackToThePreviousElement) {
    CursorList<Item> list = listOf({1, 2, 3});
    list.select(2);
    list.erase();
    EXPECT_EQ(list.index(), 1);
    EXPECT_EQ(values(list), (std::vector<int>{1, 2}));
    list.select(0);
    list.erase();
    EXPECT_EQ(list.index(), -1);
    EXPECT_EQ(values(list), (std::vector<int>{2}));
    list.erase();  // nothing current: nothing removed
    EXPECT_EQ(list.size(), 1);
}

TEST(CursorList, SelectOutOfRangeLeavesNothingCurrent) {
    CursorList<Item> list = listOf({1, 2, 3});
    for (int bad : {5, 3, -1, -100}) {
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
    EXPECT_FALSE(list.next());
    EXPECT_EQ(list.index(), 2);
    list.reset();
    EXPECT_TRUE(list.next());
    EXPECT_EQ(list.index(), 0);
}

TEST(CursorList, IterationEndsOnTheLastElement) {
    CursorList<Item> list = listOf({1, 2, 3});
    list.select(1);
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
    list.first();
    EXPECT_EQ(list.index(), -1);
}

}  // namespace
}  // namespace kelvaro
