/*
 * Pins down how a list addressed by int position behaves when elements are inserted, appended,
 * erased and cleared. One helper builds a list from plain numbers through append, the other reads
 * a list back by iterating it, so a test can compare the whole content and its order at once.
 * Contents are compared as values, while one test compares addresses, which hold only if inserting
 * and erasing leave the remaining elements where they are in memory.
 */
#include "frames/ordered_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvaro {
namespace {

struct Item {
    int value = 0;
};

std::vector<int> values(const OrderedList<Item>& list) {
    std::vector<int> out;
    for (const Item& item : list)
        out.push_back(item.value);
    return out;
}

OrderedList<Item> listOf(std::initializer_list<int> items) {
    OrderedList<Item> list;
    for (int v : items)
        list.append().value = v;
    return list;
}

TEST(OrderedList, InsertPutsTheElementAtItsPositionAndMovesTheRestBack) {
    OrderedList<Item> list;
    list.insertAt(0).value = 1;
    list.append().value = 2;
    list.insertAt(1).value = 3;
    // The list is {1, 3, 2} by now, since position 1 pushed the 2 back.
    list.insertAt(0).value = 4;
    EXPECT_EQ(values(list), (std::vector<int>{4, 1, 3, 2}));
    EXPECT_EQ(list.at(2).value, 3);
}

TEST(OrderedList, NewElementsAreZeroFilled) {
    OrderedList<Item> list = listOf({7});
    // Position 1 equals the size of the one-element list, so inserting there appends.
    EXPECT_EQ(list.insertAt(1).value, 0);
    EXPECT_EQ(list.insertAt(0).value, 0);
}

TEST(OrderedList, ElementsKeepTheirAddressWhileOthersComeAndGo) {
    OrderedList<Item> list = listOf({1, 2, 3});
    Item& third = list.at(2);
    for (int i = 0; i < 100; ++i)
        list.insertAt(0);
    list.erase(0, 50);
    list.eraseAt(0);
    // A hundred insertions in front move the element from 2 to 102; erasing 50 and then one more
    // leaves it at 51.
    EXPECT_EQ(&list.at(51), &third);
}

TEST(OrderedList, EraseTakesOneOrARangeOut) {
    struct Case {
        const char* name;
        int first;
        int count;
        std::vector<int> left;
    };
    const Case cases[] = {
        {"from the front", 0, 2, {3, 4, 5}},
        {"from the middle", 1, 3, {1, 5}},
        {"to the end", 3, 2, {1, 2, 3}},
        {"nothing", 2, 0, {1, 2, 3, 4, 5}},
        {"everything", 0, 5, {}},
    };
    for (const Case& c : cases) {
        OrderedList<Item> list = listOf({1, 2, 3, 4, 5});
        list.erase(c.first, c.count);
        EXPECT_EQ(values(list), c.left) << c.name;
    }
    OrderedList<Item> list = listOf({1, 2, 3});
    list.eraseAt(1);
    EXPECT_EQ(values(list), (std::vector<int>{1, 3}));
}

TEST(OrderedList, ContainsOnlyItsPositions) {
    const OrderedList<Item> list = listOf({1, 2, 3});
    EXPECT_FALSE(list.contains(-1));
    EXPECT_TRUE(list.contains(0));
    EXPECT_TRUE(list.contains(2));
    EXPECT_FALSE(list.contains(3));
}

TEST(OrderedList, ClearLeavesAnEmptyList) {
    OrderedList<Item> list = listOf({1, 2});
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.size(), 0);
    list.append().value = 9;
    EXPECT_EQ(values(list), (std::vector<int>{9}));
}

}  // namespace
}  // namespace kelvaro
