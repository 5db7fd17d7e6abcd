#pragma once
// A least-recently-used map keyed by a 64-bit id. The controller keeps five of them: file
// paths by file id and row-index hints by chat or message id.
//
// `capacity` below 1 means unbounded; the owner writes it and then calls trim(). Reading a
// value makes the key the most recent one (the recency list is mutable state even through
// the const reader); contains() does not.
#include <list>
#include <unordered_map>
#include <utility>

template <typename K, typename V>
class LruCache {
public:
    struct Entry {
        V value;
        typename std::list<K>::iterator position;
    };

    int capacity = 0;

    void insert(const K &key, const V &value) {
        auto it = entries.find(key);
        if (it != entries.end()) {
            it->second.value = value;
            promote(it->second);
            return;
        }
        recency.push_front(key);
        entries.emplace(key, Entry{value, recency.begin()});
        if (capacity >= 1) evictToCapacity();
    }

    V value(const K &key) const {
        auto it = entries.find(key);
        if (it == entries.end()) return V();
        promote(it->second);
        return it->second.value;
    }

    bool contains(const K &key) const { return entries.find(key) != entries.end(); }

    void remove(const K &key) {
        auto it = entries.find(key);
        if (it == entries.end()) return;
        recency.erase(it->second.position);
        entries.erase(it);
    }

    void trim() {
        if (capacity < 1) return;
        evictToCapacity();
    }

    void clear() {
        entries.clear();
        recency.clear();
    }

    int size() const { return static_cast<int>(entries.size()); }

    // Rebuilds the map in new allocations, oldest entry first, with each value passed through
    // `copy`. Entries that outlived a burst of short-lived allocations sit scattered between
    // the freed ones and keep each of those pages resident; rebuilt after the burst is freed,
    // they pack into a few pages and the allocator can return the rest.
    template <typename Copy>
    void repack(Copy copy) {
        std::unordered_map<K, Entry> packedEntries;
        packedEntries.reserve(entries.size());
        std::list<K> packedRecency;
        for (auto key = recency.rbegin(); key != recency.rend(); ++key) {
            packedRecency.push_front(*key);
            packedEntries.emplace(*key, Entry{copy(entries.at(*key).value), packedRecency.begin()});
        }
        entries.swap(packedEntries);
        recency.swap(packedRecency);
    }

    // Keys, most recently used first (for tests and diagnostics).
    std::list<K> keysByRecency() const { return recency; }

private:
    void promote(Entry &entry) const {
        if (entry.position == recency.begin()) return;
        recency.splice(recency.begin(), recency, entry.position);
        entry.position = recency.begin();
    }

    void evictToCapacity() {
        while (static_cast<int>(entries.size()) > capacity && !recency.empty()) {
            entries.erase(recency.back());
            recency.pop_back();
        }
    }

    mutable std::unordered_map<K, Entry> entries;
    mutable std::list<K> recency;
};
