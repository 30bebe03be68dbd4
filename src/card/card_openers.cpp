#include "card/card_openers.h"

#include "card/card_dialog.h"
#include "card/card_fields.h"
#include "card/field_tables.h"
#include "shell/window_openers.h"

namespace card {

void ShowRecordCard()
{
    CardDialog card;
    if (!card.Load())
        return;
    card.exec();
}

bool CardCanAdd(int kind)
{
    // A new receipt is saved together with its blank rows; without that rule it cannot be added.
    return kind != kReceiptKind || bool(Hooks().createBatchBlanks);
}

void RegisterCardOpeners()
{
    static bool rulesInstalled = false;
    if (!rulesInstalled) {
        InstallCardRules();
        rulesInstalled = true;
    }
    shell::Openers().ShowRecordCard = &ShowRecordCard;
    shell::Openers().CardCanAdd = &CardCanAdd;
}

}  // namespace card
