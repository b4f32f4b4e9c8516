#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

#include "base/assert.h"

namespace kelvaro {

// An ordered list addressed by position. It has no cursor: which element is selected, edited or
// shown is plain data kept by whoever needs it (the document's selection, the preview's
// playback position), so walking the list moves nothing. The frames and the strip's items both
// use it. Elements are held by pointer so inserting in the middle of a long list moves pointers
// only, and references to an element stay valid while others come and go.
template <typename T>
class OrderedList {
    using Slots = std::vector<std::unique_ptr<T>>;

public:
    // Walks the elements themselves, in order.
    template <typename Slot, typename Element>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = Element*;
        using reference = Element&;

        Iterator() = default;
        explicit Iterator(Slot slot) : slot_(slot) {}
        Element& operator*() const { return **slot_; }
        Element* operator->() const { return slot_->get(); }
        Iterator& operator++() {
            ++slot_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++slot_;
            return before;
        }
        friend bool operator==(const Iterator&, const Iterator&) = default;

    private:
        Slot slot_{};
    };
    using iterator = Iterator<typename Slots::iterator, T>;
    using const_iterator = Iterator<typename Slots::const_iterator, const T>;

    int size() const { return static_cast<int>(elements_.size()); }
    bool empty() const { return elements_.empty(); }
    bool contains(int position) const { return position >= 0 && position < size(); }

    T& at(int position) {
        KELVARO_ASSERT(contains(position));
        return *elements_[static_cast<std::size_t>(position)];
    }
    const T& at(int position) const {
        KELVARO_ASSERT(contains(position));
        return *elements_[static_cast<std::size_t>(position)];
    }

    // A new value-initialised element at `position` (0 to size); those from there on move one
    // back. Throws std::bad_alloc and then changes nothing.
    T& insertAt(int position) {
        KELVARO_ASSERT(position >= 0 && position <= size());
        auto element = std::make_unique<T>();
        T& inserted = *element;
        elements_.insert(elements_.begin() + position, std::move(element));
        return inserted;
    }
    T& append() { return insertAt(size()); }

    void eraseAt(int position) {
        KELVARO_ASSERT(contains(position));
        elements_.erase(elements_.begin() + position);
    }

    // Removes `count` elements from `first` on in one move of the rest.
    void erase(int first, int count) {
        KELVARO_ASSERT(first >= 0 && count >= 0 && first + count <= size());
        const auto begin = elements_.begin() + first;
        elements_.erase(begin, begin + count);
    }

    void clear() { elements_.clear(); }
    void reserve(std::size_t count) { elements_.reserve(count); }

    template <typename F>
    void forEach(F&& visit) {
        for (auto& element : elements_)
            visit(*element);
    }
    template <typename F>
    void forEach(F&& visit) const {
        for (const auto& element : elements_)
            visit(static_cast<const T&>(*element));
    }

    iterator begin() { return iterator(elements_.begin()); }
    iterator end() { return iterator(elements_.end()); }
    const_iterator begin() const { return const_iterator(elements_.begin()); }
    const_iterator end() const { return const_iterator(elements_.end()); }

private:
    Slots elements_;
};

}  // namespace kelvaro
