/*
 * Composes the save-error text, shows it as a warning over the card, and answers which table and
 * key column a card kind writes.
 */
#include "card/card_messages.h"

#include "card/card_fields.h"
#include "platform/dao/dao_error.h"
#include "platform/ui/dialogs.h"
#include "shell/catalogue.h"

namespace card {

QString SaveErrorText(int number, const QString& description)
{
    return QStringLiteral("Возникла ошибка при сохранении данных. Проверьте, изменились ли данные в справочнике. Ошибка: ") +
           QString::number(number) + QLatin1Char(' ') + description;
}

QString SaveErrorText(const dao::DaoError& error)
{
    return SaveErrorText(error.number(), error.description());
}

void ShowSaveError(CardFields& card, int number, const QString& description)
{
    ui::Dialogs::Message(SaveErrorText(number, description), ui::Buttons::OK, ui::Icon::Warning, {},
                         card.DialogParent());
}

// Must agree with CardKeyField: SaveCard joins both answers into one query, so a kind that gets
// its own table here needs the matching key there, as 22 has BLANK with idbl.
QString CardTableName(int kind)
{
    if (kind == 22)
        return QStringLiteral("BLANK");
    return app::CatalogueTableName(kind);
}

QString CardKeyField(int kind)
{
    if (kind == 0)
        return QStringLiteral("IDE");
    if (kind == 22)
        return QStringLiteral("idbl");
    return app::CatalogueKeyField(kind);
}

}  // namespace card
