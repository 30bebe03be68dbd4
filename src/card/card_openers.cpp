#include "card/card_openers.h"

#include "card/card_dialog.h"
#include "card/card_fields.h"
#include "shell/window_openers.h"

namespace card {

void ShowRecordCard()
{
    CardDialog card;
    if (!card.Load())
        return;
    card.exec();
}

void RegisterCardOpeners()
{
    static bool rulesInstalled = false;
    if (!rulesInstalled) {
        InstallCardRules();
        rulesInstalled = true;
    }
    shell::Openers().ShowRecordCard = &ShowRecordCard;
}

}  // namespace card
