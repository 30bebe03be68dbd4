/*
 * Ties the number of the blank a document is printed on to the student's row and, when the
 * register is in use, to the register of blanks. LoadBlankNumbers proposes numbers, ReserveBlanks
 * marks a blank issued and writes off the one it replaces, and SaveBlankNumbers stores the numbers
 * in the student's row. ReserveBlanks has to come before SaveBlankNumbers, because it finds the
 * replaced blank by the number the row still holds. Both add the earlier values to the caller's
 * Reservation, from which the undo functions restore the rows, and which can be kept as JSON text
 * in between.
 */
#include "print/blank_register.h"

#include "data/app_database.h"
#include "platform/dao/dao_error.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/dialogs.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <optional>

namespace print {

namespace {

const QString kUser = QStringLiteral("User");
const QChar kQ = QLatin1Char('"');

// The rules of one document kind. The blank kinds are compared with blank_doc.viddoc, reservedBox
// is an index into the arrays of BlankBoxes, and frdoWidth is the number of leading characters
// taken as the series when the number has no space in it.
struct KindRow {
    const char* firstField;
    int blankKind;         // -1 none; honours variants below
    int honoursBlankKind;  // blank kind with honours
    bool required;
    int reservedBox;       // -1 none
    int frdoWidth;         // 0 = no FRDO split
};

// k -> fields, register kind, whether the first box is required, which box the print takes from
// the register, and the FRDO split width. Supplements (1, 6, 10, 12, 14) print the title's number
// and take no blank of their own; the certificate supplement (9) takes its own supplement blank.
constexpr KindRow kKinds[16] = {
    {"DIPL", 0, 1, true, 0, 4},            // 0 diploma title
    {"DIPL", 0, 1, true, -1, 0},           // 1 diploma supplement
    {"spravser", 2, 2, true, 0, 4},        // 2 academic transcript
    {"", -1, -1, false, -1, 0},            // 3 other document
    {"NOMMED", 3, 3, true, 0, 0},          // 4 medical certificate
    {"DIPL", 5, 5, true, 0, 4},            // 5 further-training diploma title
    {"DIPL", 5, 5, true, -1, 0},           // 6 its supplement
    {"DIPL", 6, 6, true, 0, 4},            // 7 certificate of further training
    {"seriasvid", 4, 4, true, 0, 6},       // 8 certificate title
    {"seriasvid", 4, 4, true, 1, 0},       // 9 certificate supplement
    {"spravser", 2, 2, false, -1, 0},      // 10 transcript supplement
    {"DIPL", 12, 13, true, 0, 4},          // 11 school-leaving certificate title
    {"DIPL", 12, 13, false, -1, 0},        // 12 its supplement
    {"DIPL", 7, 7, true, 0, 4},            // 13 basic-school certificate title
    {"DIPL", 7, 7, true, -1, 0},           // 14 its supplement
    {"seriasvidauto", 7, 7, true, 0, 0},   // 15 driving-school certificate
};

// Null outside 0 to 15, which the callers turn into "no field", -1 or false. Kind 3 does have a
// row, so code that must leave it out tests for it separately.
const KindRow* Row(int k)
{
    return (k >= 0 && k < 16) ? &kKinds[k] : nullptr;
}

// Numbers are compared without their spaces, so that "AB 123" and "AB123" are one number. The
// queries do the same to the column with Replace; a comparison that skips this on one side would
// miss matches.
QString NoBlanks(const QString& s)
{
    QString out = s;
    out.remove(QLatin1Char(' '));
    return out;
}

// One field of the first row; DaoError when the query fails, nullopt when there is no row.
std::optional<dao::FieldValue> Value(const QString& sql, const QString& field, const dao::Params& params = {})
{
    // A closed database is reported as a DaoError, so that callers handle it like a failed query.
    // The functions below that use AppDatabase directly rely on a call through here, mostly
    // RegisterInUse, having come first.
    if (!AppDatabase)
        throw dao::DaoError::Make(dao::err::ObjectClosed);
    return AppDatabase->FirstRowValue(sql, field, params);
}

QString Text(const std::optional<dao::FieldValue>& v)
{
    return v ? v->toString() : QString();
}

}  // namespace

bool RegisterInUse()
{
    // An inf table without a row means the register is off. A failed query throws instead, so a
    // caller cannot mistake a failure for "no register" and print without reserving.
    return Value(QStringLiteral("SELECT reestr FROM inf"), QStringLiteral("reestr")).value_or(false).toBool();
}

namespace {

int PrintShop()
{
    return Value(QStringLiteral("SELECT idt FROM inf"), QStringLiteral("idt")).value_or(0).toLong();
}

QString StudentField(int studentId, const QString& field)
{
    // The column name becomes part of the SQL, so it must come from the kinds' table or a
    // constant, never from what a user typed; the id is bound as a parameter. A student who is not
    // found gives the same empty text as one without a number.
    return Text(Value(QStringLiteral("SELECT %1 FROM spstud WHERE id = ?").arg(field), field, {studentId}));
}

struct FreeBlank {
    int idbl = 0;
    QString nomser;
};

// The first free blank of the shop, part and kind in the numeric order of the number part.
std::optional<FreeBlank> FirstFreeBlank(int shop, int part, int blankKind)
{
    // The number is taken from after the first space and ordered by value, so "AB 9" comes before
    // "AB 10", which an order by text would reverse. Without a space InStr gives 0 and Val reads
    // from the first character. Equal numbers go by idbl, which keeps the choice the same from
    // call to call.
    auto rs = AppDatabase->OpenRecordset(
        QStringLiteral("SELECT TOP 1 blank.idbl, blank.nomser FROM blank, blank_doc WHERE blank.idbd = blank_doc.idbd "
                       "AND blank_doc.idt = ? AND blank_doc.tipdoc = ? AND blank_doc.viddoc = ? AND blank.status = 0 "
                       "ORDER BY Val(Mid(blank.nomser, InStr(blank.nomser, \" \") + 1)), blank.idbl"),
        dao::dbOpenSnapshot, {shop, part, blankKind});
    if (rs->Eof())
        return std::nullopt;
    return FreeBlank{rs->Fields(0).Value().toLong(), rs->Fields(1).Value().toString()};
}

// Notes a register row as it is before the print changes it (once per row).
void Note(Reservation* reservation, int idbl)
{
    // Without a reservation the rows are still changed, but nothing is kept to undo them with.
    if (!reservation)
        return;
    // The first note stands. A second one would record a value the print itself had written, and
    // the undo would then restore that instead of the state before the print.
    for (const Reservation::BlankRow& b : reservation->blanks)
        if (b.idbl == idbl)
            return;
    auto rs = AppDatabase->OpenRecordset(
        QStringLiteral("SELECT status, dateVid, comment, idblPodl FROM blank WHERE idbl = ?"), dao::dbOpenSnapshot,
        {idbl});
    // A row that is gone cannot be restored later, so the failure is raised here, before the
    // caller changes anything in it.
    if (rs->Eof())
        throw dao::DaoError::Make(dao::err::RecordDeleted);
    reservation->blanks.push_back(
        {idbl, rs->Fields(0).Value(), rs->Fields(1).Value(), rs->Fields(2).Value(), rs->Fields(3).Value()});
}

// Marks a free blank issued today; `original` is what the register records it stands in for (Null
// unless the print is a duplicate's).
void MarkIssued(int idbl, const dao::FieldValue& original, Reservation* reservation)
{
    // The note reads the row, so it has to come before the update.
    Note(reservation, idbl);
    AppDatabase->Execute(
        QStringLiteral("UPDATE blank SET status = 1, dateVid = ?, idblPodl = ? WHERE idbl = ? AND status = 0"),
        {QDate::currentDate(), original, idbl});
    // The update takes the row only while it is still free. If someone else issued the blank after
    // it was looked up, no row changes, and the error stops the print from using a number that is
    // already taken.
    if (AppDatabase->RecordsAffected() != 1)
        throw dao::DaoError::Make(dao::err::RecordDeleted);
}

void ShowFailure(const QString& number, const dao::DaoError& e, QWidget* parent)
{
    Q_UNUSED(number);
    ui::Dialogs::Message(QStringLiteral("Номер бланка не записан: ") + QString::number(e.number()) + QLatin1Char(' ') +
                             e.description(),
                         ui::Buttons::OK, ui::Icon::Warning, {}, parent);
}

// Whether the student's document of kind k is a duplicate: "Дубликат" of the medical certificate
// for its kind, of the diploma for every other kind (as the document prints it).
bool IsDuplicate(int studentId, int k)
{
    const QString flag = k == 4 ? QStringLiteral("DUBLMED") : QStringLiteral("DUBL");
    return Value(QStringLiteral("SELECT %1 FROM spstud WHERE id = ?").arg(flag), flag, {studentId})
        .value_or(false)
        .toBool();
}

// What a print of kind k does to the student's blank in that field: which issued blanks of the same
// print shop, part and kind it writes off (a reprint's), and what the new blank stands in for.
// Decided by the register's record, never by a typed text: a print that is no duplicate replaces
// the student's blank (written off) and stands in for nothing; a duplicate never touches its
// original, whatever "Дубликат взамен подлинника №" says. The student's blank is the original
// unless the register records it as a duplicate's own (`idblPodl` set): then it is the spoiled
// duplicate, written off, and the new blank stands in for the same original (0 when the register
// does not hold the original).
struct Replaced {
    QString number;            // the student's number as the row holds it, when anything is written off
    // The idbl of each issued blank to be written off.
    std::vector<int> writeOff;
    // What goes into the new blank's idblPodl: Null when the print is no duplicate, 0 for a
    // duplicate whose original was not found, else the original's idbl.
    dao::FieldValue original = dao::FieldValue::Null();
};

// Only reads; MarkIssued and WriteOffReplaced act on the result later. It has to run before the
// new blank is marked, otherwise that blank could turn up among the issued ones read here and be
// taken for the student's earlier one.
Replaced ReplacedBy(int studentId, int k, const QString& field, int shop, int part, int blankKind)
{
    Replaced out;
    const bool duplicate = IsDuplicate(studentId, k);
    // Set before the early return, so that a duplicate for a student without a stored number is
    // still recorded as a duplicate, with 0 for the unknown original.
    if (duplicate)
        out.original = dao::FieldValue(0);
    const QString held = StudentField(studentId, field).trimmed();
    if (held.isEmpty())
        return out;
    // The spaces are ignored in the match, so more than one row can come back; the loop weighs
    // them together, in the order of idbl.
    auto rs = AppDatabase->OpenRecordset(
        QStringLiteral("SELECT blank.idbl, blank.idblPodl FROM blank WHERE blank.status = 1 AND blank.idbd IN (SELECT "
                       "blank_doc.idbd FROM blank_doc WHERE blank_doc.idt = ? AND blank_doc.tipdoc = ? AND "
                       "blank_doc.viddoc = ?) AND Replace(blank.nomser, \" \", \"\") = ? ORDER BY blank.idbl"),
        dao::dbOpenSnapshot, {shop, part, blankKind, NoBlanks(held)});
    bool originalFound = false;
    for (; !rs->Eof(); rs->MoveNext()) {
        const int idbl = rs->Fields(0).Value().toLong();
        const dao::FieldValue standsFor = rs->Fields(1).Value();
        // For a duplicate, take blank 7 with idblPodl Null and blank 12 with idblPodl 7. If the
        // student holds 7, it is the original: it stays issued and the new blank stands in for 7.
        // If the student holds 12, that is an earlier duplicate: it is written off and the new
        // blank again stands in for 7. When both sorts match, the original's own idbl wins over a
        // recorded one, whichever row comes first.
        if (!duplicate) {
            out.writeOff.push_back(idbl);
        } else if (!standsFor.isNull()) {
            out.writeOff.push_back(idbl);
            if (!originalFound)
                out.original = dao::FieldValue(standsFor.toLong());
        } else if (!originalFound) {
            originalFound = true;
            out.original = dao::FieldValue(idbl);
        }
    }
    rs->Close();
    // The number is filled in only when there is something to write off; WriteOffReplaced and the
    // question in OfferNextFreeBlank take an empty number to mean that nothing is replaced.
    if (!out.writeOff.empty())
        out.number = held;
    return out;
}

// The replaced blanks (ReplacedBy) are written off, unless the print takes that very number.
void WriteOffReplaced(const Replaced& replaced, const QString& newNumber, Reservation* reservation)
{
    // Without the comparison, a print on the blank the student already has would write off the
    // blank it has just been given.
    if (replaced.number.isEmpty() || NoBlanks(replaced.number) == NoBlanks(newNumber))
        return;
    const QString comment = QStringLiteral("Заменен бланком ") + newNumber + QStringLiteral(" при повторной печати");
    for (int id : replaced.writeOff) {
        Note(reservation, id);
        // Only a row still marked issued is changed. Unlike in MarkIssued, the number of changed
        // rows is not checked, so a blank whose status has moved on stays as it is and the print
        // continues.
        AppDatabase->Execute(QStringLiteral("UPDATE blank SET status = 2, comment = ? WHERE idbl = ? AND status = 1"),
                             {comment, id});
    }
}

}  // namespace

QString FirstBlankField(int k)
{
    const KindRow* r = Row(k);
    // Empty for kind 3 as well as for an unknown kind; callers read empty as "this document has no
    // number of its own".
    return r ? QString::fromLatin1(r->firstField) : QString();
}

QString SecondBlankField(int k)
{
    // The title (8) and the supplement (9) both show the second box, but only 9 reserves a blank
    // for it and stores it.
    return (k == 8 || k == 9) ? QStringLiteral("seriaprilsvid") : QString();
}

int RegisterBlankKind(int k, bool honours)
{
    const KindRow* r = Row(k);
    if (!r)
        return -1;
    // Honours make a difference for kinds 0 and 1 (1 instead of 0) and for 11 and 12 (13 instead
    // of 12); the other rows hold the same value twice.
    return honours ? r->honoursBlankKind : r->blankKind;
}

bool FirstBoxRequired(int k)
{
    const KindRow* r = Row(k);
    return r && r->required;
}

int ReservedBox(int k)
{
    const KindRow* r = Row(k);
    // -1 stands for an unknown kind too, so ReserveBlanks takes no blank for it.
    return r ? r->reservedBox : -1;
}

QString IncrementTrailingNumber(const QString& text)
{
    // Works on the characters rather than on a converted number, so leading zeros survive and a
    // long run of digits cannot overflow: "AB 0199" becomes "AB 0200". Text that does not end in a
    // digit comes back unchanged.
    int start = int(text.size());
    while (start > 0 && text[start - 1] >= QLatin1Char('0') && text[start - 1] <= QLatin1Char('9'))
        --start;
    if (start == text.size())
        return text;
    QString run = text.mid(start);
    int i = int(run.size()) - 1;
    for (; i >= 0; --i) {
        // A nine turns to zero and carries to the left; the first other digit takes the carry and
        // ends the loop.
        if (run[i] == QLatin1Char('9')) {
            run[i] = QLatin1Char('0');
        } else {
            run[i] = QChar(run[i].unicode() + 1);
            break;
        }
    }
    // The index has run off the front, so the digits were all nines: "999" is now "000" and needs
    // the leading 1 to become "1000".
    if (i < 0)
        run.prepend(QLatin1Char('1'));
    return text.left(start) + run;
}

SeriesNumber SplitSeriesNumber(const QString& text, int width)
{
    if (text.isEmpty())
        return {};
    const QStringList parts = text.split(QLatin1Char(' '));
    // With three or more parts the first is dropped and the next two are the series and the
    // number, so "AA BB 123" gives "BB" and "123".
    if (parts.size() >= 3)
        return {parts[1], parts[2]};
    if (parts.size() == 2)
        return {parts[0], parts[1]};
    // No space to split at, so the cut is by width: "1234567890" with width 4 gives "1234" and
    // "567890". A text no longer than the width is all series, and the number is empty.
    return {text.left(width), text.mid(width)};
}

void LoadBlankNumbers(int k, const StudentContext& student, BlankBoxes& boxes)
{
    // The reset clears the texts, tags and accepted offers left from the document shown before;
    // the callback belongs to the caller and has to be carried over it.
    const std::function<void()> shown = boxes.shown;
    boxes = BlankBoxes{};
    boxes.shown = shown;
    if (k == 3 || !Row(k)) {
        boxes.enabled[0] = boxes.enabled[1] = false;
        return;
    }
    boxes.enabled[0] = true;
    boxes.enabled[1] = false;
    // A proposal never fails loudly: a failed look-up leaves the box for the user to fill. With the
    // register, a box whose number the print does not take (a supplement's title number) shows the
    // student's own number or nothing: never a free blank.
    auto propose = [&](const QString& field, int part, int blankKind, bool fromRegister) -> QString {
        try {
            // The order matters: the number the student already has comes first, so that a reprint
            // proposes it again; then the register, if in use; the settings are asked only when
            // there is no register.
            QString number = StudentField(student.studentId, field);
            if (!number.isEmpty())
                return number;
            if (RegisterInUse()) {
                if (!fromRegister)
                    return {};
                // This is only a proposal. The blank stays free until ReserveBlanks marks it, so
                // two users can be shown the same number, and ReserveBlanks looks it up afresh.
                const auto free = FirstFreeBlank(PrintShop(), part, blankKind);
                return free ? free->nomser : QString();
            }
        } catch (const dao::DaoError&) {
            return {};
        }
        // The setting is named after the field, so kinds that share a field, such as those with
        // DIPL, start from the same stored number. A stored "AB 41" is proposed as "AB 42", an
        // empty setting as an empty box.
        return IncrementTrailingNumber(platform::ReadSetting(kUser, field));
    };
    // A kind that does not reserve the first box passes false. Kind 1, for example, gets an empty
    // box when the register is in use and the student has no title number yet.
    boxes.text[0] = propose(FirstBlankField(k), 1, RegisterBlankKind(k, student.honours), ReservedBox(k) == 0);
    if (!SecondBlankField(k).isEmpty())
        boxes.text[1] = propose(SecondBlankField(k), 2, 4, true);
    // The tags keep what the code itself put into the boxes; ReserveBlanks compares the box with
    // its tag to tell an accepted offer from a number typed since.
    boxes.tag[0] = boxes.text[0];
    boxes.tag[1] = boxes.text[1];
}

namespace {

void Refuse(const QString& text, QWidget* parent)
{
    ui::Dialogs::Message(text, ui::Buttons::OK, ui::Icon::Warning, {}, parent);
}

}  // namespace

// Checks a document that carries the title's number without taking a blank for it. The number has
// to be in the student's row, match the box, not be free or written off in the register, and
// belong to no other student. A refusal shows its own message, so the caller need only stop. With
// the register off nothing is checked.
bool CheckTitleNumber(int k, const StudentContext& student, BlankBoxes& boxes, QWidget* parent)
{
    const QString field = FirstBlankField(k);
    const QString typed = boxes.text[0].trimmed();
    try {
        if (field.isEmpty() || !RegisterInUse())
            return true;
        // Kinds 10 and 12 may be printed with an empty box. This comes before the student's row is
        // read, so a student without a title number is not refused for them.
        if (typed.isEmpty() && !FirstBoxRequired(k))
            return true;
        const QString held = StudentField(student.studentId, field).trimmed();
        if (held.isEmpty()) {
            Refuse(QStringLiteral("У студента нет номера бланка титула документа. Приложение печатается с номером "
                                  "бланка, выданного студенту при печати титула: сначала напечатайте титул."),
                   parent);
            return false;
        }
        if (NoBlanks(typed) != NoBlanks(held)) {
            Refuse((typed.isEmpty() ? QStringLiteral("Не указан номер бланка.")
                                    : QStringLiteral("Бланк ") + kQ + typed + kQ +
                                          QStringLiteral(" не выдан этому студенту.")) +
                       QStringLiteral(" Приложение печатается с номером бланка титула, выданного студенту: ") + kQ +
                       held + kQ + QLatin1Char('.'),
                   parent);
            return false;
        }
        // What the register says of the student's blank (of any print shop): issued is right; free or
        // written off is refused; a number the register does not hold stands as the student's row has it.
        auto rs = AppDatabase->OpenRecordset(
            QStringLiteral("SELECT blank.status FROM blank WHERE blank.idbd IN (SELECT blank_doc.idbd FROM blank_doc "
                           "WHERE blank_doc.tipdoc = 1 AND blank_doc.viddoc = ?) AND Replace(blank.nomser, \" \", "
                           "\"\") = ?"),
            dao::dbOpenSnapshot, {RegisterBlankKind(k, student.honours), NoBlanks(held)});
        // The same number can be held by several print shops, so the rows are gathered before
        // deciding. One issued row is enough to accept the number. Without one, a free row is
        // reported ahead of a written-off one, and with no rows at all the check goes on.
        bool issued = false, free = false, writtenOff = false;
        for (; !rs->Eof(); rs->MoveNext()) {
            const int status = rs->Fields(0).Value().toLong();
            issued = issued || status == 1;
            free = free || status == 0;
            writtenOff = writtenOff || status == 2;
        }
        rs->Close();
        if (!issued && free) {
            Refuse(QStringLiteral("Бланк ") + kQ + held + kQ +
                       QStringLiteral(" в реестре бланков строгой отчетности не выдан. Приложение печатается с "
                                      "номером бланка, выданного студенту при печати титула: сначала напечатайте "
                                      "титул."),
                   parent);
            return false;
        }
        if (!issued && writtenOff) {
            Refuse(QStringLiteral("Бланк ") + kQ + held + kQ +
                       QStringLiteral(" в реестре бланков строгой отчетности списан. Напечатайте титул на новом "
                                      "бланке, затем приложение."),
                   parent);
            return false;
        }
        // Looks for the number in the same column of the other students' rows, again without
        // spaces. The column name in the SQL comes from the kinds' table.
        auto others = AppDatabase->OpenRecordset(
            QStringLiteral("SELECT FAM, IM, OTCH FROM spstud WHERE id <> ? AND Replace(%1, \" \", \"\") = ? ORDER BY "
                           "id")
                .arg(field),
            dao::dbOpenSnapshot, {student.studentId, NoBlanks(held)});
        // Only the first other student by id is named; if more share the number, the next one is
        // reported when the print is tried again.
        if (!others->Eof()) {
            QStringList name;
            for (int i = 0; i < 3; ++i)
                if (const QString part = others->Fields(i).Value().toString().trimmed(); !part.isEmpty())
                    name << part;
            Refuse(QStringLiteral("Бланк ") + kQ + held + kQ + QStringLiteral(" записан и другому студенту: ") +
                       name.join(QLatin1Char(' ')) +
                       QStringLiteral(". Исправьте номер бланка в карточке студента."),
                   parent);
            return false;
        }
        // The stored spelling replaces the typed one, so a box with "AB123" is printed as the "AB
        // 123" the title was given.
        boxes.text[0] = held;
        return true;
    } catch (const dao::DaoError& e) {
        ShowFailure(typed, e, parent);
        return false;
    }
}

// Gives the second box's text back unchanged when it is empty, when this print reserves that box,
// or when the register is off. Otherwise the text is printed only if it matches the number in the
// student's row, and then as the row spells it; a number that was merely proposed gives an empty
// result. Database errors are not caught here and reach the caller.
QString SupplementNumberToPrint(int k, const StudentContext& student, const BlankBoxes& boxes)
{
    const QString text = boxes.text[1].trimmed();
    if (text.isEmpty() || ReservedBox(k) == 1 || !RegisterInUse())
        return text;
    const QString field = SecondBlankField(k);
    const QString held = field.isEmpty() ? QString() : StudentField(student.studentId, field).trimmed();
    return !held.isEmpty() && NoBlanks(held) == NoBlanks(text) ? held : QString();
}

// Returns true only when the user accepts and the blank is marked issued. The two ways to false
// differ in the box: with no free blank left its text and tag are cleared, after a "No" they are
// untouched. ReserveBlanks depends on that difference. DaoError goes through to the caller.
bool OfferNextFreeBlank(int shop, int part, int blankKind, const QString& typed, int box, BlankBoxes& boxes,
                        QWidget* parent, Reservation* reservation, const QString& replaced,
                        const dao::FieldValue& original)
{
    const auto next = FirstFreeBlank(shop, part, blankKind);
    if (!next) {
        ui::Dialogs::Message(
            QStringLiteral("В реестре бланков строгой отчетности нет доступных номеров. Для продолжения печати добавьте "
                           "новые номера бланков в реестр либо, если есть доступные номера бланков другой типографии, "
                           "в справочнике \"Организация\" выберите соответствующую типографию."),
            ui::Buttons::OK, ui::Icon::Warning, {}, parent);
        boxes.text[box].clear();
        boxes.tag[box].clear();
        return false;
    }
    // The last part warns that the student's present blank will be written off. It is left out
    // when nothing is replaced or the offer is that very number, the same test by which
    // WriteOffReplaced decides.
    const QString question = QStringLiteral("Серия и номер бланка ") + kQ + typed + kQ +
                             QStringLiteral(" в реестре бланков строгой отчетности не найден либо занят.  Измените серию "
                                            "и номер бланка. Следующий свободный номер бланка: ") +
                             kQ + next->nomser + kQ + QStringLiteral(". ") + kQ + QStringLiteral("Да") + kQ +
                             QStringLiteral(" - вписать этот номер бланка и продолжить печать, ") + kQ +
                             QStringLiteral("Нет") + kQ + QStringLiteral(" - исправить вручную.") +
                             (replaced.isEmpty() || NoBlanks(replaced) == NoBlanks(next->nomser)
                                  ? QString()
                                  : QStringLiteral("\nПри печати на бланке ") + kQ + next->nomser + kQ +
                                        QStringLiteral(" выданный студенту бланк ") + kQ + replaced + kQ +
                                        QStringLiteral(" будет списан."));
    if (ui::Dialogs::Message(question, ui::Buttons::YesNo, ui::Icon::Warning, {}, parent, ui::Answer::OK,
                             ui::SafeAnswer{ui::Answer::No}) != ui::Answer::Yes)
        return false;
    // Marked before the boxes change: if another user has taken the blank while the question was
    // open, this throws and the box still shows what was typed.
    MarkIssued(next->idbl, original, reservation);
    // Remembers that the number in the box came from an offer, and what stood there before. If the
    // print fails and the blank is given back, ReserveBlanks can then ask again about the number
    // the user typed.
    boxes.offerTaken[box] = true;
    boxes.offeredFor[box] = typed;
    boxes.text[box] = next->nomser;
    boxes.tag[box] = next->nomser;
    if (boxes.shown)
        boxes.shown();
    return true;
}

// Returns true when the print may go on, with the box holding the number actually taken. The steps
// do not run in one transaction: a failure can come after a blank was marked, and the rows noted
// in the reservation are then the means to put it back.
bool ReserveBlanks(int k, const StudentContext& student, BlankBoxes& boxes, QWidget* parent, Reservation* reservation)
{
    const int box = ReservedBox(k);
    // A kind that does not reserve the first box prints the title's number in it, so that number
    // is checked first. Kind 9 goes through this check and then reserves its own supplement blank;
    // kinds with no box to reserve end after it.
    if (box != 0 && !FirstBlankField(k).isEmpty() && !CheckTitleNumber(k, student, boxes, parent))
        return false;
    if (box < 0)
        return true;
    const QString typed = boxes.text[box].trimmed();
    try {
        if (!RegisterInUse())
            return true;
        const int shop = PrintShop();
        // The part matches blank_doc.tipdoc: 1 for the first box, 2 for the second. The second box
        // uses blank kind 4 whatever the document, as in LoadBlankNumbers.
        const int part = box == 0 ? 1 : 2;
        const int blankKind = box == 0 ? RegisterBlankKind(k, student.honours) : 4;
        const QString field = box == 0 ? FirstBlankField(k) : SecondBlankField(k);

        // Only a free blank of the register is taken; an unknown, issued (to this student or
        // another) or written-off number gets the offer of the first free one.
        auto rs = AppDatabase->OpenRecordset(
            // The receipts first, so that only their blanks' numbers are compared.
            QStringLiteral("SELECT blank.idbl, blank.nomser, blank.status FROM blank WHERE blank.idbd IN (SELECT "
                           "blank_doc.idbd FROM blank_doc WHERE blank_doc.idt = ? AND blank_doc.tipdoc = ? AND "
                           "blank_doc.viddoc = ?) AND Replace(blank.nomser, \" \", \"\") = ? ORDER BY blank.status, "
                           "blank.idbl"),
            dao::dbOpenSnapshot, {shop, part, blankKind, NoBlanks(typed)});
        std::optional<FreeBlank> found;
        // Free blanks have status 0 and the query sorts by status, so the first row is enough to
        // tell whether a free one matches.
        if (!typed.isEmpty() && !rs->Eof() && rs->Fields(2).Value().toLong() == 0)
            found = FreeBlank{rs->Fields(0).Value().toLong(), rs->Fields(1).Value().toString()};
        rs->Close();
        // An accepted offer still in its box, given back by a failed or cancelled print: the user is
        // asked again, as for the number typed before it.
        const bool offerGivenBack =
            boxes.offerTaken[box] && !typed.isEmpty() && NoBlanks(typed) == NoBlanks(boxes.tag[box]);
        // Worked out before either branch marks a blank, because it reads the blanks already
        // issued to the student.
        const Replaced replaced = ReplacedBy(student.studentId, k, field, shop, part, blankKind);
        // Suppose the user typed "AB 5", accepted "AB 7", and the print failed. The undo has freed
        // "AB 7", so it would be found here as an ordinary free blank; the flag sends it to the
        // question again, asked about "AB 5".
        if (found && !offerGivenBack) {
            MarkIssued(found->idbl, replaced.original, reservation);
            boxes.text[box] = found->nomser;
            boxes.tag[box] = found->nomser;
        } else {
            const QString asked = offerGivenBack ? boxes.offeredFor[box] : typed;
            if (!OfferNextFreeBlank(shop, part, blankKind, asked, box, boxes, parent, reservation, replaced.number,
                                    replaced.original)) {
                // "Нет": the box keeps the number the user typed, not the offer given back (a box the
                // register emptied for want of a free blank stays empty).
                if (offerGivenBack && !boxes.text[box].isEmpty()) {
                    // Continuing that example, "No" puts "AB 5" back and forgets the offer, so the
                    // next attempt treats the box as plain typed text.
                    boxes.text[box] = asked;
                    boxes.offerTaken[box] = false;
                    boxes.offeredFor[box].clear();
                }
                return false;
            }
        }
        // Comes after the new blank is secured, so that a refused offer or a lost blank leaves the
        // student's present one issued. In both branches the box now holds the new number, which
        // goes into the written-off blank's comment.
        WriteOffReplaced(replaced, boxes.text[box], reservation);
        return true;
    } catch (const dao::DaoError& e) {
        ShowFailure(typed, e, parent);
        return false;
    }
}

void WarnRequiredBlank(QWidget* parent)
{
    ui::Dialogs::Message(QStringLiteral("Необходимо обязательно ввести значение в поле \"! Серия и номер:\"!"),
                         ui::Buttons::OK, ui::Icon::Warning, {}, parent);
}

// Stores the first box for kinds that reserve it and the second for kind 9; the other kinds only
// pass the check for a required number. On failure neither the settings list nor the reservation
// has gained anything.
bool SaveBlankNumbers(int k, const StudentContext& student, const BlankBoxes& boxes, SettingWrites& settings,
                      QWidget* parent, Reservation* reservation)
{
    const KindRow* r = Row(k);
    if (k == 3 || !r)
        return true;
    const QString first = boxes.text[0].trimmed();
    const QString second = boxes.text[1].trimmed();
    if (r->required && first.isEmpty()) {
        WarnRequiredBlank(parent);
        return false;
    }
    const bool writesFirst = r->reservedBox == 0;
    if (!writesFirst && k != 9)
        return true;
    // Collected apart and handed over at the end, so that a failed save does not move on the
    // numbers proposed next time.
    SettingWrites pending;
    try {
        if (!AppDatabase)
            throw dao::DaoError::Make(dao::err::ObjectClosed);
        auto rs = AppDatabase->OpenRecordset(QStringLiteral("SELECT * FROM spstud WHERE id = ?"), dao::dbOpenDynaset,
                                             {student.studentId});
        if (rs->Eof())
            throw dao::DaoError::Make(dao::err::NoCurrentRecord);
        // The fields change in the edit buffer and reach the table with Update. An error in
        // between skips Update, so the row is not left with half of the changes.
        rs->Edit();
        // Each field the print changes, its earlier value noted first.
        Reservation noted;
        noted.studentId = student.studentId;
        // Every change to the row goes through this, which notes a field's value before the first
        // assignment. A field assigned directly would be missing from the undo.
        auto set = [&](const QString& name, const dao::FieldValue& value) {
            bool seen = false;
            for (const auto& f : noted.studentFields)
                seen = seen || f.first == name;
            if (!seen)
                noted.studentFields.emplace_back(name, rs->Fields(name).Value());
            rs->Fields(name) = value;
        };
        if (writesFirst) {
            const QString field = QString::fromLatin1(r->firstField);
            // A duplicate diploma: the row keeps the original's number, when it names none yet.
            if (field == QLatin1String("DIPL") && rs->Fields(QStringLiteral("DUBL")).Value().toBool()) {
                // Reads the number still in the row, so it has to stay ahead of the assignment to
                // that field. With "AB 1" in the row and "AB 2" in the box, dublnom becomes "AB
                // 1". On a second duplicate dublnom is already filled and stays, otherwise it
                // would name the first duplicate rather than the original.
                const QString original = rs->Fields(field).Value().toString().trimmed();
                if (!original.isEmpty() && NoBlanks(original) != NoBlanks(first) &&
                    rs->Fields(QStringLiteral("dublnom")).Value().toString().trimmed().isEmpty())
                    set(QStringLiteral("dublnom"), dao::FieldValue(original));
            }
            set(field, dao::FieldValue(first));
            pending.emplace_back(field, first);
        }
        if (k == 9) {
            set(QStringLiteral("seriaprilsvid"), second.isEmpty() ? dao::FieldValue::Null() : dao::FieldValue(second));
            // An empty box is stored in the row as Null but in the settings as empty text, from
            // which LoadBlankNumbers proposes nothing.
            pending.emplace_back(QStringLiteral("seriaprilsvid"), second);
        }
        if (r->frdoWidth > 0) {
            // Kinds with a split width also fill separate fields, provided the student's group has
            // its frdo flag set. A student without a group counts as not set.
            const SeriesNumber split = SplitSeriesNumber(first, r->frdoWidth);
            const bool frdo = Value(QStringLiteral("SELECT spgrup.frdo FROM spgrup, spstud WHERE spgrup.idg = spstud.idg "
                                                   "AND spstud.id = ?"),
                                    QStringLiteral("frdo"), {student.studentId})
                                  .value_or(false)
                                  .toBool();
            if (frdo) {
                if (k == 8) {
                    // The certificate's two fields are filled only when the row has a regnomsvid;
                    // otherwise they keep what they held.
                    if (!rs->Fields(QStringLiteral("regnomsvid")).Value().toString().isEmpty()) {
                        set(QStringLiteral("seriaDocFRDOPO"), dao::FieldValue(split.series));
                        set(QStringLiteral("nomDocFRDOPO"), dao::FieldValue(split.number));
                    }
                } else {
                    auto period = AppDatabase->OpenRecordset(
                        QStringLiteral("SELECT spgrup.date_S, spgrup.date_Po FROM spgrup, spstud WHERE spgrup.idg = "
                                       "spstud.idg AND spstud.id = ?"),
                        dao::dbOpenSnapshot, {student.studentId});
                    // One date on the group is enough. With either set, the series and number go
                    // into seriaDocDop and nomDocDop; with neither, the whole unsplit number goes
                    // into kodDoc.
                    const bool retraining =
                        !period->Eof() && (!period->Fields(0).Value().isNull() || !period->Fields(1).Value().isNull());
                    period->Close();
                    if (!retraining) {
                        set(QStringLiteral("kodDoc"), dao::FieldValue(first));
                    } else {
                        set(QStringLiteral("seriaDocDop"), dao::FieldValue(split.series));
                        set(QStringLiteral("nomDocDop"), dao::FieldValue(split.number));
                    }
                }
            }
        }
        rs->Update();
        rs->Close();
        // Done only after Update has succeeded, so the undo never covers fields that were not
        // written. The fields are appended because the reservation may already hold the blanks
        // noted by ReserveBlanks.
        if (reservation) {
            reservation->studentId = noted.studentId;
            reservation->studentFields.insert(reservation->studentFields.end(), noted.studentFields.begin(),
                                              noted.studentFields.end());
        }
    } catch (const dao::DaoError& e) {
        ShowFailure(first, e, parent);
        return false;
    }
    settings.insert(settings.end(), pending.begin(), pending.end());
    return true;
}

// Puts the noted rows back in one transaction and returns an empty text on success, or else the
// reason. With onlyAsLeft it first makes sure that the blanks are still as the print left them,
// and changes nothing if one is not; without it the old values are written over whatever is there.
QString UndoReservationIn(dao::Database& db, const Reservation& reservation, bool onlyAsLeft)
{
    if (reservation.empty())
        return {};
    try {
        db.BeginTrans();
        // The level of the transaction just begun. Rolling back while the level is at least this
        // ends it and anything nested in it, but leaves a transaction the caller had open before.
        const int level = db.TransactionLevel();
        try {
            if (onlyAsLeft) {
                // The blank the print took is issued still, the one it wrote off written off.
                for (const Reservation::BlankRow& b : reservation.blanks) {
                    // A blank noted as free (0) was issued by the print and should now be 1; one
                    // noted as issued was written off and should be 2. A row that has vanished
                    // counts as changed too.
                    const int left = b.status.toLong() == 0 ? 1 : 2;
                    const auto now = db.FirstRowValue(QStringLiteral("SELECT status FROM blank WHERE idbl = ?"),
                                                      QStringLiteral("status"), {b.idbl});
                    if (!now || now->toLong() != left) {
                        while (db.TransactionLevel() >= level)
                            db.Rollback();
                        return QStringLiteral("реестр бланков изменен после печати");
                    }
                }
            }
            // All four columns the print may have changed go back, so a freed blank also loses its
            // issue date and its link to an original.
            for (const Reservation::BlankRow& b : reservation.blanks)
                db.Execute(
                    QStringLiteral("UPDATE blank SET status = ?, dateVid = ?, comment = ?, idblPodl = ? WHERE idbl = ?"),
                    {b.status, b.dateVid, b.comment, b.original, b.idbl});
            if (!reservation.studentFields.empty()) {
                QStringList sets;
                dao::Params params;
                // Builds, for example, "DIPL = ?, dublnom = ?". The values are bound by position,
                // so they must be added in the same order as the names, with the id for the WHERE
                // clause last.
                for (const auto& [name, value] : reservation.studentFields) {
                    sets << name + QStringLiteral(" = ?");
                    params.push_back(value);
                }
                params.push_back(reservation.studentId);
                db.Execute(QStringLiteral("UPDATE spstud SET ") + sets.join(QStringLiteral(", ")) +
                               QStringLiteral(" WHERE id = ?"),
                           params);
            }
            db.CommitTrans();
        } catch (...) {
            try {
                while (db.TransactionLevel() >= level)
                    db.Rollback();
            } catch (const dao::DaoError&) {
                // The rollback's own failure: the first failure is the one told.
            }
            // A DaoError goes on to the outer handler and becomes the returned text; other
            // exceptions leave the function once the rollback is done.
            throw;
        }
    } catch (const dao::DaoError& e) {
        return QString::number(e.number()) + QLatin1Char(' ') + e.description();
    }
    return {};
}

bool UndoReservation(const Reservation& reservation, QWidget* parent)
{
    if (reservation.empty())
        return true;
    // Passes false for onlyAsLeft, so the rows are restored without a look at their present
    // status. A closed database gives a failure text in the same form, and the user is told either
    // way.
    const QString failure = AppDatabase ? UndoReservationIn(*AppDatabase, reservation, false)
                                        : [] {
                                              const dao::DaoError e = dao::DaoError::Make(dao::err::ObjectClosed);
                                              return QString::number(e.number()) + QLatin1Char(' ') + e.description();
                                          }();
    if (failure.isEmpty())
        return true;
    ui::Dialogs::Message(QStringLiteral("Номер бланка не возвращен в реестр, бланк остался выданным: ") + failure,
                         ui::Buttons::OK, ui::Icon::Warning, {}, parent);
    return false;
}

namespace {

// A field's value as JSON and back: Null as null, a number, a Boolean or a text as itself, a date
// as {"date": ISO}, a fraction as {"double": x}.
QJsonValue ValueJson(const dao::FieldValue& v)
{
    switch (v.type()) {
    case dao::ValueType::Empty:
    case dao::ValueType::Null:
    case dao::ValueType::Array:
        // Empty and Array values are written as null too, so both come back as Null.
        return QJsonValue::Null;
    case dao::ValueType::Integer:
    case dao::ValueType::Long:
        return v.toLong();
    case dao::ValueType::Double:
        // JSON has a single number type, and JsonValue reads a bare number as an integer. The
        // wrapper keeps a fraction, and also a double such as 2.0, from coming back as one.
        return QJsonObject{{QStringLiteral("double"), v.toDouble()}};
    case dao::ValueType::Boolean:
        return v.toBool();
    case dao::ValueType::Date:
        return QJsonObject{{QStringLiteral("date"), v.toDateTime().toString(Qt::ISODate)}};
    case dao::ValueType::Text:
        return v.toString();
    }
    return QJsonValue::Null;
}

// The counterpart of ValueJson; nullopt marks something that function does not write. A missing
// key ends there as well: it is not null, it gives an empty object, and the empty date text is not
// valid.
std::optional<dao::FieldValue> JsonValue(const QJsonValue& j)
{
    if (j.isNull())
        return dao::FieldValue::Null();
    if (j.isBool())
        return dao::FieldValue(j.toBool());
    if (j.isDouble())
        return dao::FieldValue(j.toInt());
    if (j.isString())
        return dao::FieldValue(j.toString());
    const QJsonObject o = j.toObject();
    if (o.contains(QStringLiteral("double")))
        return dao::FieldValue(o.value(QStringLiteral("double")).toDouble());
    const QDateTime at = QDateTime::fromString(o.value(QStringLiteral("date")).toString(), Qt::ISODate);
    if (!at.isValid())
        return std::nullopt;
    // A date without a time is written with midnight, so midnight is read back as a plain date,
    // the form in which MarkIssued stores the issue date.
    if (at.time() == QTime(0, 0))
        return dao::FieldValue(at.date());
    return dao::FieldValue(at);
}

}  // namespace

QString ReservationText(const Reservation& reservation)
{
    // The keys here are the ones ReservationFromText looks for, so both must change together, and
    // text stored earlier is readable only while they stay the same.
    QJsonArray blanks;
    for (const Reservation::BlankRow& b : reservation.blanks)
        blanks.append(QJsonObject{{QStringLiteral("idbl"), b.idbl},
                                  {QStringLiteral("status"), ValueJson(b.status)},
                                  {QStringLiteral("dateVid"), ValueJson(b.dateVid)},
                                  {QStringLiteral("comment"), ValueJson(b.comment)},
                                  {QStringLiteral("idblPodl"), ValueJson(b.original)}});
    QJsonArray fields;
    // Each field is a pair of name and value in an array, which keeps the order of the fields; the
    // reader requires exactly two elements.
    for (const auto& [name, value] : reservation.studentFields)
        fields.append(QJsonArray{name, ValueJson(value)});
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("blanks"), blanks},
                                                       {QStringLiteral("student"), reservation.studentId},
                                                       {QStringLiteral("fields"), fields}})
                                 .toJson(QJsonDocument::Compact));
}

