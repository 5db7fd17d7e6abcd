// A chat's messages by id, oldest first. A generated scenario holds thousands of message
// objects of which a session reads a few, so a message may be kept as its compact text and is
// expanded into an object the first time anything reads it. Building, copying and keeping a
// world then costs a fraction of the memory (and of the start-up time), and what is read is
// the same object the text came from. Copies share their messages until one of them is used
// through a non-const member (which may change it): that copy then takes its own. Otherwise it
// behaves as the std::map it wraps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "json_util.h"

namespace zsim {

class MessageHistory {
public:
    using Map = std::map<int64_t, Json>;
    using key_type = int64_t;
    using mapped_type = Json;
    using value_type = Map::value_type;
    using size_type = std::size_t;

    class const_iterator;
    class iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = Map::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = value_type&;
        using pointer = value_type*;

        iterator() = default;
        explicit iterator(Map::iterator it) : it_(it) {}
        reference operator*() const {
            expand(it_->second);
            return *it_;
        }
        pointer operator->() const { return &**this; }
        iterator& operator++() {
            ++it_;
            return *this;
        }
        iterator operator++(int) { return iterator(it_++); }
        iterator& operator--() {
            --it_;
            return *this;
        }
        iterator operator--(int) { return iterator(it_--); }
        friend bool operator==(const iterator& a, const iterator& b) { return a.it_ == b.it_; }
        friend bool operator!=(const iterator& a, const iterator& b) { return a.it_ != b.it_; }

    private:
        friend class MessageHistory;
        friend class const_iterator;
        Map::iterator it_;
    };

    class const_iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = Map::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = const value_type&;
        using pointer = const value_type*;

        const_iterator() = default;
        explicit const_iterator(Map::iterator it) : it_(it) {}
        const_iterator(const iterator& other) : it_(other.it_) {}  // NOLINT: as std::map's
        reference operator*() const {
            expand(it_->second);
            return *it_;
        }
        pointer operator->() const { return &**this; }
        const_iterator& operator++() {
            ++it_;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(it_++); }
        const_iterator& operator--() {
            --it_;
            return *this;
        }
        const_iterator operator--(int) { return const_iterator(it_--); }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.it_ == b.it_; }
        friend bool operator!=(const const_iterator& a, const const_iterator& b) { return a.it_ != b.it_; }

    private:
        Map::iterator it_;
    };

    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    MessageHistory() : map_(std::make_shared<Map>()) {}

    iterator begin() { return iterator(own().begin()); }
    iterator end() { return iterator(own().end()); }
    const_iterator begin() const { return const_iterator(map_->begin()); }
    const_iterator end() const { return const_iterator(map_->end()); }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    bool empty() const { return map_->empty(); }
    size_type size() const { return map_->size(); }
    size_type count(int64_t id) const { return map_->count(id); }
    iterator find(int64_t id) { return iterator(own().find(id)); }
    const_iterator find(int64_t id) const { return const_iterator(map_->find(id)); }
    iterator lower_bound(int64_t id) { return iterator(own().lower_bound(id)); }
    const_iterator lower_bound(int64_t id) const { return const_iterator(map_->lower_bound(id)); }
    iterator upper_bound(int64_t id) { return iterator(own().upper_bound(id)); }
    const_iterator upper_bound(int64_t id) const { return const_iterator(map_->upper_bound(id)); }
    Json& operator[](int64_t id) { return expand(own()[id]); }
    Json& at(int64_t id) { return expand(own().at(id)); }
    const Json& at(int64_t id) const { return expand(map_->at(id)); }
    size_type erase(int64_t id) { return own().erase(id); }
    iterator erase(iterator it) { return iterator(own().erase(it.it_)); }
    void clear() { map_ = std::make_shared<Map>(); }

    // Every id, oldest first, without expanding a message.
    std::vector<int64_t> ids() const;
    // Keeps every message as its compact text until it is read again.
    void pack();
    // Stores a message as its compact text at once, so a generated history never holds
    // more than one expanded message it has not been asked for.
    void put_packed(int64_t id, Json message);

private:
    // A message is always an object: a string in its place is the message's compact text.
    static Json& expand(Json& slot);
    static void pack_slot(Json& slot);

    // This history's own map, copied from the one it shares first.
    Map& own();

    // Reads expand messages in place, also in a shared map: that changes how a message is
    // held, never what it is. Only the library's worker thread touches a world.
    std::shared_ptr<Map> map_;
};

}  // namespace zsim
