#pragma once
// The placeholders of the document templates: what each "{...}" of a template stands for, read
// for one student and one document kind, and the list of them that the user manual shows.
//
// A placeholder is "{NAME}" or "{NAME|FORMAT}". NAME is a column of a row that belongs to the
// student ("SPSTUD.FAM", "SPGRUP.NAIM", "INF.FIORUK", ...), a computed value ("ФИО",
// "РЕГ_НОМЕР", ...) or, inside a grade table, a row placeholder ("№", "ДИСЦИПЛИНА", ...).
// FORMAT applies to dates: "ДД", "ГГГГ", "месяц" (Russian month in the genitive), "ай" (Kazakh
// month). Dates show as dd.MM.yyyy, Booleans as "Да" or nothing, Null as nothing.
#include "platform/dao/database.h"
#include "platform/dao/field_value.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace print {

struct PrintRequest;

// The names of the grade tables of a template: "Оценки" takes every grade row that has no table
// of its own; the others take the rows of their EXAM.OcPO (2 to 5) when the template has them.
const QStringList& GradeTableNames();
// The table of a grade row by its OcPO: "Курсовые" 2, "Практика" 3, "Экзамены" 4, "ВКР" 5,
// "Оценки" for any other value.
QString GradeTableFor(int ocPO);

// The GradeFamily (EXAM.VidDokum) whose rows a kind prints: 0 for kinds 0, 1, 3, 11-14; 3 for 2
// and 10; 1 for 5-7; 2 for 8 and 9; nullopt for the others (15 prints the rows with "auto" set,
// 4 has no grade list).
std::optional<int> GradeFamilyOfKind(int kindIndex);

// One grade row as the row placeholders read it (without braces: "ДИСЦИПЛИНА", "ОЦЕНКА_КЗ").
struct GradeRow {
    int ocPO = 1;
    bool section = false;   // a section heading (SPPRED.isNotPred): no number and no grade
    std::map<QString, QString> values;
};

// Everything a template may ask for one student and one kind.
struct PrintData {
    std::map<QString, dao::FieldValue> fields;   // NAME -> value, Null where the row is missing
    std::vector<GradeRow> grades;                 // in print order
};

// One entry of the manual's table.
struct PlaceholderInfo {
    QString name;          // "{ФИО}"
    QString description;   // "фамилия, имя и отчество"
};

class Placeholders {
public:
    // Reads the student's rows and the rows they name (bound parameters). Throws dao::DaoError
    // when a query fails and std::runtime_error when there is no such student.
    static PrintData Read(dao::Database& db, const PrintRequest& request);

    // The text of a field placeholder ("{SPSTUD.FAM}", "{ДАТА_ГАК|месяц}"); nullopt when it is
    // none this registry knows.
    static std::optional<QString> Resolve(const PrintData& data, const QString& placeholder);
    // True for the placeholders that a grade table repeats per row ("{ДИСЦИПЛИНА_КЗ}").
    static bool IsRowPlaceholder(const QString& placeholder);
    // The placeholders of the list not known here, in their order.
    static QStringList Unknown(const PrintData& data, const QStringList& placeholders);

    // A value as a template shows it, with an optional format ("" when the format is unknown for it).
    static QString Format(const dao::FieldValue& value, const QString& format = {});

    // The row placeholders of one grade row (with braces), numbered with number (0: no number).
    static std::vector<std::pair<QString, QString>> RowValues(const GradeRow& row, int number);

    // The computed placeholders and the row placeholders, for the manual.
    static std::vector<PlaceholderInfo> Computed();
    // The tables whose columns are placeholders, with their prefix and the row they come from.
    static std::vector<PlaceholderInfo> ColumnSources();
};

}  // namespace print
