#pragma once
// The card's field tables: one constant table per kind and page, chosen by SpravKind and page code.
#include "card/card_fields.h"

namespace card {

// What a table may depend on when the card loads: the office suite (template set, kind 11) and
// whether a blank receipt (kind 21) is a stored one.
struct TableChoice {
    bool openOffice = false;     // template fields bound to oTmp1..oTmp21 instead of Tmp1..Tmp21
    bool storedReceipt = false;  // the receipt's series and number rows are locked
};

// The table of one page of a kind's card; empty for a page the kind does not have (and for kinds
// 13, 14 and 20, which have no card).
PageTable FieldTable(int kind, int pageCode, TableChoice choice = {});

// Rows per column of the page builder: 24 for the group and organisation cards, 21 otherwise.
int RowsPerColumn(int kind);

// Kinds the card can be opened with (every kind with a table on page 0).
bool HasCard(int kind);

inline constexpr int kFindCardKind = 18;
inline constexpr int kStudentKind = 3;
inline constexpr int kGroupKind = 4;
inline constexpr int kCurriculumKind = 5;
inline constexpr int kGradeKindKind = 6;
inline constexpr int kTemplateSetKind = 11;
inline constexpr int kOrganisationKind = 15;
inline constexpr int kSpecialityCodeKind = 17;
inline constexpr int kReceiptKind = 21;
inline constexpr int kBlankKind = 22;

}  // namespace card
