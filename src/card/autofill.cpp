/*
 * Fills rows of a card with proposals from the reference tables, the number queries and the
 * declension of names. FillCardFromReferences picks the work by card kind, 3 for a student and 4
 * for a group, while the three click functions serve kind 3 alone. Rows are found by caption on a
 * numbered page, so a caption changed in the page table must be changed here too, or its proposal
 * is no longer written. Student proposals go through WriteProposal, which checks the length and
 * marks the card as modified; the group card asks the user first and then overwrites.
 */
#include "card/autofill.h"

#include "card/dative.h"
#include "card/numbering.h"
#include "data/app_database.h"
#include "platform/dao/database.h"
#include "platform/ui/dialogs.h"

namespace card {

namespace {

// The "! " mark belongs to the caption. ChosenGroup and DokPkClick share this constant so that
// both look for the same row.
const QString kGroupCaption = QStringLiteral("! Группа");

QString TrimBlanks(const QString& s)
{
    // Strips the plain space alone, unlike QString::trimmed(), so a row holding a tab does not
    // pass as empty in IsEmpty. For a text of blanks b reaches e, and the result is empty.
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b] == QLatin1Char(' '))
        ++b;
    while (e > b && s[e - 1] == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

std::optional<int> Row(const CardFields& card, int page, const char* caption)
{
    return FindCaption(QString::fromUtf8(caption), card.Page(page));
}

bool IsEmpty(const CardFields& card, int page, int row) { return TrimBlanks(card.Text(page, row)).isEmpty(); }

// Fills a text row that is empty with the proposal that `make` computes (only then); a proposal
// whose query failed (nullopt) leaves the row as it is.
template <typename Make>
void FillIfEmpty(CardFields& card, int page, std::optional<int> row, Make make)
{
    // The row is tested before it is dereferenced, so callers may pass the result of a failed
    // caption search. Filled rows also leave here, before make can run a query.
    if (!row || !IsEmpty(card, page, *row))
        return;
    const std::optional<QString> value = make();
    if (value)
        WriteProposal(card, page, *row, *value);
}

// The length of a Text column of SPSTUD or SPGRUP (0 for other types or an unknown column).
int ColumnSize(int kind, const QString& column)
{
    // Without an open database the size is 0, the same as for a failed lookup; WriteProposal reads
    // 0 as "no limit known" and relies on the limit in the field definition.
    if (column.isEmpty() || !AppDatabase)
        return 0;
    try {
        const auto def = AppDatabase->GetTableDef(kind == 4 ? QStringLiteral("SPGRUP") : QStringLiteral("SPSTUD"));
        const dao::FieldDef* f = def ? def->field(column) : nullptr;
        return f && f->type == dao::dbText ? f->size : 0;
    } catch (...) {
        return 0;
    }
}

void FillStudentCard(CardFields& card)
{
    const int group = SuggestionGroup(card);
    const int excluded = ExcludedStudent(card);
    // "(рус.)" occurs under several headings, so the row is looked up from its heading and not by
    // caption alone.
    FillIfEmpty(card, 2,
                FindCaptionAfter(QStringLiteral("Квалификация (если пусто - печатается из групп):"),
                                 QStringLiteral("(рус.)"), card.Page(2)),
                [&] { return std::optional<QString>(GetGroupQualification(group)); });
    // The second argument selects the number: 0 for the blank, 1 below for the registration
    // number. A failed query leaves its own row alone and does not stop the proposals after it.
    FillIfEmpty(card, 2, Row(card, 2, "Код, серия, номер бланка"),
                [&] { return TryNextDiplomaNumber(group, 0, excluded); });
    FillIfEmpty(card, 2, Row(card, 2, "Регистрационный номер"),
                [&] { return TryNextDiplomaNumber(group, 1, excluded); });
    // Both sets of rows lie on page 0 and differ by heading. The nominative rows are the source,
    // the dative rows the target.
    const NameRows nominative = StudentNameRows(card.Page(0), false);
    const NameRows dative = StudentNameRows(card.Page(0), true);
    const auto decline = [&](std::optional<int> from, int mode) {
        // A nominative row that was not found is declined as an empty text.
        return std::optional<QString>(DeclineEnding(from ? card.Text(0, *from) : QString(), mode));
    };
    FillIfEmpty(card, 0, dative.surname, [&] { return decline(nominative.surname, kSurname); });
    FillIfEmpty(card, 0, dative.firstName, [&] { return decline(nominative.firstName, kFirstName); });
    FillIfEmpty(card, 0, dative.patronymic, [&] { return decline(nominative.patronymic, kPatronymic); });
}

void FillGroupCard(CardFields& card)
{
    const std::optional<int> speciality = Row(card, 0, "! Специальность");
    // With no speciality chosen there is nothing to copy, so the question is not asked.
    if (!speciality || card.ListIndex(0, *speciality) < 0)
        return;
    const ui::Answer a = ui::Dialogs::Message(
        QStringLiteral("Вписать полное наименование специальности, квалификацию и нормативный срок обучения из "
                       "справочника специальностей? В документы эти данные будут вписываться из этого окна, то есть "
                       "из справочника групп, так как здесь можно ввести разные наименования специальностей, разные "
                       "квалификации и срок обучения для разных групп."),
        ui::Buttons::YesNo, ui::Icon::Question, {}, card.DialogParent(), ui::Answer::OK, ui::SafeAnswer{ui::Answer::No});
    if (a != ui::Answer::Yes)
        return;
    const qint64 ido = card.ListData(0, *speciality).value_or(0);
    // Russian and Kazakh columns alternate, and the loop at the end depends on it: i / 2 picks the
    // heading and i % 2 the language. For i = 3, MEMOKZ's counterpart KVALKZ goes to the second
    // heading, row "(каз.)".
    static const char* const kColumns[] = {"MEMO", "MEMOKZ", "KVAL", "KVALKZ", "NormTime", "NormTimeKZ"};
    // All six values are collected before the first row is written, so a query that fails halfway
    // leaves no mix of old and new texts.
    QString values[6];
    if (!AppDatabase)
        return;
    try {
        auto rs = AppDatabase->OpenRecordset(
            QStringLiteral("SELECT MEMO, MEMOKZ, KVAL, KVALKZ, NormTime, NormTimeKZ FROM SPOTD WHERE IDO=?"),
            dao::dbOpenSnapshot, {dao::FieldValue(ido)});
        if (!rs->Eof()) {
            for (int i = 0; i < 6; ++i)
                values[i] = rs->Fields(QString::fromUtf8(kColumns[i])).Value().toString();
        }
    } catch (...) {
        return;  // the fields stay as they are
    }
    const PageTable page = card.Page(0);
    const QString headings[] = {QStringLiteral("! Наименование специальности (уточненное):"),
                                QStringLiteral("! Квалификация (уточненная):"),
                                QStringLiteral("Нормативный срок обучения по очной форме:")};
    for (int i = 0; i < 6; ++i) {
        const QString caption = i % 2 == 0 ? QStringLiteral("(рус.)") : QStringLiteral("(каз.)");
        if (const std::optional<int> row = FindCaptionAfter(headings[i / 2], caption, page)) {
            // Filled rows are overwritten too, since the user has agreed. Equal texts are skipped
            // so that they do not mark the card as modified.
            if (card.Text(0, *row) != values[i]) {
                card.SetText(0, *row, values[i]);
                card.SetModified();
            }
        }
    }
}

}  // namespace

std::optional<int> FindCaptionAfter(const QString& heading, const QString& caption, PageTable page)
{
    const std::optional<int> h = FindCaption(heading, page);
    if (!h)
        return std::nullopt;
    // The mark of a required field does not count: "! (рус.)" is the row of "(рус.)".
    const auto unmarked = [](QString s) {
        if (s.startsWith(QStringLiteral("! ")))
            s.remove(0, 2);
        return s.toUpper();
    };
    // The mark is taken off both sides and letter case is ignored.
    const QString wanted = unmarked(caption);
    // Takes the first match below the heading: with "(рус.)" in rows 5 and 10, a heading in row 9
    // gives 10. The search runs to the end of the page, not to the next heading, so each section
    // must hold the caption asked of it.
    for (std::size_t i = std::size_t(*h) + 1; i < page.size(); ++i) {
        if (unmarked(QString::fromUtf8(page[i].caption)) == wanted)
            return int(i);
    }
    return std::nullopt;
}

NameRows StudentNameRows(PageTable page0, bool dative)
{
    const QString heading = dative ? QStringLiteral("ФИО в дательном падеже на русском языке:")
                                   : QStringLiteral("ФИО в именительном падеже на русском языке:");
    // Each row is searched for separately, so one may be missing while the others are found.
    return {FindCaptionAfter(heading, QStringLiteral("! Фамилия (рус.)"), page0),
            FindCaptionAfter(heading, QStringLiteral("Имя (рус.)"), page0),
            FindCaptionAfter(heading, QStringLiteral("Отчество (рус.)"), page0)};
}

int ChosenGroup(const CardFields& card)
{
    const std::optional<int> row = FindCaption(kGroupCaption, card.Page(0));
    // 0 means no group, whether the row is missing or its list has no data for the choice.
    return row ? int(card.ListData(0, *row).value_or(0)) : 0;
}

int SuggestionGroup(const CardFields& card)
{
    // The group the card was opened from wins over the one chosen in it: opener 12 and chosen 7
    // give 12, opener 0 gives 7. A negative choice becomes 0.
    if (card.OpenerGroupId() > 0)
        return card.OpenerGroupId();
    const int chosen = ChosenGroup(card);
    return chosen > 0 ? chosen : 0;
}

bool WriteProposal(CardFields& card, int page, int row, const QString& text)
{
    const PageTable table = card.Page(page);
    if (row < 0 || row >= int(table.size()))
        return false;
    const FieldDef& def = table[std::size_t(row)];
    int limit = ColumnSize(card.Kind(), QString::fromUtf8(def.field));
    // The smaller positive limit applies: column 20 and param 15 give 15, column 20 and param 0
    // give 20, an unknown column and param 15 give 15.
    if ((def.kind == kText || def.kind == kMemo) && def.param > 0 && (limit == 0 || def.param < limit))
        limit = def.param;
    // A text that is too long is refused whole, not shortened, as a cut number would be a
    // different number.
    if (limit > 0 && text.size() > limit)
        return false;
    // A text already in place still returns true, but does not mark the card as modified.
    if (card.Text(page, row) != text) {
        card.SetText(page, row, text);
        card.SetModified();
    }
    return true;
}

void FillCardFromReferences(CardFields& card)
{
    if (card.Kind() == 3)
        FillStudentCard(card);
    else if (card.Kind() == 4)
        FillGroupCard(card);
}

void MedClick(CardFields& card)
{
    if (card.Kind() != 3)
        return;
    // Taken once for both number queries. The two rows are filled independently, so one can get
    // its number when the other is filled or its query fails.
    const int excluded = ExcludedStudent(card);
    FillIfEmpty(card, 6, Row(card, 6, "Регистрационный номер сертификата"),
                [&] { return TryNextRegNumber(kRegMed, excluded); });
    FillIfEmpty(card, 6, Row(card, 6, "Серия и номер бланка сертификата"),
                [&] { return TryNextRegNumber(kNomMed, excluded); });
}

void SvidClick(CardFields& card)
{
    if (card.Kind() != 3)
        return;
    const int excluded = ExcludedStudent(card);
    FillIfEmpty(card, 5, Row(card, 5, "Регистрационный номер свидетельства"),
                [&] { return TryNextRegNumber(kRegSvid, excluded); });
}

void DokPkClick(CardFields& card)
{
    if (card.Kind() != 3)
        return;
    const std::optional<int> doc = Row(card, 4, "Регистрационный номер документа");
    // Comes before the query and the messages, so a row already filled causes neither.
    if (!doc || !IsEmpty(card, 4, *doc))
        return;
    const std::optional<int> groupRow = FindCaption(kGroupCaption, card.Page(0));
    const QString groupName = groupRow ? card.Text(0, *groupRow) : QString();
    const std::optional<std::int32_t> withPeriod = TryGetRecordCount(
        QStringLiteral("SELECT IDG FROM SPGRUP WHERE IDG=? AND NOT date_S IS NULL AND NOT date_Po IS NULL"),
        {dao::FieldValue(ChosenGroup(card))});
    // No value means that the query failed, while 0 below means that no such group has both dates;
    // the user gets a different message for each.
    if (!withPeriod) {
        ui::Dialogs::Message(QStringLiteral("Не удалось проверить период переподготовки у группы \"") + groupName +
                                 QStringLiteral("\". Номера не вписаны."),
                             ui::Buttons::OK, ui::Icon::Warning, {}, card.DialogParent());
        return;
    }
    if (*withPeriod <= 0) {
        ui::Dialogs::Message(QStringLiteral("Сначала укажите период переподготовки у группы \"") + groupName +
                                 QStringLiteral("\"."),
                             ui::Buttons::OK, ui::Icon::Warning, {}, card.DialogParent());
        return;
    }
    // Asked for once, so that both rows below receive the same number.
    const std::optional<QString> next = TryNextRegNumber(kRegDoc, ExcludedStudent(card));
    if (!next)
        return;
    WriteProposal(card, 4, *doc, *next);
    // WriteProposal does not look whether the row is empty, so this row takes the new number even
    // if it held another.
    if (const std::optional<int> ud = Row(card, 4, "Регистрационный номер удостоверения"))
        WriteProposal(card, 4, *ud, *next);
}

}  // namespace card
