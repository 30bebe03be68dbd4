#include "card/page_check.h"

#include "card/card_messages.h"
#include "data/app_database.h"
#include "platform/dao/dao_error.h"
#include "platform/ui/dialogs.h"

namespace card {
namespace {

const QChar kQuote = QLatin1Char('"');

QString Quoted(const QString& s) { return kQuote + s + kQuote; }

void Warn(CardFields& card, const QString& text)
{
    ui::Dialogs::Message(text, ui::Buttons::OK, ui::Icon::Warning, {}, card.DialogParent());
}

bool Fail(CardFields& card, int page, int row, const QString& text)
{
    Warn(card, text);
    card.Focus(page, row);
    return true;
}

// A list counts as chosen when an entry is selected and the list shows that entry's text (a typed
// text that matches no entry is no choice).
bool ListChosen(const CardFields& card, int page, int row)
{
    const int index = card.ListIndex(page, row);
    if (index < 0)
        return false;
    return card.ListItemText(page, row, index).trimmed() == card.Text(page, row).trimmed();
}

// The uniqueness query of a text field; true when the walk must stop (a duplicate, or a query
// that failed and so cannot tell).
bool CheckUnique(CardFields& card, int page, int row, const FieldDef& def, const QString& value)
{
    const int kind = card.Kind();
    const QString table = CardTableName(kind);
    const QString key = CardKeyField(kind);
    const QString field = QString::fromUtf8(def.field);
    QString sql = QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE (((") + table + QLatin1Char('.') +
                  field + QStringLiteral(")=?) ");
    dao::Params params{dao::FieldValue(value)};
    if (!card.IsCopy()) {
        sql += QStringLiteral(" AND ((") + table + QLatin1Char('.') + key + QStringLiteral(")<>?)");
        params.emplace_back(card.RecordId());
    }
    sql += QStringLiteral(");");
    std::optional<dao::FieldValue> found;
    try {
        if (!AppDatabase || !AppDatabase->IsOpen())
            throw dao::DaoError::Make(dao::err::ObjectClosed);
        found = AppDatabase->FirstRowValue(sql, field, params);
    } catch (const dao::DaoError& e) {
        ShowSaveError(card, e.number(), e.description());
        card.Focus(page, row);
        return true;
    }
    if (found && found->toString().toUpper() == value.toUpper()) {
        return Fail(card, page, row,
                    QStringLiteral("Значение ") + Quoted(value) + QStringLiteral(" поля ") +
                        Quoted(FieldLabel(card.Page(page), row)) +
                        QStringLiteral(" уже имеется в другой строке справочника. Измените введенное значение."));
    }
    return false;
}

}  // namespace

QString FieldLabel(PageTable page, int row)
{
    if (row < 0 || row >= int(page.size()))
        return {};
    const QString caption = QString::fromUtf8(page[std::size_t(row)].caption);
    if (caption == QStringLiteral("(рус.)") && row >= 1)
        return QString::fromUtf8(page[std::size_t(row - 1)].caption) + QStringLiteral(" (рус.)");
    if (caption == QStringLiteral("(каз.)") && row >= 2)
        return QString::fromUtf8(page[std::size_t(row - 2)].caption) + QStringLiteral(" (каз.)");
    // A caption that another row of the page has too (the surname in the nominative and in the
    // dative) is named with the heading above it, so that the message says which field it means.
    bool shared = false;
    for (int i = 0; i < int(page.size()) && !shared; ++i)
        shared = i != row && QString::fromUtf8(page[std::size_t(i)].caption) == caption;
    if (shared) {
        for (int i = row - 1; i >= 0; --i)
            if (page[std::size_t(i)].kind == kHeading)
                return QString::fromUtf8(page[std::size_t(i)].caption) + QLatin1Char(' ') + caption;
    }
    return caption;
}

bool CheckCardPage(CardFields& card, int pageCode)
{
    const PageTable page = card.Page(pageCode);
    const int kind = card.Kind();
    for (int i = 0; i < int(page.size()); ++i) {
        const FieldDef& def = page[std::size_t(i)];

        // A registration number needs the document type (the page's first field).
        if (kind == 3 && i == 0) {
            if (const auto r = FindCaption(QStringLiteral("Регистрационный номер"), page)) {
                if (!card.Text(pageCode, *r).isEmpty() && card.Text(pageCode, 0).isEmpty()) {
                    return Fail(card, pageCode, 0,
                                QStringLiteral("Значение поля ") + Quoted(QString::fromUtf8(page[0].caption)) +
                                    QStringLiteral(" должно быть обязательно заполнено."));
                }
            }
        }

        // Hours of a final grade or curriculum row: at most 50 characters; empty asks for "х".
        if ((kind == 0 || kind == 5) && pageCode == 0 && (i == 8 || i == 9)) {
            const QString hours = card.Text(pageCode, i).trimmed();
            if (hours.size() > 50) {
                return Fail(card, pageCode, i,
                            QStringLiteral("Значение поля ") + Quoted(QStringLiteral("Количество часов, час.:")) +
                                QStringLiteral(" не должно содержать более 50 символов."));
            }
            if (hours.isEmpty()) {
                // Either answer goes on to save: unanswered (the end of the session), the save stops.
                const ui::Answer a = ui::Dialogs::Message(
                    QStringLiteral("Не заполнено количество часов. Проставить символ ") + Quoted(QStringLiteral("х")) +
                        QStringLiteral(" в графу ") + Quoted(QString::fromUtf8(def.caption)) + QStringLiteral("?"),
                    ui::Buttons::YesNo, ui::Icon::Question, {}, card.DialogParent(), ui::Answer::OK,
                    ui::SafeAnswer::Stop(ui::Answer::Cancel));
                if (a == ui::Answer::Cancel)
                    return true;
                if (a == ui::Answer::Yes)
                    card.SetText(pageCode, i, QStringLiteral("х"));
            }
        }

        if (def.check <= 0)
            continue;
        if (def.kind == kList) {
            if (card.Text(pageCode, i).trimmed().isEmpty() || !ListChosen(card, pageCode, i)) {
                return Fail(card, pageCode, i,
                            QStringLiteral("Необходимо обязательно выбрать строку в списке ") +
                                Quoted(FieldLabel(page, i)) + QStringLiteral("."));
            }
        } else if (def.kind == kText || def.kind == kMemo) {
            const QString value = card.Text(pageCode, i).trimmed();
            if (value.isEmpty()) {
                return Fail(card, pageCode, i,
                            QStringLiteral("Необходимо обязательно заполнить поле ") + Quoted(FieldLabel(page, i)) +
                                QStringLiteral("."));
            }
            if (def.check == 2 && def.field && *def.field && CheckUnique(card, pageCode, i, def, value))
                return true;
        }
    }
    return false;
}

}  // namespace card
