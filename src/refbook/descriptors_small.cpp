// Descriptors of the small reference books: specialities, disciplines, grade kinds, educational
// organisations, forms of study, training levels, prior-document kinds, print shops, users,
// medical specialities, speciality codes and entrance-test results.
#include "refbook/descriptors_build.h"

namespace refbook::detail {

namespace {

// Builds the columns from a table of captions and numbers. The number is part of the field name,
// so changing it makes the column show another field, while moving a line only moves the column.
std::vector<ColumnDef> PrintShopColumns(bool useOpenOffice)
{
    // Template columns in the order of the print-shop card, not in numeric order.
    static const std::pair<const char*, int> templates[] = {
        {"Шаблон титула диплома о тех. и проф.", 1},
        {"Шаблон титула с отличием диплома о тех. и проф.", 2},
        {"Шаблон приложения диплома о тех. и проф.", 3},
        {"Шаблон академической справки", 4},
        {"Шаблон приложения академической справки", 11},
        {"Шаблон медицинского сертификата", 5},
        {"Шаблон титула свидетельства", 6},
        {"Шаблон приложения к свидетельству", 10},
        {"Шаблон титула диплома ПК", 7},
        {"Шаблон приложения к диплому ПК", 8},
        {"Шаблон удостоверения", 9},
        {"Шаблон титула аттестата", 12},
        {"Шаблон приложения аттестата", 13},
        {"Свидетельство об обучении", 20},
        {"Приложение к свидетельству об обучении", 21},
        {"Шаблон титула диплома НПО", 14},
        {"Шаблон титула с отличием диплома НПО", 15},
        {"Шаблон приложения диплома НПО", 16},
        {"Шаблон титула диплома CПО", 17},
        {"Шаблон титула с отличием диплома CПО", 18},
        {"Шаблон приложения диплома CПО", 19},
    };
    // Columns() also puts the hidden key in front, so the template columns begin at element 2.
    std::vector<ColumnDef> cols = Columns({{"Наименование", "Naim", 4, 500, L, Txt, 26.57}});
    // The two sets of fields differ only in this prefix: number 11 reads oTmp11 with useOpenOffice
    // and Tmp11 without it. Captions and order stay the same.
    const QString prefix = useOpenOffice ? QStringLiteral("oTmp") : QStringLiteral("Tmp");
    for (const auto& [caption, n] : templates)
        cols.push_back({QString::fromUtf8(caption), prefix + QString::number(n), 7, 200, L, Txt, 26.57});
    return cols;
}

}  // namespace

// Each case sets the columns, the list source and the references; the export widths are derived
// once after the switch. A bare table name serves as the source where the table's own fields are
// enough, and a SELECT where a column is computed or an order is wanted.
void FillSmallDescriptor(TableDescriptor& d, int kind, bool useOpenOffice)
{
    // Width of the row number column in the sheet, unless a case sets its own.
    double firstExport = 8.43;
    switch (kind) {
    case 1:
        d.columns = Columns({
            {"Краткое наименование (рус.)", "NAIM", 5, 100, L, Txt, 24.71},
            {"Краткое наименование (каз.)", "NAIMKZ", 5, 100, L, Txt, 24.71},
            {"Полное наименование (рус.)", "MEMO", 4, 200, L, Txt, 30.57},
            {"Полное наименование (каз.)", "MEMOKZ", 4, 200, L, Txt, 30.57},
            {"Квалификация (рус.)", "KVAL", 4, 200, L, Txt, 24.29},
            {"Квалификация (каз.)", "KVALKZ", 4, 200, L, Txt, 24.29},
            {"Нормативный срок обучения (рус.)", "NormTime", 4, 100, L, Txt, 19},
            {"Нормативный срок обучения (каз.)", "NormTimeKZ", 4, 100, L, Txt, 19},
        });
        d.listSource = QStringLiteral("SPOTD");
        SetReferences(d, {{"SPGRUP", "IDO"}});
        firstExport = 6;
        break;
    case 2:
        // Divisors below 2 make the list wider than its window: at 6000 twips the names get 4000
        // each and the type 3000.
        d.columns = Columns({
            {"Наименование (рус.)", "NAIM", 1.5, 100, L, Txt, 78.29},
            {"Наименование (каз.)", "NAIMKZ", 1.5, 100, L, Txt, 78.29},
            {"Тип", "type", 2, 100, L, Txt, 20},
        });
        // The type column is not stored: it is worded here from the isnotpred flag, under the
        // alias the column reads.
        d.listSource = QStringLiteral(
            "select *,iif(isnotpred, \"Заголовок раздела (Бөлім тақырып)\", \"Дисциплина (Пән)\") as type from SPPRED");
        // A discipline can be in use in either table, so both are listed.
        SetReferences(d, {{"SPNAGR", "IDD"}, {"EXAM", "IDD"}});
        break;
    case 6:
        d.columns = Columns({
            {"Балл (рус.)", "OCEN", 5, 100, C, Num, 12.29},
            {"Балл (каз.)", "OCENKZ", 5, 100, C, Num, 12.29},
            {"Представление (рус.)", "NAIM", 4, 300, L, Txt, 58.29},
            {"Представление (каз.)", "NAIMKZ", 4, 300, L, Txt, 58.29},
        });
        d.listSource = QStringLiteral("SPBALL");
        SetReferences(d, {{"EXAM", "IDB"}});
        break;
    case 7:
        d.columns = Columns({
            {"Краткое наименование (рус.)", "Naim", 5, 500, L, Txt, 30.29},
            {"Краткое наименование (каз.)", "NaimKZ", 5, 500, L, Txt, 30.29},
            {"Полное наименование (рус.)", "Memo", 4, 500, L, Txt, 48.71},
            {"Полное наименование (каз.)", "MemoKZ", 4, 500, L, Txt, 48.71},
        });
        d.listSource = QStringLiteral("SPUCH");
        // SPSTUD appears four times because four of its fields can hold the key of an
        // organisation. Each pair covers one field, so leaving one out would hide the rows that
        // refer through it.
        SetReferences(d, {{"SPSTUD", "PosOU"}, {"SPSTUD", "ZavOU"}, {"SPSTUD", "PosOUDok"}, {"SPSTUD", "ZavOUDok"},
                           {"EXAM", "IDZ"}, {"SPNAGR", "IDZ"}});
        firstExport = 6.57;
        break;
    case 8:
        d.columns = Columns({
            {"Наименование (рус.)", "Naim", 4, 500, L, Txt, 40.29},
            {"Наименование (каз.)", "NaimKZ", 4, 500, L, Txt, 40.29},
            {"По форме обучения (рус.)", "NAIM2", 5, 500, L, Txt, 38},
            {"По форме обучения (каз.)", "NAIM2KZ", 5, 500, L, Txt, 38},
        });
        d.listSource = QStringLiteral("SPFORM");
        SetReferences(d, {{"SPGRUP", "IDF"}});
        break;
    case 9:
        d.columns = Columns({
            {"Наименование (рус.)", "Naim", 2, 500, L, Txt, 40.29},
            {"Наименование (каз.)", "NaimKZ", 3, 500, L, Txt, 40.29},
        });
        d.listSource = QStringLiteral("SPUR");
        SetReferences(d, {{"SPGRUP", "IDX"}});
        break;
    case 10:
        d.columns = Columns({
            {"Наименование (рус.)", "Naim", 2, 500, L, Txt, 40.29},
            {"Наименование (каз.)", "NaimKZ", 3, 500, L, Txt, 40.29},
        });
        d.listSource = QStringLiteral("SPVDOC");
        SetReferences(d, {{"SPSTUD", "IDV"}});
        break;
    case 11:
        // The only case in which useOpenOffice matters.
        d.columns = PrintShopColumns(useOpenOffice);
        d.listSource = QStringLiteral("SPTPGR");
        SetReferences(d, {{"INF", "IDT"}, {"BLANK_DOC", "idt"}});
        firstExport = 6.43;
        break;
    case 12:
        d.columns = Columns({
            {"Пользователь", "NAIM", 2, 250, L, Txt, 37},
            {"Роль", "ROL", 3, 250, L, Txt, 37},
        });
        // Role 0 and role 1 have names of their own; any other value, Null included, falls through
        // to "Пользователь". The alias ROL leaves the numeric ROLE available beside it.
        d.listSource = QStringLiteral(
            "SELECT USERS.*, IIF(USERS.ROLE=0,\"Администратор\",IIF(USERS.ROLE=1,\"Оператор\",\"Пользователь\")) AS ROL FROM USERS ORDER BY USERS.NAIM;");
        // No table refers to a user, which is stored as a single "" entry.
        SetReferences(d, {});
        break;
    case 16:
        d.columns = Columns({
            {"Наименование (рус.)", "NAIM", 3, 250, L, Txt, 44},
            {"Наименование (каз.)", "NAIMKZ", 3, 250, L, Txt, 44},
        });
        d.listSource = QStringLiteral("SPMED");
        SetReferences(d, {{"SPGRUP", "IDM"}});
        break;
    case 17:
        d.columns = Columns({
            {"Код", "code", 2, 250, L, Txt, 37},
            {"Наименование", "naim", 3, 250, L, Txt, 37},
        });
        // Splits CodNP at its first space: "12 AB" has it at position 3, so code is the first 2
        // characters, "12", and naim is the rest from position 3 on. Trimming comes first, since a
        // leading space would otherwise be taken for the separator. The split relies on a space
        // after the code.
        d.listSource = QStringLiteral(
            "SELECT SPSHABLON.*, mid(trim(SPSHABLON.CodNP),1,instr(1,Trim(SPSHABLON.CodNP),\" \")-1) as code, "
            "mid(trim(SPSHABLON.CodNP),instr(1,Trim(SPSHABLON.CodNP),\" \"))  as naim FROM SPSHABLON ;");
        SetReferences(d, {{"SPOTD", "IDSH"}});
        break;
    case 19:
        d.columns = Columns({
            {"Результат испытания (рус.)", "NaimRu", 2, 250, L, Txt, 37},
            {"Результат испытания (каз.)", "NaimKZ", 2, 250, L, Txt, 37},
        });
        d.listSource = QStringLiteral("SELECT REZVISP.* FROM REZVISP order by NaimRu;");
        SetReferences(d, {{"SPSTUD", "IDRVI"}});
        break;
    default:
        // Leaves the descriptor as it came, without even the row number width.
        return;
    }
    // Runs after the switch because it needs both the columns and firstExport: kind 2 gives 8.43,
    // 78.29, 78.29, 20.
    d.exportColumnWidths = ExportWidths(firstExport, d.columns);
}

}  // namespace refbook::detail
