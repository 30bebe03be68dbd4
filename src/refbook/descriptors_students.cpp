// Descriptor of the students window: the students of the group chosen in the filter, with the
// data of the documents issued to them, 61 columns in one list.
#include "refbook/descriptors_build.h"

namespace refbook::detail {

// Fills the caller's descriptor in place: first the select text in three pieces, then the column
// table, and last the export widths and references, the widths being worked out from the finished
// table. Query and table meet only through field names, so each computed alias in the select has
// to stay in step with the column that shows it. The select calls one field typedoct and the
// column asks for typeDocT, so that pair relies on names matching without regard to case. Captions
// are no key: PosOUDok and PosOUS share one, as do ZavOUDok and ZavOUS, and only the field tells
// them apart.
void FillStudentsDescriptor(TableDescriptor& d)
{
    // The nested iif tests typedoc from 0 upward and the last text takes whatever is left: 3 gives
    // "Аттестат", 4 gives "Свидетельство об обучении". Null needs its own isnull test in the first
    // branch, because a comparison with Null is not true and the row would otherwise fall through
    // to that last text. The yes/no flags become "Да" or an empty text under aliases of their own
    // (OTL as OTLS), since SPSTUD.* already brings in the raw fields under their names.
    d.listSource = QStringLiteral(
        "SELECT iif(typedoc=0 or isnull(typedoc),\"Диплом о тех и проф. образовании\",iif(typedoc=1,\"Диплом НПО\", "
        "iif(typedoc=2,\"Диплом ОСО\",iif(typedoc=3,\"Аттестат\",\"Свидетельство об обучении\")))) as typedoct, "
        "SPSTUD.*, SPVDOC.NAIM AS NaimDoc,IIf([DUBLMED],\"Да\",\"\") AS DUBLMEDS,IIf([isSokr],\"Да\",\"\") AS isSokrS, "
        "IIf([isForm],\"Да\",\"\") AS isFormS,IIf([OTL],\"Да\",\"\") AS OTLS, IIf([DUBL],\"Да\",\"\") AS DUBLS, "
        "IIf([pol],\"Мужской\",\"Женский\") AS spol, SPUCH.NAIM AS PosOUS, SPUCH_1.NAIM AS ZavOUS ");
    // SPUCH is joined twice because a student points to it through two fields: the plain name
    // serves PosOU and the alias SPUCH_1 serves ZavOU, so exchanging them would swap the two names
    // shown. Left joins keep a student whose code is empty or unknown, with a Null name. The
    // previous piece ends in a space, which keeps its last alias apart from FROM.
    d.listSource += QStringLiteral(
        "FROM ((SPSTUD LEFT JOIN SPVDOC ON SPSTUD.IDV = SPVDOC.IDV) LEFT JOIN SPUCH AS SPUCH_1 ON SPSTUD.ZavOU = "
        "SPUCH_1.IDZ) LEFT JOIN SPUCH ON SPSTUD.PosOU = SPUCH.IDZ ");
    // The marker @id@ holds the place of the group's key, so the text cannot run until a value is
    // put there. Students alike in all three name fields have no order set between them.
    d.listSource += QStringLiteral("Where (((SPSTUD.idg) = @id@)) ORDER BY SPSTUD.FAM, SPSTUD.IM, SPSTUD.OTCH;");

    // Sort kinds follow the data: blank series and numbers are texts, dates sort as dates,
    // years and organisation codes as numbers.
    d.columns = Columns({
        {"Фамилия (рус.)", "FAM", 8, 200, L, Txt, 18},
        {"Имя (рус.)", "IM", 8, 100, L, Txt, 16.43},
        {"Отчество (рус.)", "OTCH", 8, 100, L, Txt, 16.43},
        {"Фамилия (каз.)", "FAMKZ", 8, 200, L, Txt, 18},
        {"Имя (каз.)", "IMKZ", 8, 100, L, Txt, 16.43},
        {"Отчество (каз.)", "OTCHKZ", 8, 100, L, Txt, 16.43},
        {"Фамилия в дательном падеже (рус.)", "FAMD", 8, 200, L, Txt, 18.14},
        {"Имя в дательном падеже (рус.)", "IMD", 8, 100, L, Txt, 16.43},
        {"Отчество в дательном падеже (рус.)", "OTCHD", 8, 100, L, Txt, 16.43},
        {"Фамилия в дательном падеже  (каз.)", "FAMDKZ", 8, 200, L, Txt, 18.14},
        {"Имя в дательном падеже  (каз.)", "IMDKZ", 8, 100, L, Txt, 16.43},
        {"Отчество в дательном падеже  (каз.)", "OTCHDKZ", 8, 100, L, Txt, 16.43},
        {"Пол", "spol", 8, 100, L, Txt, 16.43},
        {"Дата рождения", "D_R", 8, 100, C, Dat, 12.43},
        {"Место рождения (рус.)", "M_R", 8, 100, L, Txt, 16.86},
        {"Место рождения (каз.)", "M_RKZ", 8, 100, L, Txt, 16.86},
        {"Документ об образовании", "NaimDoc", 8, 100, L, Txt, 24.14},
        {"Год окончания", "DocYr", 16, 100, C, Num, 9.29},
        {"Серия", "DocS", 12, 100, L, Txt, 9.29},
        {"Номер", "DocN", 12, 100, L, Txt, 9.29},
        {"Тип документа", "typeDocT", 12, 100, L, Txt, 9.29},
        {"Регистрационный номер", "REGNOM", 8, 100, R, Num, 9.29},
        {"Серия, номер бланка", "DIPL", 8, 100, L, Txt, 18.43},
        {"Серии, номера бланков приложений", "PRIL", 8, 100, L, Txt, 18.43},
        {"С отличием", "OTLS", 16, 100, C, Txt, 9},
        {"Дубликат", "DUBLS", 16, 100, C, Txt, 9},
        {"Освоена сокращенная основная образовательная программа", "isSokrS", 16, 100, C, Txt, 9},
        {"Печатать форму обучения", "isFormS", 16, 100, C, Txt, 9},
        {"Дата и номер почтового отправления диплома", "POST", 8, 100, L, Txt, 18.29},
        {"Доверенное лицо (получатель диплома) (рус.)", "GETDIPL", 8, 100, L, Txt, 18.29},
        {"Доверенное лицо (получатель диплома) (каз.)", "GETDIPLKZ", 8, 100, L, Txt, 18.29},
        {"Дополнительные сведения (рус.)", "DOPOL", 8, 100, L, Txt, 18.29},
        {"Дополнительные сведения (каз.)", "DOPOLKZ", 8, 100, L, Txt, 18.29},
        {"Примечание (рус.)", "MEMO", 8, 100, L, Txt, 16.14},
        {"Примечание (каз.)", "MEMOKZ", 8, 100, L, Txt, 16.14},
        {"Квалификация (рус.)", "kvalStud", 8, 100, L, Txt, 16.43},
        {"Квалификация (каз.)", "kvalStudKZ", 8, 100, L, Txt, 16.43},
        {"Год поступления", "PosYr", 8, 100, L, Num, 16.43},
        {"Год завершения", "ZavYr", 8, 100, L, Num, 16.43},
        {"Поступил(а) в учебное заведение", "PosOUDok", 8, 100, L, Num, 16.43},
        {"Завершил(а) учебное заведение", "ZavOUDok", 8, 100, L, Num, 16.43},
        {"Серия, номер справки", "spravser", 8, 100, L, Txt, 9.29},
        {"Поступил(а) в учебное заведение", "PosOUS", 8, 100, L, Txt, 16.43},
        {"Дата поступления", "datePostA", 12, 100, C, Dat, 9.29},
        {"Завершил(а) учебное заведение", "ZavOUS", 8, 100, L, Txt, 9.29},
        {"Дата завершения обучения", "dateZavA", 12, 100, C, Dat, 9.29},
        {"Дата выдачи справки", "Dat", 8, 100, C, Dat, 9.29},
        {"Приказ об отчислении", "PROTCH", 8, 100, R, Txt, 9.29},
        {"Причина отчисления (рус.)", "prichOth", 8, 100, R, Txt, 9.29},
        {"Причина отчисления (каз.)", "prichOthKZ", 8, 100, R, Txt, 9.29},
        {"Регистрационный номер свидетельства", "regnomSvid", 8, 100, R, Txt, 16.43},
        {"Дата свидетельства с", "dsSvid", 8, 100, R, Dat, 16.43},
        {"Дата свидетельства по", "dpoSvid", 8, 100, R, Dat, 16.43},
        {"Регистрационный номер удостоверения", "regnomUd", 8, 100, R, Txt, 16.43},
        {"Регистрационный номер документа", "regnomDoc", 8, 100, R, Txt, 16.43},
        {"Регистрационный номер сертификата", "REGNOMMED", 12, 100, R, Num, 16.43},
        {"Серия и номер бланка сертификата", "NOMMED", 8, 100, L, Txt, 16.43},
        {"Дубликат сертификата", "DUBLMEDS", 16, 100, C, Txt, 9.29},
        {"Доверенное лицо (получатель сертификата)  (рус.)", "GETMED", 8, 100, L, Txt, 16.43},
        {"Доверенное лицо (получатель сертификата)  (каз.)", "GETMEDKZ", 8, 100, L, Txt, 16.43},
        {"Дата и номер квитанции почтового отправления сертификата", "POSTMED", 8, 100, L, Txt, 16.43},
    });
    // Has to follow the assignment of d.columns, which it takes as input; called earlier, it would
    // work from a list without these columns.
    d.exportColumnWidths = ExportWidths(6.71, d.columns);
    // EXAM takes no part in the select above, so this link can't be seen from the query.
    SetReferences(d, {{"EXAM", "ID"}});
}

}  // namespace refbook::detail
