/*
 * Supplies the default print-shop row as two parallel lists, column names and values, both read
 * from one constant table. Because the two functions walk the same table in the same order, entry
 * k of one list belongs to entry k of the other, and a column added to the table reaches both.
 */
#include "data/template_set.h"

namespace {

// One column name with its default value. Both are UTF-8 literals, so they must be decoded as
// UTF-8 or the Cyrillic text would be garbled.
struct TemplateColumn {
    const char* column;
    const char* value;
};

// In the order the seeding writes them; bare file names mean the templates folder.
constexpr TemplateColumn kDefaultTemplateSet[] = {
    {"NAIM", "Типография Rovaduzar"},
    {"Tmp1", "Титул диплома о ТПО.dot"},
    {"Tmp2", "Титул диплома о ТПО с отличием.dot"},
    {"Tmp3", "Приложение к диплому о ТПО.dot"},
    {"Tmp4", "Титул академической справки.dot"},
    {"oTmp1", "Титул диплома о ТПО.ott"},
    {"oTmp2", "Титул диплома о ТПО с отличием.ott"},
    {"oTmp3", "Приложение к диплому о ТПО.ott"},
    {"oTmp4", "Титул академической справки.ott"},
    {"oTmp5", "Медицинский сертификат.ott"},
    {"Tmp5", "Медицинский сертификат.dot"},
    {"Tmp6", "Свидетельство о профессиональном обучении.dot"},
    {"oTmp6", "Свидетельство о профессиональном обучении.ott"},
    {"Tmp7", "Свидетельство о прохождении специализации и ПК.dot"},
    {"oTmp7", "Свидетельство о прохождении специализации и ПК.ott"},
    {"Tmp8", "Приложение диплома о переподготовке.dot"},
    {"oTmp8", "Приложение диплома о переподготовке.ott"},
    {"Tmp9", "Удостоверение.dot"},
    {"oTmp9", "Удостоверение.ott"},
    {"Tmp10", "Приложение свидетельства.dot"},
    {"oTmp10", "Приложение свидетельства.ott"},
    {"oTmp11", "Приложение академической справки.ott"},
    {"oTmp12", "Титул аттестата.ott"},
    {"oTmp13", "Приложение аттестата.ott"},
    {"oTmp14", "Титул диплома НПО.ott"},
    {"oTmp15", "Титул диплома с отличием НПО.ott"},
    {"oTmp16", "Приложение диплома НПО.ott"},
    {"oTmp17", "Титул диплома ОСО.ott"},
    {"oTmp18", "Титул диплома с отличием ОСО.ott"},
    {"oTmp19", "Приложение диплома ОСО.ott"},
    {"Tmp11", "Приложение академической справки.dot"},
    {"Tmp12", "Титул аттестата об общем среднем образовании.dot"},
    {"Tmp13", "Приложение к аттестату об общем среднем образовании.dot"},
    {"Tmp14", "Титул диплома НПО.dot"},
    {"Tmp15", "Титул диплома с отличием НПО.dot"},
    {"Tmp16", "Приложение диплома НПО.dot"},
    {"Tmp17", "Титул диплома ОСО.dot"},
    {"Tmp18", "Титул диплома с отличием ОСО.dot"},
    {"Tmp19", "Приложение диплома ОСО.dot"},
    {"Tmp20", "Титул свидетельства об основном среднем образовании РК.dot"},
    {"oTmp20", "Свидетельство об обучении.ott"},
    {"Tmp21", "Приложение к свидетельству об основном среднем образовании РК.dot"},
    {"oTmp21", "Приложение к свидетельству об основном среднем образовании РК.ott"},
};

}  // namespace

// Takes the names in table order, which is not numeric order: oTmp11 to oTmp19 stand before Tmp11.
// Callers must pair by position, not by the number in the name.
QStringList GetTemplateSetFields() {
    QStringList out;
    out.reserve(int(std::size(kDefaultTemplateSet)));
    for (const auto& c : kDefaultTemplateSet) out << QString::fromUtf8(c.column);
    return out;
}

// Walks the table just as GetTemplateSetFields does, so index 0 holds the NAIM text and index 1
// the file for Tmp1, "Титул диплома о ТПО.dot".
QStringList GetDefaultTemplateSetRow() {
    QStringList out;
    out.reserve(int(std::size(kDefaultTemplateSet)));
    for (const auto& c : kDefaultTemplateSet) out << QString::fromUtf8(c.value);
    return out;
}
