#include "card/page_write.h"

#include "platform/dao/database.h"

namespace card {
namespace {

dao::FieldValue TextOrNull(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? dao::FieldValue::Null() : dao::FieldValue(t);
}

void Set(dao::Recordset& row, const QString& column, const dao::FieldValue& value)
{
    try {
        row.Fields(column).SetValue(value);
    } catch (const dao::DaoError& e) {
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
            if (enabled)
                Set(row, column, TextOrNull(card.Text(pageCode, i)));
            else if (card.Kind() != 22)
                Set(row, column, dao::FieldValue::Null());
            break;
        case kList: {
            qint64 data = 0;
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
            Set(row, column, enabled ? TextOrNull(card.Text(pageCode, i)) : dao::FieldValue::Null());
            break;
        default:  // password, heading
            break;
        }
    }
}

}  // namespace card
