#pragma once
// The one registry of document placeholders: every "{...}" a template may hold, what it is
// filled with for a student's document, and the list the user manual shows.
//
// Kinds of placeholders:
//   {TABLE.COLUMN}   a column of the student's row or of a row it names (SPSTUD, SPGRUP, INF,
//                    SPOTD, SPFORM, SPUR, SPMED, SPVDOC, REZVISP, SPUCH_ПОСТ, SPUCH_ОКОН)
//   {ФИО} ...        values computed from several columns, Kazakh twins with "_КЗ"
//   {X|ДД} ...       a date in another form: ДД day, ГГГГ year, месяц Russian month, ай Kazakh month
//   {№} ...          grade-row placeholders, repeated per grade row in the tables "Оценки" and
//                    "Курсовые", "Практика", "Экзамены", "ВКР"
#include "platform/dao/field_value.h"
#include "print/output.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace print {

// Names of the grade tables of a template; the first takes every row no other table takes.
QStringList GradeTableNames();   // "Оценки", "Курсовые", "Практика", "Экзамены", "ВКР"

// The grade family (EXAM.VidDokum) of a kind index; -1 when the kind prints no grades; 15 counts
// rows with EXAM.auto set instead.
int GradeFamilyOfKind(int kindIndex);

struct PlaceholderData {
    QHash<QString, dao::FieldValue> values;              // base name (without braces) -> value
    std::map<QString, std::vector<QStringList>> tables;  // grade table -> rows in RowPlaceholders() order
    // The grade table of each of the student's grade rows, in the student's order (EXAM.SORT): the
    // n-th "Курсовые" here is that table's n-th row. A document fills its tables in this order.
    std::vector<QString> rowOrder;
};

// The grade-row placeholders in their column order: {№}, {ДИСЦИПЛИНА}, {ЧАСЫ}, {ОЦЕНКА}, {БАЛЛ},
// then the same with "_КЗ".
QStringList RowPlaceholders();

// Reads everything a document of the request needs (bound parameters). Throws dao::DaoError when
// a query fails; a missing related row leaves its columns empty.
PlaceholderData CollectPlaceholders(const PrintRequest& request);

// The "{...}" names in a text, each once, in order of first appearance.
QStringList FindPlaceholders(const QString& text);

// True when the registry knows the placeholder ("{SPSTUD.FAM}", "{ДАТА_ГАК|месяц}", "{№}").
bool IsKnownPlaceholder(const QString& placeholder);

// The text a scalar placeholder is replaced by (empty for an unknown one).
QString PlaceholderText(const PlaceholderData& data, const QString& placeholder);

// A value as a document shows it: a date dd.MM.yyyy, a Boolean "Да" or "", Null "".
QString FormatValue(const dao::FieldValue& value, const QString& format = {});

// The manual's table: placeholder and what it holds, in the registry's order.
struct PlaceholderDoc {
    QString placeholder;
    QString meaning;
};
std::vector<PlaceholderDoc> PlaceholderCatalogue();

}  // namespace print
