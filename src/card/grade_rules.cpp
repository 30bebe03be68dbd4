/*
 * Checks final-grade, curriculum and discipline cards before they are saved, and offers to insert
 * a sub-heading row after a saved discipline row. InstallGradeAndReceiptRules puts these functions
 * into CardHooks, through which they are reached. A check returns false to stop the save; it finds
 * fields on page 0 by caption and asks the user about doubtful values. The offer works on keys
 * held outside the card: NoteGradeRowKeys puts the parent key into g_parentId and the row key into
 * app::CurRecordId, and OfferSubheaderRow reads both, so the keys have to be noted first.
 */
#include "card/grade_rules.h"

#include "card/blank_receipt.h"
#include "card/dependent_fields.h"
#include "data/app_database.h"
#include "data/repairs.h"
#include "platform/dao/database.h"
#include "platform/ui/dialogs.h"
#include "shell/app_state.h"

#include <optional>

namespace card {

namespace {

// Captions handed to FindCaption to locate a field's row on page 0. A caption that is not found is
// handled as an absent field, so a caption changed on the card has to be changed here too, or its
// check silently loses the field.
const QString kDiscipline = QStringLiteral("Дисциплина");
const QString kStudent = QStringLiteral("! Студент");
const QString kGrade = QStringLiteral("Итоговая оценка");
const QString kDocumentKind = QStringLiteral("Вид документа");
const QString kExtraTextHeading = QStringLiteral("Дополнительный текст (добавляется в 1-й графе бланка):");
const QString kDisciplineNameRu = QStringLiteral("! (рус.)");

// Discipline names compared with sppred.naim by exact, case-sensitive equality. The two
// sub-headings are also looked up by name when the new row is built, so these strings and the
// reference table have to agree to the letter, the colon included.
const QString kSubheading = QStringLiteral("в том числе:");
const QString kClassroomSubheading = QStringLiteral("в том числе аудиторных часов:");
const QString kTheoryTotal = QStringLiteral("ВСЕГО часов теоретического обучения:");
const QString kAttestation = QStringLiteral("Государственная (итоговая) аттестация");
const QString kPractice = QStringLiteral("Учебная и производственные практики");

// Parent key of the row last noted: EXAM.ID for a final grade, SPNAGR.IDG for a curriculum row. It
// outlives the card and keeps its value until it is noted or set again; it starts at 0.
int g_parentId = 0;

// The family of a final-grade row the opener shows (EXAM.VidDokum).
int OpenerGradeFamily()
{
    // Families 0 and 1 both give 0, and higher ones move down by one: 3 gives 2.
    return app::CurDocFamily == 0 ? 0 : app::CurDocFamily - 1;
}

// The key a duplicate query leaves out. An edited row must not be reported as a duplicate of
// itself, while a copy passes 0 so that the row it was copied from still counts as one.
int ExcludedId(const CardFields& card)
{
    return card.IsCopy() ? 0 : card.RecordId();
}

// The text with the blanks (spaces only) at both ends removed.
QString TrimBlanks(const QString& text)
{
    // Two indexes close in from both ends and stop at the first character that is not a space.
    // Line breaks survive, which QString::trimmed would not allow: "  a\n " gives "a\n", and
    // EndsWithNewLine depends on that. Text of spaces alone makes the indexes meet and gives an
    // empty string.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

// Asks whether to go on despite a finding. No is both the default and the safe answer, so a save
// continues past the finding on an explicit Yes.
ui::Answer AskStop(CardFields& card, const QString& text)
{
    return ui::Dialogs::Message(text, ui::Buttons::YesNo, ui::Icon::Warning, {}, card.DialogParent(), ui::Answer::No,
                                ui::SafeAnswer{ui::Answer::No});
}

// One value of the first row of a check query; Empty when there is no row. A failure shows why the
// check could not be made and gives nullopt: the caller stops.
std::optional<dao::FieldValue> CheckQuery(CardFields& card, const QString& sql, const QString& field,
                                          const dao::Params& params)
{
    try {
        const auto db = AppDatabase;
        // A missing or closed database is thrown as a DaoError so that it takes the same path as a
        // failed query: one message, then nullopt.
        if (!db || !db->IsOpen())
            throw dao::DaoError::Make(dao::err::ObjectClosed);
        auto value = db->FirstRowValue(sql, field, params);
        // No row becomes an empty value, which differs from nullopt: empty means the check ran and
        // found nothing, nullopt means it could not run.
        return value ? *value : dao::FieldValue();
    } catch (const dao::DaoError& e) {
        ui::Dialogs::Message(QStringLiteral("Не удалось проверить, нет ли такой дисциплины в списке. Ошибка: ") +
                                 QString::number(e.number()) + QLatin1Char(' ') + e.description(),
                             ui::Buttons::OK, ui::Icon::Warning, {}, card.DialogParent());
        return std::nullopt;
    }
}

// The question on trailing empty lines of one text field; No trims them. Never stops the save.
void TrailingEmptyLines(CardFields& card, int row, const QString& question)
{
    // Accepts the -1 that ExtraTextRows gives for an absent heading, and also a row past the end
    // of the page, which heading + 1 or + 2 can reach when the heading stands near the bottom.
    if (row < 0 || row >= int(card.Page(0).size()))
        return;
    const QString text = card.Text(0, row);
    if (!EndsWithNewLine(text))
        return;
    // "Да" keeps the text as it is.
    if (ui::Dialogs::Message(question, ui::Buttons::YesNo, ui::Icon::Warning, {}, card.DialogParent(), ui::Answer::No,
                             ui::SafeAnswer{ui::Answer::Yes}) == ui::Answer::No)
        card.SetText(0, row, TrimTrailingNewLines(text));
}

// Rows of the two extra-text fields (Russian, Kazakh) under their heading; -1 when absent.
std::pair<int, int> ExtraTextRows(const CardFields& card)
{
    const auto heading = FindCaption(kExtraTextHeading, card.Page(0));
    if (!heading)
        return {-1, -1};
    return {*heading + 1, *heading + 2};
}

// A list row's choice: its item data, or nullopt when nothing is chosen.
std::optional<qint64> Chosen(const CardFields& card, std::optional<int> row)
{
    // Nullopt covers three cases: the field is absent, nothing is selected, or the selected item
    // carries no item data. A returned value therefore proves that the row exists, and callers
    // dereference it without another test.
    if (!row || card.ListIndex(0, *row) < 0)
        return std::nullopt;
    return card.ListData(0, *row);
}

// The empty-discipline question (its text differs per table); true = go on.
bool DisciplineChosenOrAccepted(CardFields& card, std::optional<int> row, const QString& question)
{
    // Reached when Chosen gave nothing. An absent field also leads to the question, but then there
    // is no row to put the focus on after a No.
    if (row && card.ListIndex(0, *row) >= 0)
        return true;
    if (AskStop(card, question) == ui::Answer::Yes)
        return true;
    if (row)
        card.Focus(0, *row);
    return false;
}

const QString kExtraTextQuestion = QStringLiteral(
    "Дополнительный текст наименования дисциплины содержит в конце пустую строку (либо состоит только из пустой "
    "строки). Необходимы ли в выходном документе после выбранной здесь дисциплины пустые строки? Если пустые строки "
    "нужны - нажмите \"Да\", если пустые строки не нужны и требуется их сейчас автоматически удалить - нажмите \"Нет\"?");

}  // namespace

// Spaces after the last line break are ignored: "abc\r\n  " counts as ending with a new line,
// while "abc  ", an empty text and one of spaces alone do not. The last test accepts a lone CR or
// LF as well as the pair.
bool EndsWithNewLine(const QString& text)
{
    const QString t = TrimBlanks(text);
    if (t.size() >= 2 && t.endsWith(QLatin1String("\r\n")))
        return true;
    return !t.isEmpty() && (t.endsWith(QLatin1Char('\r')) || t.endsWith(QLatin1Char('\n')));
}

QString TrimTrailingNewLines(const QString& text)
{
    // Walks back over CR, LF and spaces in any mix, so several empty lines go at once: "abc\r\n
    // \r\n" is cut to "abc". Leading blanks and inner line breaks stay, and a text made of nothing
    // else becomes empty.
    qsizetype end = text.size();
    while (end > 0) {
        const QChar c = text.at(end - 1);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n') && c != QLatin1Char(' '))
            break;
        --end;
    }
    return text.left(end);
}

// Runs the checks that can stop the save first (duplicate or empty discipline, then empty grade)
// and the trimming questions last, so the card's text is not altered when an earlier answer stops
// the save. On a stop the focus goes to the field concerned, if the card has it.
bool CheckFinalGradeRow(CardFields& card)
{
    const PageTable page = card.Page(0);
    const auto disciplineRow = FindCaption(kDiscipline, page);
    if (const auto discipline = Chosen(card, disciplineRow)) {
        const auto studentRow = FindCaption(kStudent, page);
        // Without a student field, or without a choice in it, the duplicate query runs with
        // student 0.
        const qint64 student = studentRow ? card.ListData(0, *studentRow).value_or(0) : 0;
        const auto found = CheckQuery(
            card, QStringLiteral("SELECT IDD FROM EXAM WHERE ID=? AND IDD=? AND IDE<>? AND viddokum=?;"),
            QStringLiteral("IDD"),
            {dao::FieldValue(student), dao::FieldValue(*discipline), dao::FieldValue(ExcludedId(card)),
             dao::FieldValue(OpenerGradeFamily())});
        // A check that could not be made stops the save just as a refused duplicate does;
        // CheckQuery has already shown the reason.
        if (!found) {
            card.Focus(0, *disciplineRow);
            return false;
        }
        // The query returns the discipline key itself, so a positive number means another row of
        // the same student and family already has it. The empty value for no row is not positive
        // and passes.
        if (found->toDouble() > 0 &&
            AskStop(card, QStringLiteral("Такая дисциплина (строка) уже имеется в этом списке у данного студента. "
                                         "Вы хотите ввести еще одну строку с таким же наименованием?")) != ui::Answer::Yes) {
            card.Focus(0, *disciplineRow);
            return false;
        }
    } else if (!DisciplineChosenOrAccepted(
                   card, disciplineRow,
                   QStringLiteral("Наименование дисциплины не заполнено. Если в этой строке необходима оценка, то такая "
                                  "строка будет распечатана в документах, но не будет видна в итоговой ведомости оценок. "
                                  "Продолжить?"))) {
        return false;
    }

    // A missing grade is a matter for a question, not an error: Yes saves the row without one. A
    // card without the grade field skips the question.
    const auto gradeRow = FindCaption(kGrade, page);
    if (gradeRow && card.ListIndex(0, *gradeRow) < 0) {
        if (AskStop(card, QStringLiteral("Оценка не была введена. Продолжить?")) != ui::Answer::Yes) {
            card.Focus(0, *gradeRow);
            return false;
        }
    }

    const auto [ru, kz] = ExtraTextRows(card);
    TrailingEmptyLines(card, ru, kExtraTextQuestion);
    TrailingEmptyLines(card, kz, kExtraTextQuestion);
    return true;
}

// The counterpart of CheckFinalGradeRow for SPNAGR. Duplicates are sought within the current
// group, and the document kind comes from the card's own field instead of the opener's family, so
// the same discipline may stand once under each kind without a question.
bool CheckCurriculumRow(CardFields& card)
{
    const PageTable page = card.Page(0);
    const auto disciplineRow = FindCaption(kDiscipline, page);
    if (const auto discipline = Chosen(card, disciplineRow)) {
        const auto kindRow = FindCaption(kDocumentKind, page);
        const qint64 docKind = kindRow ? card.ListData(0, *kindRow).value_or(0) : 0;
        const auto found = CheckQuery(
            card, QStringLiteral("SELECT IDN FROM SPNAGR WHERE IDG=? AND IDD=? AND IDN<>? AND VidDokum=?;"),
            QStringLiteral("IDN"),
            {dao::FieldValue(app::CurGroupId), dao::FieldValue(*discipline), dao::FieldValue(ExcludedId(card)),
             dao::FieldValue(docKind)});
        if (!found) {
            card.Focus(0, *disciplineRow);
            return false;
        }
        if (found->toDouble() > 0 &&
            AskStop(card, QStringLiteral("Такая дисциплина (строка) уже имеется в учебном плане данной группы. Вы "
                                         "хотите ввести еще одну строку с таким же наименованием?")) != ui::Answer::Yes) {
            card.Focus(0, *disciplineRow);
            return false;
        }
    } else if (!DisciplineChosenOrAccepted(
                   card, disciplineRow,
                   QStringLiteral("Наименование дисциплины не заполнено. Если в этой строке будет необходима оценка, то "
                                  "такая строка будет распечатана в документах, но не будет видна в итоговой ведомости "
                                  "оценок. Продолжить?"))) {
        return false;
    }

    // Each language has its own question here, so the user knows which of the two fields would be
    // trimmed.
    const auto [ru, kz] = ExtraTextRows(card);
    TrailingEmptyLines(
        card, ru,
        QStringLiteral("Дополнительный текст наименования дисциплины на русском языке содержит в конце пустую строку "
                       "(либо состоит только из пустой строки). Необходимы ли в выходном документе после выбранной "
                       "здесь дисциплины пустые строки? Если пустые строки нужны - нажмите \"Да\", если пустые строки "
                       "не нужны и требуется их сейчас автоматически удалить - нажмите \"Нет\"?"));
    TrailingEmptyLines(
        card, kz,
        QStringLiteral("Дополнительный текст наименования дисциплины на казахском языке содержит в конце пустую строку "
                       "(либо состоит только из пустой строки). Необходимы ли в выходном документе после выбранной "
                       "здесь дисциплины пустые строки? Если пустые строки нужны - нажмите \"Да\", если пустые строки "
                       "не нужны и требуется их сейчас автоматически удалить - нажмите \"Нет\"?"));
    return true;
}

// Returns true on every path: the question may trim the Russian name but does not stop the save.
bool CheckDisciplineRow(CardFields& card)
{
    const auto row = FindCaption(kDisciplineNameRu, card.Page(0));
    if (row)
        TrailingEmptyLines(
            card, *row,
            QStringLiteral("Наименование дисциплины содержит в конце пустую строку (либо состоит только из пустой "
                           "строки). Необходимы ли в выходном документе после выбранной здесь дисциплины пустые строки? "
                           "Если пустые строки нужны - нажмите \"Да\", если пустые строки не нужны и требуется их сейчас "
                           "автоматически удалить - нажмите \"Нет\"?"));
    return true;
}

// Takes the keys from the row's recordset for the later sub-heading offer. Kind 0 is a final-grade
// row and kind 5 a curriculum row; other kinds leave the keys alone.
void NoteGradeRowKeys(CardFields& card, dao::Recordset& row)
{
    try {
        if (card.Kind() == 0) {
            g_parentId = row.Fields(QStringLiteral("ID")).Value().toLong();
            app::CurRecordId = row.Fields(QStringLiteral("IDE")).Value().toLong();
        } else if (card.Kind() == 5) {
            g_parentId = row.Fields(QStringLiteral("IDG")).Value().toLong();
            // For a curriculum row the current record key is replaced when the card is saved as a
            // new row; otherwise app::CurRecordId stays as it was.
            if (card.SaveAsNew())
                app::CurRecordId = row.Fields(QStringLiteral("IDN")).Value().toLong();
        }
    } catch (const dao::DaoError&) {
        // A row without these columns keeps the keys it had.
    }
}

int NotedParentId()
{
    return g_parentId;
}

void SetNotedParentId(int parentId)
{
    g_parentId = parentId;
}

// Works on a row that is already saved: its order is read back from the table by app::CurRecordId.
// Returns without a message when the card's kind, the discipline or the neighbouring row gives no
// reason for an offer.
void OfferSubheaderRow(CardFields& card)
{
    const int kind = card.Kind();
    if (kind != 0 && kind != 5)
        return;
    const auto db = AppDatabase;
    if (!db || !db->IsOpen())
        return;
    // Both tables share one algorithm and differ in their names and keys. The names joined into
    // the SQL below come from these literals, while values go in as parameters.
    const bool exam = kind == 0;
    const QString table = exam ? QStringLiteral("exam") : QStringLiteral("spnagr");
    const QString key = exam ? QStringLiteral("ide") : QStringLiteral("idn");
    const QString parent = exam ? QStringLiteral("id") : QStringLiteral("idg");
    const int parentId = g_parentId;

    const auto disciplineRow = FindCaption(kDiscipline, card.Page(0));
    const auto discipline = Chosen(card, disciplineRow);
    if (!discipline)
        return;
    const QString listText = TrimBlanks(card.Text(0, *disciplineRow));

    // The offer is a convenience: a query that cannot be answered ends it without a word.
    const auto name = TryGetSqlValue(QStringLiteral("SELECT naim FROM sppred WHERE idd=?;"), QStringLiteral("naim"),
                                     {dao::FieldValue(*discipline)});
    const auto flagged = TryGetSqlValue(QStringLiteral("SELECT isNotPred FROM sppred WHERE idd=?;"),
                                        QStringLiteral("isNotPred"), {dao::FieldValue(*discipline)});
    if (!name || !flagged)
        return;
    const QString n = name->toString();
    // Two names open a sub-list whatever their flag says. Other disciplines need isNotPred set,
    // and the two sub-headings are excluded although they may carry that flag; otherwise a
    // sub-heading just saved would bring an offer of another one below it.
    const bool opens = n == kPractice || n == kAttestation ||
                       (flagged->toBool() && n != kSubheading && n != kClassroomSubheading);
    if (!opens)
        return;
    // The theory total gets the classroom-hours sub-heading, the other openers the general one.
    const QString subheading = n == kTheoryTotal ? kClassroomSubheading : kSubheading;

    // The saved row's order and family; a row without an order has no place to insert after.
    const dao::Params own{dao::FieldValue(app::CurRecordId)};
    const auto sort = TryGetSqlValue(QStringLiteral("SELECT sort FROM ") + table + QStringLiteral(" WHERE ") + key +
                                         QStringLiteral("=?;"),
                                     QStringLiteral("sort"), own);
    if (!sort || sort->isNull() || (sort->isText() && sort->toString().isEmpty()))
        return;
    const std::int32_t r = sort->toLong();
    dao::FieldValue family(OpenerGradeFamily());
    // A curriculum row's family is read from the saved row, because it was chosen on the card. A
    // grade row uses the opener's family, as its duplicate check does.
    if (!exam) {
        const auto saved = TryGetSqlValue(QStringLiteral("SELECT VidDokum FROM spnagr WHERE idn=?;"),
                                          QStringLiteral("VidDokum"), own);
        if (!saved)
            return;
        family = *saved;
    }

    // Already there: the next row of the same list (parent and family) is the sub-heading.
    const auto next = TryGetSqlValue(QStringLiteral("SELECT sppred.naim AS naim FROM ") + table +
                                         QStringLiteral(" LEFT JOIN sppred ON sppred.idd=") + table +
                                         QStringLiteral(".idd WHERE ") + table + QStringLiteral(".sort>? AND ") + table +
                                         QStringLiteral(".") + parent + QStringLiteral("=? AND ") + table +
                                         QStringLiteral(".viddokum=? ORDER BY ") + table + QStringLiteral(".sort;"),
                                     QStringLiteral("naim"), {dao::FieldValue(r), dao::FieldValue(parentId), family});
    if (!next || next->toString() == subheading)
        return;

    // Yes is the default button, but the safe answer is No, so no row is inserted without the
    // user's consent.
    if (ui::Dialogs::Message(QStringLiteral("Добавить после строки \"") + listText + QStringLiteral("\" строку \"") +
                                 subheading + QStringLiteral("\"?"),
                             ui::Buttons::YesNo, ui::Icon::Question, {}, card.DialogParent(),
                             ui::Answer::Yes, ui::SafeAnswer{ui::Answer::No}) != ui::Answer::Yes)
        return;

    // The sub-heading must itself be an entry of sppred with isNotPred set, since the new row
    // refers to it by idd. With several entries of the same name the lowest idd is taken.
    const auto subheadingId = TryGetSqlValue(
        QStringLiteral("SELECT idd FROM sppred WHERE isNotPred<>0 AND naim=? ORDER BY idd;"), QStringLiteral("idd"),
        {dao::FieldValue(subheading)});
    if (!subheadingId || subheadingId->toDouble() == 0) {
        ui::Dialogs::Message(QStringLiteral("Строка \"") + subheading +
                                 QStringLiteral("\" не добавлена, так как такой предмет не найден в справочнике "
                                                "дисциплин."),
                             ui::Buttons::OK, ui::Icon::Information, {}, card.DialogParent());
        return;
    }

    // Room and the new row go together or not at all.
    bool inTransaction = false;
    try {
        db->BeginTrans();
        // Set after BeginTrans has succeeded, so that a failure to begin does not lead to a
        // rollback of a transaction that was not opened here.
        inTransaction = true;
        const auto following = db->FirstRowValue(QStringLiteral("SELECT sort FROM ") + table + QStringLiteral(" WHERE ") +
                                                     parent + QStringLiteral("=? AND sort>? ORDER BY sort;"),
                                                 QStringLiteral("sort"), {dao::FieldValue(parentId), dao::FieldValue(r)});
        // Rows are shifted when the place right after the saved row is taken. With r = 5, a next
        // row at 6 calls for a shift before 6 can be used, while a next row at 8, or none, leaves
        // 6 free. The search goes by parent alone, so a row of another family occupies a place
        // too.
        if (following && !following->isNull() && following->toDouble() == double(r) + 1) {
            if (!ShiftSortOrder(*db, r, parentId, table)) {
                // It has shown its message; after a full disk the database has already taken the
                // transaction back.
                if (db->TransactionLevel() > 0)
                    db->Rollback();
                return;
            }
        }
        QStringList columns{QStringLiteral("SORT"), parent.toUpper(), QStringLiteral("IDD"), QStringLiteral("VidDokum")};
        // Values stand in the order of the column names above, and the INSERT pairs them by
        // position; a column added to one list needs its value at the same place in the other.
        dao::Params values{dao::FieldValue(r + 1), dao::FieldValue(parentId), *subheadingId, family};
        // The classroom sub-heading of a grade list also gets a grade: the first spball entry
        // whose name and mark are the letter x, in either its Latin or its Cyrillic form. When
        // there is none, the row is inserted without IDB.
        if (exam && n == kTheoryTotal) {
            const auto grade = db->FirstRowValue(
                QStringLiteral("SELECT idb FROM spball WHERE (naim=\"x\" OR naim=\"х\") AND (ocen=\"x\" OR ocen=\"х\") "
                               "ORDER BY idb;"),
                QStringLiteral("idb"));
            if (grade && grade->toDouble() != 0) {
                // Column and value both go to the front, which keeps the two lists in step.
                columns.prepend(QStringLiteral("IDB"));
                values.insert(values.begin(), *grade);
            }
        }
        // One placeholder for each column, so the statement fits with or without IDB: four columns
        // give "?, ?, ?, ?".
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        db->Execute(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) +
                        QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QStringLiteral(");"),
                    values);
        db->CommitTrans();
    } catch (const dao::DaoError& e) {
        // Reached when a step after BeginTrans failed, the commit included. An error in the
        // rollback itself is swallowed so that the message below still reports the original one.
        // The discipline row saved earlier is not part of this transaction.
        if (inTransaction) {
            try {
                db->Rollback();
            } catch (...) {
            }
        }
        ui::Dialogs::Message(QStringLiteral("Не удалось добавить строку. Ошибка: ") + QString::number(e.number()) +
                                 QLatin1Char(' ') + e.description(),
                             ui::Buttons::OK, ui::Icon::Warning, {}, card.DialogParent());
    }
}

// Fills the five hooks defined here, then passes the same object to the blank-receipt and
// dependent-field rules so that they can add their own. A caller needs this one call to set up all
// three groups.
void InstallGradeAndReceiptRules(CardHooks& hooks)
{
    hooks.checkFinalGradeRow = CheckFinalGradeRow;
    hooks.checkCurriculumRow = CheckCurriculumRow;
    hooks.checkDisciplineRow = CheckDisciplineRow;
    hooks.noteGradeRowKeys = NoteGradeRowKeys;
    hooks.offerSubheaderRow = OfferSubheaderRow;
    InstallBlankReceiptRules(hooks);
    InstallDependentFieldRules(hooks);
}

}  // namespace card
