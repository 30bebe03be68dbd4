/*
 * Pins down which e-mail and telephone texts the support letter dialog accepts. Both tests call
 * the checks directly on the class, without creating a dialog, and walk a table of inputs. For
 * e-mail the refusal text is compared as well, so the table also fixes which rule is reported when
 * an input breaks several.
 */
#include "shell/support_letter.h"

#include <gtest/gtest.h>

using shell::SupportLetterDialog;

TEST(SupportLetterChecks, EmailAddresses)
{
    // `reason` is the whole text expected: the refused address, a colon and the message, or empty
    // when the input is accepted.
    struct Case { QString email; bool ok; QString reason; };
    // The order of the rules shows in the results: "bad" has neither @ nor a dot, yet it is
    // reported as too short. A dot counts only after the @, which is why "ivan.mail@kz" is refused
    // as lacking one. Blanks around the input are accepted, a blank inside an address is not. One
    // closing ";" is dropped before splitting, so ";" alone still leaves one empty address, and
    // the refusal text then starts with the colon.
    const Case cases[] = {
        {QStringLiteral("ivan@mail.kz"), true, {}},
        {QStringLiteral("ab@c.kz"), true, {}},                       // seven characters
        {QStringLiteral("Ivan.Petrov@Mail.RU"), true, {}},           // capitals are lowered first
        {QStringLiteral("  ivan@mail.kz  "), true, {}},
        {QStringLiteral("ivan@mail.kz;"), true, {}},                 // a closing ";" is ignored
        {QStringLiteral("ivan@mail.kz;olga@mail.ru"), true, {}},
        {QStringLiteral("a@b.kz"), false, QStringLiteral("a@b.kz: Слишком короткая!")},
        {QStringLiteral("иван@mail.kz"), false, QStringLiteral("иван@mail.kz: Встречаются невалидные символы!")},
        {QStringLiteral("ivan mail@kz.kz"), false, QStringLiteral("ivan mail@kz.kz: Встречаются невалидные символы!")},
        {QStringLiteral("ivanmail.kz"), false, QStringLiteral("ivanmail.kz: Отсутствуют @ или .!")},
        {QStringLiteral("ivan.mail@kz"), false, QStringLiteral("ivan.mail@kz: Отсутствуют @ или .!")},
        {QStringLiteral("iv@an@mail.kz"), false, QStringLiteral("iv@an@mail.kz: Очень много @!")},
        {QStringLiteral("ivan@mail..kz"), false, QStringLiteral("ivan@mail..kz: Невалидная электронная почта!")},
        {QStringLiteral(".ivan@mail.kz"), false, QStringLiteral(".ivan@mail.kz: Невалидная электронная почта!")},
        {QStringLiteral("ivan@mail.kz."), false, QStringLiteral("ivan@mail.kz.: Невалидная электронная почта!")},
        {QStringLiteral("ivan@.mailkz"), false, QStringLiteral("ivan@.mailkz: Невалидная электронная почта!")},
        {QStringLiteral("ivan@mail.info"), false, QStringLiteral("ivan@mail.info: Суффикс слишком длинный!")},
        {QStringLiteral("ivan@mail.k"), false, QStringLiteral("ivan@mail.k: Суффикс слишком короткий!")},
        // Every address counts, and there must be one.
        {QStringLiteral("bad;ivan@mail.kz"), false, QStringLiteral("bad: Слишком короткая!")},
        {QStringLiteral("ivan@mail.kz;bad"), false, QStringLiteral("bad: Слишком короткая!")},
        {QStringLiteral("ivan@mail.kz;;olga@mail.ru"), false, QStringLiteral(": Слишком короткая!")},
        {QStringLiteral(";"), false, QStringLiteral(": Слишком короткая!")},
    };
    for (const Case& c : cases) {
        // Starts out filled so that an accepted address must clear the text; a check that left it
        // untouched would fail the comparison below.
        QString reason = QStringLiteral("left from before");
        EXPECT_EQ(SupportLetterDialog::IsValidEmailAddress(c.email, reason), c.ok) << c.email.toStdString();
        EXPECT_EQ(reason, c.reason) << c.email.toStdString();
    }
}

TEST(SupportLetterChecks, TelephoneNumbers)
{
    struct Case { const char* phone; bool ok; };
    // A number ends in groups of three, two and two digits with at least one digit before them, so
    // eight digits is the shortest: 12345678 reads as 1, 234, 56, 78. The two hyphens around the
    // first pair come together or not at all. A bracketed area code needs a digit in front of it,
    // and blanks or a leading plus are refused.
    const Case cases[] = {
        {"87172123456", true},
        {"12345678", true},            // one digit, then three, two and two
        {"1234567", false},
        {"8(7172)123-45-67", true},
        {"8717212-34-56", true},
        {"8(7172)1234567", true},
        {"123-45-67", false},          // nothing before the three-digit group
        {"(7172)123-45-67", false},    // the area code may not come first
        {"+77172123456", false},
        {"8 7172 123 45 67", false},
        {"8717212345-67", false},      // one pair hyphenated, one not
        {"87172123-4567", false},
        {"", false},
    };
    // The phone text is added to the failure message because the loop runs all inputs through one
    // expectation, which alone would not tell which of them failed.
    for (const Case& c : cases)
        EXPECT_EQ(SupportLetterDialog::IsValidPhoneNumber(QString::fromUtf8(c.phone)), c.ok) << c.phone;
}
