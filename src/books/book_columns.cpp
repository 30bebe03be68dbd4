/*
 * Builds the column table of each registration book and translates between two ways of counting
 * its columns: entries, where the run of grade columns takes one place, and list columns, where
 * the run is spread out. BookColumns picks the fixed entries and the place of the run, which stays
 * empty until SetGradeColumns fills it. EntryOf holds the mapping and Column resolves a list
 * column through it; captions, alignments and sort kinds are read through Column, so they agree on
 * the order. The places are kept in BookGradePosOf, apart from the tables, and both must be
 * changed together.
 */
#include "books/book_columns.h"

namespace books {

namespace {

// Unscoped on purpose of use: the letters convert to the plain int codes that BookEntry keeps in
// sortKind and alignment, so their numbers must match the codes listed there.
enum Sort { T = 0, N = 1, D = 2 };
enum Align { L = 0, R = 1, C = 2 };

// The sort kind and alignment are both int, so swapping them still compiles: T, C is centred text,
// while C, T would be a date aligned left.
BookEntry E(const char* caption, const char* field, int sort, int align, int divisor, int minWidth)
{
    // The captions are Cyrillic literals, so they have to reach this call as UTF-8 bytes.
    return BookEntry{QString::fromUtf8(caption), QString::fromUtf8(field), sort, align, divisor, minWidth};
}

// The place of the grade group inside `entries`.
BookEntry G() { return E("", "", N, C, 20, 300); }
// Entry 0 of every table. It has no width but keeps its index, so the visible columns count from
// 1.
BookEntry Hidden() { return E("", "", T, L, 0, 0); }

// Serves kinds 0 and 5 and any unknown kind. The grades stand at index 8, after GETDIPL; an entry
// added before them shifts both that place and the entries that BookColumns erases for kind 0.
std::vector<BookEntry> Book5()
{
    return {
        Hidden(),
        E("Вид документа", "typedocum", T, L, 15, 500),
        E("Учебная группа", "GR", T, L, 15, 300),
        E("Регистрационный номер", "REGNOM", N, R, 15, 300),
        E("Фамилия", "FAM", T, L, 8, 800),
        E("Имя", "IM", T, L, 12, 300),
        E("Отчество", "OTCH", T, L, 12, 300),
        E("Доверенное лицо (получатель диплома)", "GETDIPL", T, L, 12, 500),
        G(),
        E("С отличием", "OTLT", T, L, 15, 300),
        E("Серия и номер бланка диплома", "DIPL", T, C, 8, 500),
        E("Серия и номер бланка приложения к диплому", "PRIL", T, C, 8, 500),
        E("Дата выдачи диплома", "DATD", D, C, 12, 500),
        E("Дата выдачи академической справки", "DATS", D, C, 12, 500),
        E("Наименование специальности", "SPEC", T, L, 8, 500),
        E("Наименование квалификации", "KVAL_l", T, L, 8, 500),
        E("Дата протокола ГЭК", "D_GAK", D, C, 12, 500),
        E("Номер протокола ГЭК", "PR_GAK", T, L, 12, 500),
        E("Номер и дата приказа об отчислении выпускника", "PROTCHVIP", T, L, 12, 500),
        E("Подпись руководителя службы ОУ, выдающего диплом", "", T, L, 12, 100),
        E("Подпись лица, которому выдан документ (дата и номер почтового отправления)", "POST", T, L, 12, 500),
    };
}

// There is no G() here, in keeping with place 0 in BookGradePosOf: list columns and entries are
// then the same.
std::vector<BookEntry> Book1()
{
    return {
        Hidden(),
        E("Учебная группа", "GR", T, L, 15, 300),
        E("Регистрационный номер сертификата", "REGNOMMED", T, R, 15, 300),
        E("Номер бланка сертификата", "NOMMED", T, R, 15, 300),
        E("Фамилия", "FAM", T, L, 12, 800),
        E("Имя", "IM", T, L, 12, 300),
        E("Отчество", "OTCH", T, L, 12, 300),
        E("Медицинская специальность", "NAIMMED", T, L, 12, 500),
        E("Дата выдачи", "DatMed", T, L, 15, 300),
        E("Дата решения ЭК или ГЭК", "DatGAKMed", T, L, 15, 300),
        E("Номер протокола ЭК или ГЭК", "PRGAKMed", T, L, 15, 300),
        E("Подпись руководителя службы ОУ, выдающего сертификат", "", T, L, 12, 100),
        E("Доверенное лицо (получатель сертификата)", "GETMED", T, L, 12, 300),
        E("Подпись лица, которому выдан сертификат (дата и номер почтового отправления)", "POSTMED", T, L, 12, 500),
    };
}

// G() comes last, at index 18, so the fixed columns keep their list positions whatever the number
// of disciplines. REGNOM is the name StudentRowSql gives to regnomdoc for this kind.
std::vector<BookEntry> Book2()
{
    return {
        Hidden(),
        E("Учебная группа", "GR", T, L, 15, 300),
        E("Регистрационный номер", "REGNOM", N, R, 15, 300),
        E("Регистрационный номер удостоверения", "regnomud", N, R, 15, 300),
        E("Фамилия", "FAM", T, L, 8, 800),
        E("Имя", "IM", T, L, 12, 300),
        E("Отчество", "OTCH", T, L, 12, 300),
        E("Доверенное лицо (получатель диплома)", "GETDIPL", T, L, 12, 500),
        E("Серия и номер бланка диплома", "DIPL", T, C, 8, 500),
        E("Серия и номер бланка приложения к диплому", "PRIL", T, C, 8, 500),
        E("Дата выдачи диплома", "DATD", D, C, 12, 500),
        E("Наименование специальности/профессии", "SPEC", T, L, 8, 500),
        E("Наименование квалификации", "KVAL", T, L, 8, 500),
        E("Дата протокола ГЭК", "D_GAK", D, C, 12, 500),
        E("Номер протокола ГЭК", "PR_GAK", T, L, 12, 500),
        E("Номер и дата приказа об отчислении выпускника", "PROTCHVIP", T, L, 12, 500),
        E("Подпись руководителя службы ОУ, выдающего диплом", "", T, L, 12, 100),
        E("Подпись лица, которому выдан документ (дата и номер почтового отправления)", "POST", T, L, 12, 500),
        G(),
    };
}

// The field regnom holds SPSTUD.regnomsvid here, because StudentRowSql selects it under that name
// for kind 3. The grades close the table at index 17.
std::vector<BookEntry> Book3()
{
    return {
        Hidden(),
        E("Учебная группа", "GR", T, L, 15, 300),
        E("Рег.номер свидетельства", "regnom", N, R, 15, 300),
        E("Фамилия", "FAM", T, L, 8, 800),
        E("Имя", "IM", T, L, 12, 300),
        E("Отчество", "OTCH", T, L, 12, 300),
        E("Доверенное лицо (получатель диплома)", "GETDIPL", T, L, 12, 500),
        E("Серия и номер бланка свидетельства", "seriasvid", T, L, 12, 500),
        E("Серия и номер бланка приложения свидетельства", "seriaprilsvid", T, L, 12, 500),
        E("Дата выдачи свидетельства", "datesvid", D, C, 12, 500),
        E("Наименование специальности/профессии", "SPEC", T, L, 8, 500),
        E("Наименование квалификации", "KVAL", T, L, 8, 500),
        E("Дата протокола ГЭК", "D_GAK", D, C, 12, 500),
        E("Номер протокола ГЭК", "PR_GAK", T, L, 12, 500),
        E("Номер и дата приказа об отчислении выпускника", "PROTCHVIP", T, L, 12, 500),
        E("Подпись руководителя службы ОУ, выдающего диплом", "", T, L, 12, 100),
        E("Подпись лица, которому выдан документ (дата и номер почтового отправления)", "POST", T, L, 12, 500),
        G(),
    };
}

// The grades stand at index 7, so the entries after them move with the number of disciplines: with
// 5 grades DATS, entry 8, is list column 8 + 5 - 1 = 12.
std::vector<BookEntry> Book4()
{
    return {
        Hidden(),
        E("Учебная группа", "GR", T, L, 15, 300),
        E("Серия и номер бланка справки", "ser", N, R, 15, 300),
        E("Фамилия", "FAM", T, L, 8, 800),
        E("Имя", "IM", T, L, 12, 300),
        E("Отчество", "OTCH", T, L, 12, 300),
        E("Доверенное лицо (получатель диплома)", "GETDIPL", T, L, 12, 500),
        G(),
        E("Дата выдачи академической справки", "DATS", D, C, 12, 500),
        E("Наименование специальности/профессии", "SPEC", T, L, 8, 500),
        E("Наименование квалификации", "KVAL_l", T, L, 8, 500),
        E("Дата протокола ГЭК", "D_GAK", D, C, 12, 500),
        E("Номер протокола ГЭК", "PR_GAK", T, L, 12, 500),
        E("Номер и дата приказа об отчислении выпускника", "PROTCHVIP", T, L, 12, 500),
        E("Подпись руководителя службы ОУ, выдающего диплом", "", T, L, 12, 100),
        E("Подпись лица, которому выдан документ (дата и номер почтового отправления)", "POST", T, L, 12, 500),
    };
}

// The grades are last, at index 16. The row query of kind 6 also selects regnom, which has no
// column here; the number shown is regnomauto.
std::vector<BookEntry> Book6()
{
    return {
        Hidden(),
        E("Учебная группа", "GR", T, L, 15, 300),
        E("Рег.номер свидетельства автошколы", "regnomauto", N, R, 15, 300),
        E("Фамилия", "FAM", T, L, 8, 800),
        E("Имя", "IM", T, L, 12, 300),
        E("Отчество", "OTCH", T, L, 12, 300),
        E("Доверенное лицо (получатель диплома)", "GETDIPL", T, L, 12, 500),
        E("Серия и номер бланка свидетельства", "seriasvidauto", T, L, 12, 500),
        E("Дата выдачи свидетельства", "datasvidauto", D, C, 12, 500),
        E("Наименование специальности/профессии", "SPEC", T, L, 8, 500),
        E("Наименование квалификации", "KVAL", T, L, 8, 500),
        E("Дата протокола ГЭК", "D_GAK", D, C, 12, 500),
        E("Номер протокола ГЭК", "PR_GAK", T, L, 12, 500),
        E("Номер и дата приказа об отчислении выпускника", "PROTCHVIP", T, L, 12, 500),
        E("Подпись руководителя службы ОУ, выдающего диплом", "", T, L, 12, 100),
        E("Подпись лица, которому выдан документ (дата и номер почтового отправления)", "POST", T, L, 12, 500),
        G(),
    };
}

}  // namespace

// Each value is the index of G() in that kind's table, the hidden column counting as 0. With a
// wrong value the placeholder would show as a column without caption, and the fixed entry at the
// wrong place would give way to the grades. Kinds 0 and 5 take the default.
int BookGradePosOf(int bookKind)
{
    switch (bookKind) {
    case 1: return 0;
    case 2: return 18;
    case 3: return 17;
    case 4: return 7;
    case 6: return 16;
    default: return 8;
    }
}

BookColumnTable BookColumns(int bookKind)
{
    BookColumnTable t;
    t.gradePos = BookGradePosOf(bookKind);
    switch (bookKind) {
    case 0:
        t.entries = Book5();
        // The range is half open: entries 16 and 17, D_GAK and PR_GAK, go and 19 of the 21 stay.
        // Both lie after the grades, so place 8 still holds.
        t.entries.erase(t.entries.begin() + 16, t.entries.begin() + 18);
        break;
    case 1: t.entries = Book1(); break;
    case 2: t.entries = Book2(); break;
    case 3: t.entries = Book3(); break;
    case 4: t.entries = Book4(); break;
    case 6: t.entries = Book6(); break;
    default: t.entries = Book5(); break;
    }
    return t;
}

BookEntry GradeEntry(const QString& heading)
{
    BookEntry e;
    e.caption = heading;
    // Only the caption changes: "Англ_яз (60)" shows as "Англ.яз (60)", while the field stays
    // equal to the heading of the grade rows.
    e.caption.replace(QLatin1Char('_'), QLatin1Char('.'));
    e.field = heading;
    e.sortKind = 1;
    e.alignment = 2;
    // The same width rule as in G(): a list of 12000 twips gives 600, and below 6000 twips the
    // least width of 300 takes over.
    e.divisor = 20;
    e.minWidth = 300;
    return e;
}

// Replaces the whole run, so it can be called again with other headings; their order becomes the
// column order. In a table without a grade place the entries are stored but not shown.
void SetGradeColumns(BookColumnTable& table, const QStringList& headings)
{
    table.grades.clear();
    table.grades.reserve(size_t(headings.size()));
    for (const QString& h : headings)
        table.grades.push_back(GradeEntry(h));
    table.gradeFlags.assign(size_t(headings.size()), 1);
}

// The placeholder is taken out and the grades put in: 21 entries with 3 grades make 23 columns,
// with no grades 20.
int BookColumnTable::ColumnCount() const
{
    const int n = int(entries.size());
    return HasGradeGroup() ? n - 1 + int(grades.size()) : n;
}

// With place 8 and 3 grades, columns 0 to 7 are their own entries, 8 to 10 are entry 8 with grade
// 0 to 2, and 11 is entry 9. The range is not checked here.
int BookColumnTable::EntryOf(int listColumn, int* grade) const
{
    if (grade) *grade = -1;
    if (!HasGradeGroup() || listColumn < gradePos) return listColumn;
    const int n = int(grades.size());
    if (listColumn < gradePos + n) {
        if (grade) *grade = listColumn - gradePos;
        return gradePos;
    }
    // The 1 steps over the placeholder; with no grades column 8 goes straight to entry 9.
    return listColumn - n + 1;
}

// Reverses EntryOf for the fixed entries: with place 8 and 3 grades, entry 9 is column 11. With no
// grades the place itself gives the column of the entry after it.
int BookColumnTable::ListColumnOf(int entry) const
{
    if (!HasGradeGroup() || entry <= gradePos) return entry;
    return entry + int(grades.size()) - 1;
}

// The reference points into the table and must not be kept across a change of its entries or
// grades. A column out of range throws std::out_of_range from at(); a grade index from EntryOf is
// in range already.
const BookEntry& BookColumnTable::Column(int listColumn) const
{
    int g = -1;
    const int c = EntryOf(listColumn, &g);
    if (g >= 0) return grades[size_t(g)];
    return entries.at(size_t(c));
}

QStringList BookColumnTable::Captions() const
{
    QStringList out;
    const int n = ColumnCount();
    out.reserve(n);
    // Column 0 is included with its empty caption, so position k in the result is list column k.
    for (int k = 0; k < n; ++k) out << Column(k).caption;
    return out;
}

std::vector<int> BookColumnTable::Alignments() const
{
    std::vector<int> out;
    const int n = ColumnCount();
    for (int k = 0; k < n; ++k) out.push_back(Column(k).alignment);
    return out;
}

std::vector<int> BookColumnTable::SortKinds() const
{
    std::vector<int> out;
    const int n = ColumnCount();
    for (int k = 0; k < n; ++k) out.push_back(Column(k).sortKind);
    return out;
}

// In book 5 with 3 grades, header 9 is list column 8, the first grade, which sorts as a number;
// header 15 is column 14, entry 12 (DATD), which sorts as a date. A header outside the table sorts
// as text.
int SortKindOfHeader(const BookColumnTable& table, int headerColumn)
{
    const int k = headerColumn - 1;
    if (k < 0 || k >= table.ColumnCount()) return 0;
    return table.Column(k).sortKind;
}

}  // namespace books
