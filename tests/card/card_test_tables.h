/*
 * Gives the tests constant arrays of field definitions, one array per card layout. An entry's
 * position in its array is the row number by which a field is addressed, so inserting or
 * reordering entries shifts the rows after it. Headings take a row too, although they name no
 * database field. Captions such as (рус.) repeat within a table, so a caption alone may not tell
 * two rows apart.
 */
#pragma once
// Page-0 field tables of the cards the grade and receipt rules work on, as the card lays them out.
#include "card/card_fields.h"

namespace card::test {

// Rows count from 0: the student is row 0, the type row 2, the hours rows 8 and 9, and the final
// grade row 10.
inline constexpr FieldDef kFinalGradeTable[] = {
    {"! Студент", kList, "ID", 3, 2, 1, 0},
    {"Дисциплина", kList, "IDD", 2, 2, 1, 0},
    {"Тип", kList, "OcPO", 102, 2, 0, 0},
    {"Изучал в другом ВУЗе", kList, "IzCHOr", 23, 2, 0, 0},
    {"Дополнительный текст (добавляется в 1-й графе бланка):", kHeading, "", 0, 3, 0, 0},
    {"(рус.)", kMemo, "NAIM", 0, 2, 0, 0},
    {"(каз.)", kMemo, "NAIMKZ", 0, 2, 0, 0},
    {"Количество часов, час.:", kHeading, "", 0, 2, 0, 0},
    {"(рус.)", kUnitList, "CH", 15, 2, 0, 0},
    {"(каз.)", kText, "CHKZ", 15, 2, 0, 0},
    {"Итоговая оценка", kList, "IDB", 6, 2, 0, 0},
};

// The document kind comes first here, so the discipline is row 2 and the type row 3, against 1 and
// 2 in the grade table.
inline constexpr FieldDef kCurriculumTable[] = {
    {"Вид документа", kList, "Viddokum", 151, 2, 1, 0},
    {"! Учебная группа", kList, "IDG", 4, 2, 1, 0},
    {"Дисциплина", kList, "IDD", 2, 2, 0, 0},
    {"Тип", kList, "OcPONagr", 102, 2, 0, 0},
    {"Дополнительный текст (добавляется в 1-й графе бланка):", kHeading, "", 0, 0, 0, 0},
    {"(рус.)", kMemo, "NAIM", 0, 2, 0, 0},
    {"(каз.)", kMemo, "NAIMKZ", 0, 2, 0, 0},
    {"Количество часов, час.:", kHeading, "", 0, 0, 0, 0},
    {"(рус.)", kUnitList, "CH", 15, 2, 0, 0},
    {"(каз.)", kText, "CHKZ", 15, 2, 0, 0},
};

inline constexpr FieldDef kDisciplineTable[] = {
    {"! Наименование дисциплины:", kHeading, "", 0, 2, 0, 0},
    {"! (рус.)", kMemo, "NAIM", 0, 2, 2, 0},
    {"! (каз.)", kMemo, "NAIMkz", 0, 2, 2, 0},
    {"Выберите тип дисциплины:", kHeading, "", 0, 2, 0, 0},
    {"! Тип", kList, "isNotPred", 16, 2, 1, 0},
};

// The two number blocks share captions and have empty field names, so position alone separates
// them: rows 6 to 8 for the title, rows 10 to 12 for the supplement.
inline constexpr FieldDef kNewReceiptTable[] = {
    {"Дата", kDate, "dateDoc", 0, 1, 1, 0},
    {"Номер накладной", kText, "nom_doc", 255, 2, 0, 0},
    {"Номер акта приемки", kText, "nom_act", 255, 2, 0, 0},
    {"Типография", kList, "idt", 11, 2, 1, 0},
    {"Вид бланка", kList, "vidDoc", 244, 2, 1, 0},
    {"Серия и номера титула:", kHeading, "", 0, 2, 0, 0},
    {"Серия", kText, "", 6, 2, 0, 0},
    {"Номер с", kText, "", 7, 2, 0, 0},
    {"Номер по", kText, "", 7, 2, 0, 0},
    {"Серия и номера приложения:", kHeading, "", 0, 2, 0, 0},
    {"Серия", kText, "", 6, 2, 0, 0},
    {"Номер с", kText, "", 7, 2, 0, 0},
    {"Номер по", kText, "", 7, 2, 0, 0},
};

inline constexpr FieldDef kGroupTableHead[] = {
    {"! Учебная группа:", kHeading, "", 0, 0, 0, 0},
    {"! (рус.)", kText, "NAIM", 100, 2, 2, 0},
    {"! (каз.)", kText, "NAIMKZ", 100, 2, 2, 0},
    {"! Специальность", kList, "IDO", 1, 2, 1, 0},
    {"! Наименование специальности (уточненное):", kHeading, "", 0, 0, 0, 0},
    {"! (рус.)", kMemo, "SPEC", 0, 2, 1, 0},
};

}  // namespace card::test
