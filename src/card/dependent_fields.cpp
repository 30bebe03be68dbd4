#include "card/dependent_fields.h"

#include "card/blank_receipt.h"
#include "data/app_database.h"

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

void ApplyDuplicateRule(CardFields& card)
{
    const auto box = FindCaption(QStringLiteral("Дубликат"), card.Page(2));
    const auto row = FindCaption(QStringLiteral("Дубликат взамен подлинника №"), card.Page(2));
    if (box && row)
        card.SetEnabled(2, *row, card.Checked(2, *box) == 1);
}

void ApplyMedicalRule(CardFields& card)
{
    const auto row = FindCaption(QStringLiteral("Медицинская специальность"), card.Page(0));
    if (!row)
        return;
    const bool chosen = card.ListIndex(0, *row) >= 0;
    for (int k = *row + 1; k <= *row + 3; ++k)
        card.SetEnabled(0, k, chosen);
}

void ApplyRetrainingRule(CardFields& card)
{
    const auto box = FindCaption(QStringLiteral("Период переподготовки:"), card.Page(0));
    if (!box)
        return;
    const bool on = card.Checked(0, *box) == 1;
    for (int k = *box + 1; k <= *box + 2; ++k)
        card.SetEnabled(0, k, on);
}

bool DisciplineIsHeading(const CardFields& card, int page, int disciplineRow)
{
    const std::optional<qint64> id = card.ListData(page, disciplineRow);
    if (!id)
        return true;
    const auto v = TryGetSqlValue(QStringLiteral("select * from sppred where idd=?"), QStringLiteral("isnotpred"),
                                  {dao::FieldValue(std::int64_t(*id))});
    if (!v || (v->isText() && v->toString().isEmpty()))
        return true;  // no such discipline, or the query failed
    return v->toBool();
}

void ApplyRowTypeRule(CardFields& card, int page, int disciplineRow)
{
    const int type = disciplineRow + 1;
    if (type >= int(card.Page(page).size()))
        return;
    if (DisciplineIsHeading(card, page, disciplineRow)) {
        card.SetEnabled(page, type, false);
        card.SetLocked(page, type, true);
        card.SetListIndex(page, type, -1);
    } else {
        card.SetListIndex(page, type, 0);
        card.SetEnabled(page, type, true);
        card.SetLocked(page, type, false);
    }
}

void InstallDependentFieldRules(CardHooks& hooks)
{
    hooks.specialityChosen = SpecialityChosen;
    hooks.blankKindLeft = BlankKindLeft;
}

}  // namespace card
