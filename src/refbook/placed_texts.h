#pragma once
// The texts of one column of a lazily read list by place among its keys (the source's order).
// A column read in another order than the keys keeps the place of each of its texts rather than
// copying them into place.
#include "refbook/sort_keys.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

namespace refbook {

struct PlacedTexts {
    std::shared_ptr<const TextColumn> texts;
    std::vector<int> at;  // place -> index into texts (-1: none); empty: the same
    // Texts of places read again since, and of places added.
    std::unordered_map<size_t, QString> changed;
    size_t places = 0;  // with the places added

    size_t Size() const { return std::max(places, at.empty() ? (texts ? texts->Size() : 0) : at.size()); }
    QStringView At(size_t place) const
    {
        if (!changed.empty())
            if (const auto it = changed.find(place); it != changed.end())
                return it->second;
        if (at.empty())
            return texts && place < texts->Size() ? texts->At(place) : QStringView();
        const int i = place < at.size() ? at[place] : -1;
        return i < 0 ? QStringView() : texts->At(size_t(i));
    }
};

}  // namespace refbook
