/*
 * Picks the template name to propose for a document kind. GetDefaultTemplate first maps kind,
 * honours and student document type to a column number through TemplateColumn, then tries the
 * print shop's row, and only if that yields nothing falls back to a built name or to the default
 * set. The printer setting is read from the database on each call that gets past the column check,
 * and every non-empty result carries the laser marking it asks for where the name allows it.
 */
#include "print/default_template.h"

#include "data/app_database.h"
#include "data/template_set.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"

namespace print {

namespace {

// The default set's template of column n for the office choice.
QString DefaultSetName(int n, bool useOpenOffice)
{
    const QString column = (useOpenOffice ? QStringLiteral("oTmp") : QStringLiteral("Tmp")) + QString::number(n);
    const QStringList fields = GetTemplateSetFields();
    const QStringList values = GetDefaultTemplateSetRow();
    // The two lists are matched by position, so the search stops at the end of the shorter one; a
    // column that is not found gives an empty name.
    for (int i = 0; i < fields.size() && i < values.size(); ++i)
        if (fields[i].compare(column, Qt::CaseInsensitive) == 0)
            return values[i];
    return {};
}

}  // namespace

int TemplateColumn(int kindIndex, bool honours, int studentDocType)
{
    // Columns are shared between kinds: a title of type 3 and kind 11 both use 12, a type 3
    // supplement and kind 12 both use 13. Any type outside 0..3 takes the inner default, 20 or 21.
    switch (kindIndex) {
    case 0:
        switch (studentDocType) {
        case 0: return honours ? 2 : 1;
        case 1: return honours ? 15 : 14;
        case 2: return honours ? 18 : 17;
        case 3: return 12;
        default: return 20;
        }
    case 1:
        switch (studentDocType) {
        case 0: return 3;
        case 1: return 16;
        case 2: return 19;
        case 3: return 13;
        default: return 21;
        }
    case 2: return 4;
    case 4: return 5;
    case 5: return 7;
    case 6: return 8;
    case 7: return 9;
    case 8: return 6;
    case 9: return 10;
    case 10: return 11;
    case 11: return 12;
    case 12: return 13;
    case 13: return 20;
    case 14: return 21;
    default: return 0;  // 3 "Другой документ", 15 driving-school certificate
    }
}

bool LaserPrinter()
{
    return GetSqlValue(QStringLiteral("SELECT TopPronter FROM inf"), QStringLiteral("TopPronter")).toDouble() == 1;
}

QString LaserTemplateName(const QString& name)
{
    if (name.isEmpty() || name.contains(QStringLiteral("Лазерный")))
        return name;
    // Either separator counts, so a dot in a folder name is not taken for an extension: in
    // "C:\v1.2\Title" the dot is at 5 and the last separator at 7, and the name stays as it is.
    const int slash = int(std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))));
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    if (dot < 0 || dot < slash || dot == name.size() - 1)
        return name;
    return name.left(dot) + QStringLiteral(" Лазерный.") + name.mid(dot + 1);
}

QString GetDefaultTemplate(int kindIndex, bool honours)
{
    return GetDefaultTemplate(kindIndex, honours, app::CurStudentDocType, app::UseOpenOffice);
}

QString GetDefaultTemplate(int kindIndex, bool honours, int studentDocType, bool useOpenOffice)
{
    const int n = TemplateColumn(kindIndex, honours, studentDocType);
    // Leaves before any query is made.
    if (n < 1)
        return {};
    // A column name cannot be a bound parameter, so it goes into the SQL text, made only of a
    // fixed prefix and the number from TemplateColumn.
    const QString field = (useOpenOffice ? QStringLiteral("oTmp") : QStringLiteral("Tmp")) + QString::number(n);
    const int shop = GetSqlValue(QStringLiteral("SELECT IDT FROM inf"), QStringLiteral("IDT")).toLong();
    const bool laser = LaserPrinter();
    if (shop > 0) {
        const QString value =
            GetSqlValue(QStringLiteral("SELECT %1 FROM sptpgr WHERE idt = ?").arg(field), field, {shop}).toString();
        const QString name = laser ? LaserTemplateName(value) : value;
        // An empty column in the shop's row is no answer and falls through to the names below.
        if (!name.isEmpty())
            return name;
    }
    // Column 6 and columns 10 to 21 go to the default set. Column 1 for Word on a laser printer
    // becomes the table's name plus " Лазерный.dot".
    const bool builtName = (n >= 1 && n <= 5) || (n >= 7 && n <= 9);
    if (builtName) {
        return app::DocTemplateName(n) + (laser ? QStringLiteral(" Лазерный") : QString()) +
               (useOpenOffice ? QStringLiteral(".ott") : QStringLiteral(".dot"));
    }
    const QString fallback = DefaultSetName(n, useOpenOffice);
    return laser ? LaserTemplateName(fallback) : fallback;
}

}  // namespace print
