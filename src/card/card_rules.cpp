// Fills the card's hooks with the rules of single tables (students, grades, receipts, the find card,
// template fields). Each rule module adds its installer here; the card openers call this once.
#include "card/card_fields.h"
#include "card/find_card.h"
#include "card/grade_rules.h"
#include "card/student_rules.h"

namespace card {

void InstallCardRules()
{
    CardHooks& hooks = Hooks();
    InstallFindAndTemplateRules(hooks);
    InstallGradeAndReceiptRules(hooks);
    InstallStudentRules(hooks);
}

}  // namespace card
