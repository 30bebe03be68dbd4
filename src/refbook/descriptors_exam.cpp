// Descriptor of the final-grades window: the students of a group who hold a document of the
// window's family above, the selected student's final grades below.
#include "refbook/descriptors_build.h"

namespace refbook::detail {

// The family is examined twice, first for the upper columns and then for the list source, so a
// change to one family usually touches both places. The lower list and the references are the same
// for all families.
void FillExamDescriptor(TableDescriptor& d, int family)
{
    d.upperListTag = QStringLiteral("3");  // the upper rows are students
    d.showImportSheet = true;

    if (family == 2) {
        // The export width is left out and stays 0, since the lower list is the one exported. On a
        // list 4800 twips wide FAM gets 4800 / 4 = 1200 and OTLS 4800 / 16 = 300.
        d.columns = Columns({
            {"Фамилия", "FAM", 4, 300, L, Txt},
            {"Имя", "IM", 6, 100, L, Txt},
            {"Отчество", "OTCH", 6, 100, L, Txt},
            {"Регистрационный номер", "regnomdoc", 6, 100, L, Txt},
            {"Регистрационный номер удостоверения", "regnomUd", 12, 100, R, Num},
            {"Серия, номер бланка", "DIPL", 6, 100, L, Txt},
            {"С отличием", "OTLS", 16, 100, C, Txt},
        });
    } else if (family == 0) {
        d.columns = Columns({
            {"Фамилия", "FAM", 4, 300, L, Txt},
            {"Имя", "IM", 6, 100, L, Txt},
            {"Отчество", "OTCH", 6, 100, L, Txt},
            {"Тип документа", "typeDocum", 6, 100, L, Txt},
            {"Регистрационный номер", "REGNOM", 12, 100, R, Num},
            {"Серия, номер бланка", "DIPL", 6, 100, L, Txt},
            {"С отличием", "OTLS", 16, 100, C, Txt},
        });
    } else if (family == 4) {
        d.columns = Columns({
            {"Фамилия", "FAM", 4, 300, L, Txt},
            {"Имя", "IM", 6, 100, L, Txt},
            {"Отчество", "OTCH", 6, 100, L, Txt},
            {"Серия, номер справки", "spravser", 6, 100, L, Txt},
        });
    } else {
        d.columns = Columns({
            {"Фамилия", "FAM", 4, 300, L, Txt},
            {"Имя", "IM", 6, 100, L, Txt},
            {"Отчество", "OTCH", 6, 100, L, Txt},
            {"Регистрационный номер", "regnomsvid", 12, 100, R, Num},
            {"Серия, номер бланка", "DIPL", 6, 100, L, Txt},
            {"С отличием", "OTLS", 16, 100, C, Txt},
        });
    }

    d.detailColumns = Columns({
        {"Дисциплина", "NAIMD", 4, 300, L, Txt, 28.86},
        {"Тип дисциплины", "kurs", 6, 100, L, Txt, 18.86},
        {"Изучал в другом ВУЗе", "drVuZ", 8, 100, C, Txt, 18.86},
        {"Дополнительный текст", "NAIMN", 8, 200, L, Txt, 18.86},
        {"Количество часов", "CH", 7, 100, C, Num, 10.29},
        {"Итоговая оценка", "NAIMOC", 6, 100, C, Txt, 18.86},
    });
    // Reads the columns just set, so it must follow them: 7 for the row number, then 28.86, 18.86
    // and so on. The hidden key column is skipped.
    d.exportColumnWidths = ExportWidths(7, d.detailColumns);
    // A value below 2 keeps the source order, which the queries below set by surname, name and
    // patronymic.
    d.sortColumn = 1;
    d.upperMultiSelectOff = true;

    // The alias otls feeds the OTLS column with "Да" or an empty text instead of the raw flag. The
    // trailing space separates it from the FROM that is appended.
    const QString head = QStringLiteral("SELECT SPSTUD.*, IIf([otl],\"Да\",\"\") AS otls ");
    switch (family) {
    case 0:
        d.showDocTypeFilter = true;  // the list source is built by the loader from `Cm1`(1)
        break;
    case 2:
        d.listSource = head + QStringLiteral(
            "FROM SPSTUD WHERE ((SPSTUD.IDG)=@id@) and not SPSTUD.regnomdoc is null  ORDER BY Fam, Im, Otch;");
        break;
    case 3:
        d.listSource = head + QStringLiteral(
            "FROM SPSTUD WHERE ((SPSTUD.IDG)=@id@) and  not SPSTUD.regnomsvid is null ORDER BY Fam, Im, Otch;");
        break;
    case 4:
        // Besides spravser, at least one of the listed fields must pass its test. The outer
        // parentheses are needed because AND binds tighter than OR: without them a student of
        // another group could get in.
        d.listSource = head + QStringLiteral(
            "FROM SPSTUD WHERE ((SPSTUD.IDG)=@id@) and   not SPSTUD.spravser is null  and (not SPSTUD.PosOU is null "
            "or SPSTUD.PosOU<>0 or not SPSTUD.PosYr is null or SPSTUD.PosYr<>0 or not SPSTUD.Dat is null  or not "
            "SPSTUD.ZavOU is null or SPSTUD.ZavOU<>0 or not SPSTUD.ZavYr is null  or SPSTUD.ZavYr<>0 or not "
            "SPSTUD.PROTCH is null ) ORDER BY Fam, Im, Otch;");
        break;
    default:
        break;
    }
    SetReferences(d, {{"EXAM", "ID"}});
}

}  // namespace refbook::detail
