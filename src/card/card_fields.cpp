/*
 * Finds rows in a page's field table by caption with a linear scan, and holds the default way to
 * hide a card and the single hook set shared by the whole program, empty until filled.
 */
#include "card/card_fields.h"

#include <QWidget>

namespace card {

std::optional<int> FindCaption(const QString& caption, PageTable page)
{
    const QString wanted = caption.toUpper();
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (QString::fromUtf8(page[i].caption).toUpper() == wanted)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

int IndexInNameArray(const QString& caption, PageTable page)
{
    return FindCaption(caption, page).value_or(0);
}

void CardFields::HideCard()
{
    if (QWidget* w = DialogParent())
        w->window()->hide();
}

CardHooks& Hooks()
{
    static CardHooks hooks;
    return hooks;
}

}  // namespace card
