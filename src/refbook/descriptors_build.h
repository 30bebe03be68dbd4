#pragma once
// Helpers for writing the descriptor tables as literals.
#include "refbook/descriptors.h"

#include <initializer_list>

namespace refbook::detail {

inline constexpr int L = AlignLeft;
inline constexpr int R = AlignRight;
inline constexpr int C = AlignCentre;
inline constexpr int Txt = SortText;
inline constexpr int Num = SortNumber;
inline constexpr int Dat = SortDate;

// The hidden key column followed by the given columns.
inline std::vector<ColumnDef> Columns(std::initializer_list<ColumnDef> cols)
{
    std::vector<ColumnDef> out;
    out.reserve(cols.size() + 1);
    out.push_back(ColumnDef{});
    out.insert(out.end(), cols.begin(), cols.end());
    return out;
}

// Export widths: the "№ п.п" column, then the export width of each listed column.
inline std::vector<double> ExportWidths(double rowNumberWidth, const std::vector<ColumnDef>& cols)
{
    std::vector<double> out{rowNumberWidth};
    for (size_t i = 1; i < cols.size(); ++i)
        out.push_back(cols[i].exportWidth);
    return out;
}

inline void SetReferences(TableDescriptor& d, std::initializer_list<std::pair<const char*, const char*>> refs)
{
    d.referringTables.clear();
    d.referringFields.clear();
    for (const auto& [t, f] : refs) {
        d.referringTables << QString::fromUtf8(t);
        d.referringFields << QString::fromUtf8(f);
    }
    if (d.referringTables.isEmpty()) {
        d.referringTables << QString();
        d.referringFields << QString();
    }
}

}  // namespace refbook::detail
