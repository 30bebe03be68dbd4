/*
 * Compares a student card's registration numbers with those of other students before a save,
 * guesses the sex from the name rows, and hands these rules and others to the card as hooks. The
 * number check walks a fixed table: each entry finds its row by caption, counts other holders of
 * the text, and on a hit names one holder and proposes a next number. A query that fails ends the
 * check with false, so a lost connection isn't taken for a number nobody holds. Accepted proposals
 * go into the card itself; only constants are kept here between calls.
 */
#include "card/student_rules.h"

#include "card/autofill.h"
#include "card/copy_grades.h"
#include "card/dative.h"
#include "card/numbering.h"
#include "data/app_database.h"
#include "platform/ui/dialogs.h"

namespace card {

namespace {

// One registration number under test; `kind` is the RegNumberKind of its proposal, -1 for the
// diploma's registration number.
struct RegNumberField {
    int page;
    const char* caption;
    const char* column;
    bool filledAsTyped;  // REGNOM counts as filled when not empty; the others after trimming
    const char* message;
    int kind;
};

constexpr RegNumberField kRegNumberFields[] = {
    {2, "Регистрационный номер", "REGNOM", true, "Такой регистрационный номер диплома имеется у студента \"", -1},
    {6, "Регистрационный номер сертификата", "REGNOMMED", false,
     "Такой регистрационный номер медицинского сертификата имеется у студента \"", kRegMed},
    {5, "Регистрационный номер свидетельства", "REGNOMsvid", false,
     "Такой регистрационный номер свидетельства имеется у студента \"", kRegSvid},
    {4, "Регистрационный номер документа", "REGNOMdoc", false,
     "Такой регистрационный номер документа переподготовки имеется у студента \"", kRegDoc},
};

// Strips the space character alone, unlike QString::trimmed, so a lone tab still counts as
// content. For "  7 " the bounds stop at b=2 and e=3, giving "7"; with blanks only, b reaches e
// and the result is empty.
QString TrimBlanks(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b] == QLatin1Char(' '))
        ++b;
    while (e > b && s[e - 1] == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

// Only tells the user; the caller must still return false to stop the save.
void CheckFailed(CardFields& card, const char* caption)
{
    ui::Dialogs::Message(QStringLiteral("Не удалось проверить, не повторяется ли значение поля \"") +
                             QString::fromUtf8(caption) + QStringLiteral("\" у других студентов. Данные не сохранены."),
                         ui::Buttons::OK, ui::Icon::Warning, {}, card.DialogParent());
}

// Focus on a field of the page that is shown; the tab is not switched for it.
void FocusIfShown(CardFields& card, int page, int row)
{
    if (card.ShownPage() == page)
        card.Focus(page, row);
}

}  // namespace

bool CheckStudentRegNumbers(CardFields& card)
{
    if (card.Kind() != 3)
        return true;
    // Both queries below leave this ID out, so that student's own number isn't reported as a
    // duplicate.
    const int excluded = ExcludedStudent(card);
    for (const RegNumberField& f : kRegNumberFields) {
        // Rows are found by caption, so a page without that caption skips the check for its
        // number.
        const std::optional<int> row = FindCaption(QString::fromUtf8(f.caption), card.Page(f.page));
        if (!row)
            continue;
        const QString text = card.Text(f.page, *row);
        // Two blanks count as filled for REGNOM and go on to the query, while the other three
        // numbers are skipped.
        if (f.filledAsTyped ? text.isEmpty() : TrimBlanks(text).isEmpty())
            continue;
        const QString column = QString::fromUtf8(f.column);
        // The order matches the two question marks in both queries: the ID, then the number. Only
        // the column name, taken from the fixed table, is put into the SQL text.
        const dao::Params params{dao::FieldValue(excluded), dao::FieldValue(text)};
        const auto count = TryGetSqlValue(
            QStringLiteral("SELECT Count(ID) AS st FROM SPSTUD WHERE ID<>? AND %1=?").arg(column), QStringLiteral("st"),
            params);
        if (!count) {
            CheckFailed(card, f.caption);
            return false;
        }
        if (count->toLong() <= 0)
            continue;
        QString name;
        QString group;
        try {
            auto rs = AppDatabase->OpenRecordset(
                QStringLiteral("SELECT TOP 1 Trim(SPSTUD.FAM & IIf(SPSTUD.IM<>\"\",\" \" & SPSTUD.IM,\"\") & "
                               "IIf(SPSTUD.OTCH<>\"\",\" \" & SPSTUD.OTCH,\"\")) AS st, SPGRUP.NAIM AS gr "
                               "FROM SPSTUD LEFT JOIN SPGRUP ON SPSTUD.IDG=SPGRUP.IDG "
                               "WHERE SPSTUD.ID<>? AND SPSTUD.%1=? ORDER BY SPSTUD.ID")
                    .arg(column),
                dao::dbOpenSnapshot, params);
            // The holder may be gone since the count was taken; the question is then asked with an
            // empty name and group.
            if (!rs->Eof()) {
                name = rs->Fields(QStringLiteral("st")).Value().toString();
                group = rs->Fields(QStringLiteral("gr")).Value().toString();
            }
        } catch (...) {
            CheckFailed(card, f.caption);
            return false;
        }
        // The diploma number is proposed within a group, the other three by their kind.
        const std::optional<QString> next = f.kind < 0 ? TryNextDiplomaNumber(SuggestionGroup(card), 1, excluded)
                                                       : TryNextRegNumber(f.kind, excluded);
        if (!next) {
            CheckFailed(card, f.caption);
            return false;
        }
        const QString question =
            QString::fromUtf8(f.message) + name + QStringLiteral("\" в группе \"") + group +
            QStringLiteral("\". Рекомендуем Вам исправить номер, следующий регистрационный номер по порядку: ") + *next +
            QStringLiteral(". \"Да\" - вписать этот номер, \"Нет\" - исправить вручную, \"Отмена\" - сохранить "
                           "повторяющийся номер.");
        // "Отмена" stores the repeated number: "Нет" is the answer that changes nothing.
        const ui::Answer a = ui::Dialogs::Message(question, ui::Buttons::YesNoCancel, ui::Icon::Question, {},
                                                  card.DialogParent(), ui::Answer::Yes, ui::SafeAnswer{ui::Answer::No});
        if (a == ui::Answer::Cancel)
            continue;
        if (a == ui::Answer::Yes) {
            // A written proposal lets the loop go on to the next number. A refused one falls
            // through to the focus and false below, so the save stops just as it does after "Нет".
            if (WriteProposal(card, f.page, *row, *next))
                continue;
            ui::Dialogs::Message(QStringLiteral("Номер ") + *next + QStringLiteral(" не помещается в поле \"") +
                                     QString::fromUtf8(f.caption) + QStringLiteral("\". Исправьте номер вручную."),
                                 ui::Buttons::OK, ui::Icon::Warning, {}, card.DialogParent());
        }
        FocusIfShown(card, f.page, *row);
        return false;
    }
    // Reached once each number was absent, empty, unique, replaced or deliberately kept.
    return true;
}

void SexListEntered(CardFields& card, int row)
{
    if (card.Kind() != 3 || card.RecordId() != 0 || card.IsCopy() || card.Loading())
        return;
    if (!card.Text(0, row).trimmed().isEmpty())
        return;
    const NameRows names = StudentNameRows(card.Page(0), false);
    QString fam = names.surname ? card.Text(0, *names.surname) : QString();
    QString im = names.firstName ? card.Text(0, *names.firstName) : QString();
    QString otch = names.patronymic ? card.Text(0, *names.patronymic) : QString();
    const int guess = ОпределитьПол(fam, im, otch);
    // The card is marked as changed only when the list accepted the guessed entry.
    if (card.SelectListData(0, row, SexListData(guess)))
        card.SetModified();
}

void InstallStudentRules(CardHooks& hooks)
{
    hooks.nextDiplomaNumber = [](int groupId, int kind) { return NextDiplomaNumber(groupId, kind); };
    hooks.declineEnding = [](const QString& word, int mode) { return DeclineEnding(word, mode); };
    hooks.fillButton = FillCardFromReferences;
    hooks.certificateButton = MedClick;
    hooks.svidButton = SvidClick;
    hooks.dokPkButton = DokPkClick;
    hooks.sexListEntered = SexListEntered;
    hooks.checkStudentRegNumbers = CheckStudentRegNumbers;
    hooks.copyStudentGrades = CopyStudentGrades;
}

}  // namespace card
