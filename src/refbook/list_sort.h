#pragma once
// A sort of a lazily read list: asked for by a header click (or by a load in another order than
// the source's), its column's texts read on the list's thread a slice at a time, then its keys and
// the new order of the shown rows made on the threads of QtConcurrent's pool. The list keeps its
// rows in their order until it takes the result back on its own thread.
#include "refbook/placed_texts.h"
#include "refbook/sort_keys.h"

#include <QString>

#include <atomic>
#include <memory>
#include <vector>

namespace refbook {

struct SortJob {
    // What is asked.
    int column = 0;  // header position
    bool descending = false;
    int kind = 0;
    int totalColumn = 0;
    bool keepPlaces = false;  // the order of a load: the rows at each place stay where they are

    // What it is made from, set when it starts.
    std::shared_ptr<const PlacedTexts> texts;     // by place among the keys
    std::shared_ptr<const PlacedTexts> totals;
    std::shared_ptr<const ColumnSortKeys> keys;   // made before, when the column was sorted last
    std::vector<int> rows;                        // the shown rows' places
    std::vector<int> rank;                        // place -> place in the source's order (empty: the place)
    size_t places = 0;
    bool started = false;
};

// What a sort job made.
struct SortOutcome {
    std::vector<int> order;                      // the shown rows' places in the new order
    std::shared_ptr<const ColumnSortKeys> keys;  // the column's keys, for the next sort by it
    bool done = false;                           // false: cancelled, or failed (`error` then says why)
    QString error;
};

// Makes a sort job's keys and order; runs on a thread of the pool. Stops early, giving nothing,
// once `cancelled` is set.
SortOutcome RunSortJob(std::shared_ptr<const SortJob> job, std::shared_ptr<const std::atomic<bool>> cancelled);

}  // namespace refbook
