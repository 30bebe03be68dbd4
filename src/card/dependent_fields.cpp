#include "card/dependent_fields.h"

#include "card/blank_receipt.h"

#include <array>

namespace card {

namespace {

constexpr std::array<int, 8> kSeriesWidths{6, 6, 3, 6, 6, 4, 2, 4};
constexpr std::array<int, 8> kNumberWidths{7, 7, 7, 7, 7, 7, 7, 7};

}  // namespace

int BlankSeriesWidth(qint64 blankKind)
{
    return blankKind >= 0 && blankKind < qint64(kSeriesWidths.size()) ? kSeriesWidths[blankKind] : 0;
}

int BlankNumberWidth(qint64 blankKind)
{
    return blankKind >= 0 && blankKind < qint64(kNumberWidths.size()) ? kNumberWidths[blankKind] : 0;
}

void SpecialityChosen(CardFields& card, int row)
{
    if (card.Kind() != 4 || card.Loading())
        return;
    const auto speciality = FindCaption(QStringLiteral("! Специальность"), card.Page(0));
    if (!speciality || *speciality != row || card.ListIndex(0, row) < 0)
        return;
    if (const auto& fill = Hooks().fillButton)
        fill(card);
}

void BlankKindLeft(CardFields& card, int row)
{
    if (card.Kind() != 21 || card.RecordId() > 0 || card.Loading())
        return;
    const ReceiptRows rows = FindReceiptRows(card);
    if (rows.kind < 0 || row != rows.kind || card.ListIndex(0, row) < 0)
        return;
    const auto kind = card.ListData(0, row);
    if (!kind)
        return;
    const int series = BlankSeriesWidth(*kind);
    const int number = BlankNumberWidth(*kind);
    if (series <= 0 || number <= 0)
        return;  // the boxes keep the widths they have
    for (const int r : {rows.titleSeries, rows.supplementSeries})
        if (r >= 0)
            card.SetMaxLength(0, r, series);
    for (const int r : {rows.titleFirst, rows.titleLast, rows.supplementFirst, rows.supplementLast})
        if (r >= 0)
            card.SetMaxLength(0, r, number);
}

void InstallDependentFieldRules(CardHooks& hooks)
{
    hooks.specialityChosen = SpecialityChosen;
    hooks.blankKindLeft = BlankKindLeft;
}

}  // namespace card