// Takes the text whole or not at all: one bad blank or field gives nullopt, so an undo never runs
// on part of a reservation. Missing lists are read as empty, so "{}" gives a reservation with
// nothing in it.
std::optional<Reservation> ReservationFromText(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    Reservation r;
    r.studentId = o.value(QStringLiteral("student")).toInt();
    for (const QJsonValue& v : o.value(QStringLiteral("blanks")).toArray()) {
        const QJsonObject b = v.toObject();
        const auto status = JsonValue(b.value(QStringLiteral("status")));
        const auto dateVid = JsonValue(b.value(QStringLiteral("dateVid")));
        const auto comment = JsonValue(b.value(QStringLiteral("comment")));
        const auto original = JsonValue(b.value(QStringLiteral("idblPodl")));
        const int idbl = b.value(QStringLiteral("idbl")).toInt();
        // A missing or non-numeric idbl reads as 0 and is refused here, as no row could be found
        // by it.
        if (idbl <= 0 || !status || !dateVid || !comment || !original)
            return std::nullopt;
        r.blanks.push_back({idbl, *status, *dateVid, *comment, *original});
    }
    static const QRegularExpression fieldName(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    for (const QJsonValue& v : o.value(QStringLiteral("fields")).toArray()) {
        const QJsonArray f = v.toArray();
        const QString name = f.at(0).toString();
        // A pair that is too short gives an undefined value, for which JsonValue returns nullopt,
        // so the test below refuses it.
        const auto value = JsonValue(f.at(1));
        // A field's name goes into SQL: only a plain name is taken.
        if (f.size() != 2 || !fieldName.match(name).hasMatch() || !value)
            return std::nullopt;
        r.studentFields.emplace_back(name, *value);
    }
    // The fields are written back by the student's id; without one the update would have no row to
    // go to. Blanks alone need no student.
    if (!r.studentFields.empty() && r.studentId <= 0)
        return std::nullopt;
    return r;
}

}  // namespace print
