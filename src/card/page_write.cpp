/*
 * Turns the state of one card page's controls into column values of a row that the caller has
 * opened for writing and must store itself. The page table drives the walk: each entry's kind
 * picks the conversion, and one setter passes the result on. Nothing is validated here.
 */
#include "card/page_write.h"

#include "platform/dao/database.h"

namespace card {
namespace {

// Blanks at both ends removed; line breaks and tabs stay. Nothing left is no value.
dao::FieldValue TextOrNull(const QString& text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && text.at(e - 1) == QLatin1Char(' '))
        --e;
    // Only spaces count: "  ab " gives b=2, e=4 and yields "ab", while a text of spaces alone ends
    // with b == e and becomes Null, not an empty string.
    return b == e ? dao::FieldValue::Null() : dao::FieldValue(text.mid(b, e - b));
}

// A text the user left as the load showed it is written back exactly as it was read.
dao::FieldValue TextValue(const CardFields& card, int pageCode, int row)
{
    // Asked before the trimming, which would otherwise strip blanks stored at the ends or turn a
    // stored empty string into Null.
    if (std::optional<dao::FieldValue> stored = card.UntouchedValue(pageCode, row))
        return *stored;
    return TextOrNull(card.Text(pageCode, row));
}

void Set(dao::Recordset& row, const QString& column, const dao::FieldValue& value)
{
    try {
        row.Fields(column).SetValue(value);
    } catch (const dao::DaoError& e) {
        // Any other error leaves the walk halfway, with the earlier columns already set in the
        // row.
        if (e.number() != dao::err::ItemNotFound)
            throw;
    }
}

}  // namespace

void WriteCardPage(CardFields& card, int pageCode, dao::Recordset& row)
{
    const PageTable page = card.Page(pageCode);
    for (int i = 0; i < int(page.size()); ++i) {
        const FieldDef& def = page[std::size_t(i)];
        if (!def.field || !*def.field)
            continue;
        const QString column = QString::fromUtf8(def.field);
        const bool enabled = card.Enabled(pageCode, i);
        switch (def.kind) {
        case kText:
        case kFile:
            // A disabled text of kind 22 is not touched, so the row keeps what it held; the kMemo
            // group below has no such exception.
            if (enabled)
                Set(row, column, TextValue(card, pageCode, i));
            else if (card.Kind() != 22)
                Set(row, column, dao::FieldValue::Null());
            break;
        case kList: {
            qint64 data = 0;
            // No selection and an entry without data both end as 0, so a list never writes Null.
            if (enabled && card.ListIndex(pageCode, i) >= 0)
                data = card.ListData(pageCode, i).value_or(0);
            Set(row, column, dao::FieldValue(std::int64_t(data)));
            break;
        }
        case kCheck:
            Set(row, column, enabled ? dao::FieldValue(card.Checked(pageCode, i) == 1) : dao::FieldValue::Null());
            break;
        case kDate:
        case kDate6: {
            const std::optional<QDate> date = enabled ? card.Date(pageCode, i) : std::nullopt;
            Set(row, column, date && date->isValid() ? dao::FieldValue(*date) : dao::FieldValue::Null());
            break;
        }
        case kMemo:
        case kUnitList:
        case kYear:
            Set(row, column, enabled ? TextValue(card, pageCode, i) : dao::FieldValue::Null());
            break;
        default:  // password, heading
            break;
        }
    }
}

}  // namespace card
