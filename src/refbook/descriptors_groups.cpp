// Descriptors of the groups window and of the curriculum window.
#include "refbook/descriptors_build.h"

namespace refbook::detail {

// The joined names get aliases of their own because SPGRUP.* already brings in the group's NAIM
// and NAIMKZ, which the first two columns show.
void FillGroupsDescriptor(TableDescriptor& d)
{
    // Each iif adds the second name in brackets only when there is one: "A" and "B" give "A(B)",
    // while "A" alone stays "A" and not "A()". The & operator treats Null as an empty text, so a
    // group without a matching row shows an empty cell.
    d.listSource = QStringLiteral(
        "SELECT SPMED.NAIM & iif(SPMED.NAIMKZ is null,\"\",\"(\" & SPMED.NAIMKZ & \")\")  as IDMNaim,SPGRUP.*, "
        "SPFORM.NAIM & iif(SPFORM.NAIMKZ is null,\"\",\"(\" & SPFORM.NAIMKZ & \")\") AS IDFN, "
        "SPUR.NAIM & iif(SPUR.NAIMKZ is null,\"\",\"(\" & SPUR.NAIMKZ & \")\") AS IDXN, "
        "SPOTD.NAIM & iif(SPOTD.NAIMKZ is null,\"\",\"(\" & SPOTD.NAIMKZ & \")\") AS SPECOTD ");
    // LEFT JOIN keeps groups whose form, level, speciality or medical speciality is not set; an
    // inner join would drop them from the list. The nested brackets are the form Access SQL
    // requires for several joins.
    d.listSource += QStringLiteral(
        "FROM (((SPGRUP LEFT JOIN SPFORM ON SPGRUP.IDF = SPFORM.IDF) LEFT JOIN SPUR ON SPGRUP.IDX = SPUR.IDX) "
        "LEFT JOIN SPOTD ON SPGRUP.IDO = SPOTD.IDO) left join SPMED on SPMED.IDM=SPGRUP.IDM;");

    // The order date, the certificate dates and the retraining period are dates and sort as dates.
    d.columns = Columns({
        {"Учебная группа (рус.)", "NAIM", 8, 200, L, Txt, 9},
        {"Учебная группа (каз.)", "NAIMKZ", 8, 200, L, Txt, 9},
        {"Специальность", "SPECOTD", 8, 200, L, Txt, 25.14},
        {"Специальность (уточненная) (рус.)", "SPEC", 8, 200, L, Txt, 35.14},
        {"Специальность (уточненная) (каз.)", "SPECKZ", 8, 200, L, Txt, 35.14},
        {"Квалификация (рус.)", "KVAL", 8, 100, L, Txt, 25.14},
        {"Квалификация (каз.)", "KVALKZ", 8, 100, L, Txt, 25.14},
        {"Нормативный срок обучения (рус.)", "NormTime", 8, 100, L, Txt, 16.71},
        {"Нормативный срок обучения (каз.)", "NormTimeKZ", 8, 100, L, Txt, 16.71},
        {"Нормативный срок обучения для медецинского сертификата (рус.)", "NormTimeMED", 8, 100, L, Txt, 16.71},
        {"Нормативный срок обучения для медецинского сертификата (каз.)", "NormTimeMEDKZ", 8, 100, L, Txt, 16.71},
        {"Уровень подготовки", "IDXN", 8, 100, L, Txt, 16.71},
        {"Дата решения ГЭК", "DatGAK", 8, 100, C, Dat, 12.14},
        {"Дата выдачи документов", "Dat", 8, 100, C, Dat, 12.14},
        {"Руководитель группы (рус.)", "FIORUKGR", 8, 100, L, Txt, 15.57},
        {"Руководитель группы (каз.)", "FIORUKGRKZ", 8, 100, L, Txt, 15.57},
        {"Председатель ГЭК (рус.)", "FIOGAK", 8, 100, L, Txt, 15.57},
        {"Председатель ГЭК (каз.)", "FIOGAKKZ", 8, 100, L, Txt, 15.57},
        {"Секретарь (рус.)", "FIOSEK", 8, 100, L, Txt, 15.57},
        {"Секретарь (каз.)", "FIOSEKKZ", 8, 100, L, Txt, 18.43},
        {"Форма обучения", "IDFN", 8, 100, L, Txt, 18.43},
        {"Протокол ГЭК", "PRGAK", 8, 100, L, Txt, 18.14},
        {"Приказ об отчислении выпускников №", "PRIKAZNOM", 8, 100, L, Txt, 18.14},
        {"Дата приказа об отчислении выпускников", "PRIKAZDAT", 8, 100, L, Dat, 18.14},
        {"Дополнительные сведения (рус.)", "DOPOL", 8, 100, L, Txt, 18.14},
        {"Дополнительные сведения (каз.)", "DOPOLKZ", 8, 100, L, Txt, 18.14},
        {"Примечание (рус.)", "MEMO", 8, 100, C, Txt, 18.14},
        {"Примечание (каз.)", "MEMOKZ", 8, 100, L, Txt, 18.43},
        {"Медицинская специальность", "IDMNaim", 8, 100, L, Txt, 18.43},
        {"Дата выдачи сертификата", "DatMed", 8, 100, L, Dat, 12.14},
        {"Дата протокола ЭК или ГЭК", "DatGAKMed", 8, 100, C, Dat, 12.14},
        {"Номер протокола ЭК или ГЭК", "PRGAKMed", 8, 100, C, Txt, 15.57},
        {"Пройдена переподготовка с", "date_S", 8, 100, L, Dat, 15.57},
        {"Пройдена переподготовка по", "date_Po", 8, 100, L, Dat, 15.57},
    });
    // Must follow the column list, from which it takes the widths: 6.14 for the row number, then
    // 9, 9, 25.14 and on. sortColumn keeps its default 2, the first visible column, as position 1
    // is the hidden key.
    d.exportColumnWidths = ExportWidths(6.14, d.columns);
    // Table and field are paired by position: a group is referred to by IDG in both tables.
    SetReferences(d, {{"SPSTUD", "IDG"}, {"SPNAGR", "IDG"}});
}

// The divisors share out nearly the whole list: 1/3 + 1/8 + 2/7 + 2/9 is about 0.97 of its width,
// so the six columns fit side by side unless the least widths take over.
void FillCurriculumDescriptor(TableDescriptor& d)
{
    // The list source is built by the loader from the two filters.
    d.columns = Columns({
        {"Дисциплина", "NAIMD", 3, 300, L, Txt, 36.57},
        {"Тип", "OcPONagrR", 8, 100, L, Txt, 11.57},
        {"Дополнительный текст (рус.)", "NAIMN", 7, 200, L, Txt, 24.29},
        {"Дополнительный текст (каз.)", "NAIMKZ", 7, 200, L, Txt, 24.29},
        {"Количество часов (рус.)", "CH", 9, 100, C, Num, 11.57},
        {"Количество часов (каз.)", "CHKZ", 9, 100, C, Num, 11.57},
    });
    d.exportColumnWidths = ExportWidths(6, d.columns);
    // An empty list still stores one "" entry in both reference lists, the sign that nothing
    // refers to these rows.
    SetReferences(d, {});
    // Below 2, so the rows stay in the order in which the loader's query returns them.
    d.sortColumn = 1;
    d.copyToTooltip = QStringLiteral("Скопировать в группы");
}

// The upper columns have no export width, because the sheet is made from the lower list. The
// default sortColumn 2 falls on dateDoc, which is sorted as a date, in ascending order.
void FillBlankRegisterDescriptor(TableDescriptor& d)
{
    // The list source is built by the loader from the part filter and the period.
    d.columns = Columns({
        {"Дата", "dateDoc", 7, 250, L, Dat},
        {"Типография", "tiprg", 7, 250, L, Txt},
        {"Номер накладной", "nom_doc", 7, 250, L, Txt},
        {"Номер акта", "nom_act", 7, 250, L, Txt},
        {"Вид бланка", "vidblank", 6, 250, L, Txt},
    });
    d.detailColumns = Columns({
        {"Серия и номер бланка", "nomser", 3, 300, L, Txt, 28.86},
        {"Статус", "st", 6, 250, L, Txt, 37},
        {"Причина", "comment", 6, 250, L, Txt, 37},
    });
    // Built from the lower list, so it has to come after it: 7, 28.86, 37, 37.
    d.exportColumnWidths = ExportWidths(7, d.detailColumns);
    SetReferences(d, {});
}

}  // namespace refbook::detail
