#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "base/assert.h"

namespace kelvaro {

// An ordered list with a cursor on the current element, or on no element. The frames and the
// strip's items both use it, and both rely on exactly these moves: insert goes after the
// cursor (to the front when nothing is current), delete falls back to the element before.
// Elements are held by pointer so inserting in the middle of a long list moves pointers only,
// and references to an element stay valid while others come and go.
template <typename T>
class CursorList {
public:
    int size() const { return static_cast<int>(elements_.size()); }
    bool empty() const { return elements_.empty(); }

    // -1 when no element is current.
    int index() const { return cursor_; }
    bool hasCurrent() const { return cursor_ >= 0; }

    T& current() {
        KELVARO_ASSERT(hasCurrent());
        return *elements_[static_cast<std::size_t>(cursor_)];
    }
    const T& current() const {
        KELVARO_ASSERT(hasCurrent());
        return *elements_[static_cast<std::size_t>(cursor_)];
    }

    // Element access by position, without moving the cursor.
    T& at(int position) {
        KELVARO_ASSERT(position >= 0 && position < size());
        return *elements_[static_cast<std::size_t>(position)];
    }
    const T& at(int position) const {
        KELVARO_ASSERT(position >= 0 && position < size());
        return *elements_[static_cast<std::size_t>(position)];
    }

    // Out of range leaves no element current.
    void select(int position) { cursor_ = (position >= 0 && position < size()) ? position : -1; }

    // A new value-initialised element after the current one (at the front when none is
    // current); it becomes current. Throws std::bad_alloc and then changes nothing.
    T& insert() {
        auto element = std::make_unique<T>();
        const int position = cursor_ + 1;
        elements_.insert(elements_.begin() + position, std::move(element));
        cursor_ = position;
        return current();
    }

    // Removes the current element; the one before becomes current, or none after the first.
    void erase() {
        if (!hasCurrent())
            return;
        elements_.erase(elements_.begin() + cursor_);
        cursor_ -= 1;
    }

    // Removes `count` elements from `first` on in one move of the rest. A cursor inside them
    // falls back to the element before them, a cursor after them keeps its element.
    void erase(int first, int count) {
        KELVARO_ASSERT(first >= 0 && count >= 0 && first + count <= size());
        const auto begin = elements_.begin() + first;
        elements_.erase(begin, begin + count);
        if (cursor_ >= first + count)
            cursor_ -= count;
        else if (cursor_ >= first)
            cursor_ = first - 1;
    }

    void previous() {
        if (cursor_ > 0)
            cursor_ -= 1;
    }

    // False when the cursor was already on the last element (it stays there).
    bool next() {
        if (cursor_ + 1 < size()) {
            cursor_ += 1;
            return true;
        }
        return false;
    }

    void reset() { cursor_ = -1; }
    void first() { select(0); }
    void last() { select(size() - 1); }

    void clear() {
        elements_.clear();
        cursor_ = -1;
    }

    void reserve(std::size_t count) { elements_.reserve(count); }

    template <typename F>
    void forEach(F&& visit) {
        for (auto& element : elements_)
            visit(*element);
    }
    template <typename F>
    void forEach(F&& visit) const {
        for (const auto& element : elements_)
            visit(*element);
    }

private:
    std::vector<std::unique_ptr<T>> elements_;
    int cursor_ = -1;
};

}  // namespace kelvaro
