/*
 * Chooses the filler for a window kind and lets it write into a fresh descriptor, so nothing
 * carries over from an earlier call. The view functions copy one property per column in order, so
 * index i means the same column in all four results, the hidden key column included.
 */
#include "refbook/descriptors.h"

namespace refbook {

TableDescriptor FillTableDescriptor(int windowKind, int windowFamily, bool useOpenOffice)
{
    TableDescriptor d;
    switch (windowKind) {
    case 0:
        detail::FillExamDescriptor(d, windowFamily);
        break;
    case 1:
    case 2:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 16:
    case 17:
    case 19:
        detail::FillSmallDescriptor(d, windowKind, useOpenOffice);
        break;
    case 3:
        detail::FillStudentsDescriptor(d);
        break;
    case 4:
        detail::FillGroupsDescriptor(d);
        break;
    case 5:
        detail::FillCurriculumDescriptor(d);
        break;
    case 21:
        detail::FillBlankRegisterDescriptor(d);
        break;
    // A kind without a filler keeps the defaults: hasColumns() is false, lastColumn() is -1 and
    // sortColumn is 2.
    default:
        break;
    }
    return d;
}

QStringList ColumnCaptions(const std::vector<ColumnDef>& cols)
{
    QStringList out;
    for (const auto& c : cols)
        out << c.caption;
    return out;
}

QStringList ColumnFields(const std::vector<ColumnDef>& cols)
{
    QStringList out;
    for (const auto& c : cols)
        out << c.field;
    return out;
}

std::vector<int> ColumnAlignments(const std::vector<ColumnDef>& cols)
{
    std::vector<int> out;
    for (const auto& c : cols)
        out.push_back(c.alignment);
    return out;
}

std::vector<int> ColumnSortKinds(const std::vector<ColumnDef>& cols)
{
    std::vector<int> out;
    for (const auto& c : cols)
        out.push_back(c.sortKind);
    return out;
}

}  // namespace refbook
