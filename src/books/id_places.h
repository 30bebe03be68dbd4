#pragma once
// Places by student id for the book's long lists: a table over the ids' range when they lie close
// together (a group, a whole book), else a hash.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace books {

class IdPlaces {
public:
    IdPlaces() = default;
    // For `count` ids from lo to hi.
    IdPlaces(int lo, int hi, size_t count) : lo_(lo), hi_(hi)
    {
        const double span = count ? double(hi) - double(lo) + 1 : 0;
        dense_ = span <= 3.0 * double(count) + 64;
        if (dense_) at_.assign(size_t(span), -1);
        else hashed_.reserve(count);
    }
    // Whether the ids lie close together.
    bool Dense() const { return dense_; }
    int Lo() const { return lo_; }
    int Hi() const { return hi_; }
    // Gives the id (one from lo to hi) that place unless it has one: false then.
    bool Add(int id, int place)
    {
        if (dense_) {
            int& at = at_[size_t(std::int64_t(id) - lo_)];
            if (at >= 0) return false;
            at = place;
            return true;
        }
        return hashed_.emplace(id, place).second;
    }
    // The id's place, -1 for none.
    int Find(int id) const
    {
        if (dense_) {
            const std::int64_t i = std::int64_t(id) - lo_;
            return i >= 0 && i < std::int64_t(at_.size()) ? at_[size_t(i)] : -1;
        }
        const auto it = hashed_.find(id);
        return it == hashed_.end() ? -1 : it->second;
    }

private:
    int lo_ = 0, hi_ = 0;
    bool dense_ = true;
    std::vector<int> at_;  // by id - lo_
    std::unordered_map<int, int> hashed_;
};

}  // namespace books
