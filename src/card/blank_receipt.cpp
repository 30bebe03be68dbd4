/*
 * Checks the number ranges typed into a new receipt card and turns them into rows of the blank
 * register. The save reaches this code through three hooks: ValidateBlankBatch tests the card and
 * may correct its texts, SetBatchPart stores the part in the receipt's row, and CreateBatchBlanks
 * writes the blanks. Each hook finds the card's rows again by caption and reads the texts from the
 * card, so a correction made by the check is what later gets stored. The overlap check and the
 * insertion share one WHERE clause and one parameter list, which must stay in step. During the
 * check a database error becomes a message; while the blanks are written it passes on to the save.
 */
#include "card/blank_receipt.h"

#include "data/app_database.h"
#include "platform/dao/database.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"
#include "shell/app_state.h"

#include <QSet>

#include <memory>
#include <optional>

namespace card {

namespace {

// BLANK_DOC.nom_doc and nom_act are Text(50).
constexpr int kReceiptNumberLength = 50;
// The number width of every blank kind.
constexpr int kDefaultNumberWidth = 7;

// The series and number parts of BLANK.nomser ("series number"); a text without a blank is all series.
const QString kSeriesPart = QStringLiteral(
    "IIf(InStr(Nz(blank.nomser, \"\"), \" \")>0, Left(blank.nomser, InStr(blank.nomser, \" \")-1), "
    "Nz(blank.nomser, \"\"))");
// With "АБ 0000123" InStr gives 3 and Mid starts at 4, which leaves "0000123". Without a blank
// InStr gives 0, so Mid starts at 1 and returns the whole text.
const QString kNumberPart = QStringLiteral("Mid(Nz(blank.nomser, \"\"), InStr(Nz(blank.nomser, \"\"), \" \")+1)");

// FROM and WHERE of the blanks of one print shop, kind, part and series with a number between two
// values. Parameters: shop, kind, part, series + " ", series + "!", series, first, last. The first
// two series bounds let the column's own collation narrow the rows before the series and number
// parts are cut out of the few that are left (every "series number" of the series sorts between
// them: a blank sorts before "!").
QString RangeWhere()
{
    // The eight placeholders are filled by position from RangeParams. Val compares the numbers by
    // value, so "0000123" lies between 100 and 200 whatever its leading zeros.
    return QStringLiteral(" FROM blank INNER JOIN blank_doc ON blank.idbd=blank_doc.idbd WHERE blank_doc.idt=? AND "
                          "blank_doc.viddoc=? AND blank_doc.tipdoc=? AND blank.nomser>=? AND blank.nomser<? AND ") +
           kSeriesPart + QStringLiteral("=? AND Val(") + kNumberPart + QStringLiteral(") BETWEEN ? AND ?");
}

// The order must match the placeholders of RangeWhere exactly. The series goes in three times: for
// "АБ" the bounds are "АБ " and "АБ!", followed by "АБ" itself for the exact comparison of the
// series part.
dao::Params RangeParams(qint64 shop, qint64 kind, int part, const QString& series, std::int64_t first,
                        std::int64_t last)
{
    return {dao::FieldValue(shop),
            dao::FieldValue(kind),
            dao::FieldValue(part),
            dao::FieldValue(series + QLatin1Char(' ')),
            dao::FieldValue(series + QLatin1Char('!')),
            dao::FieldValue(series),
            dao::FieldValue(first),
            dao::FieldValue(last)};
}

// The focus moves after the message is closed, so the user lands in the field to correct. A
// negative row shows the message and leaves the focus alone.
void Warn(CardFields& card, const QString& text, int row)
{
    ui::Dialogs::Message(text, ui::Buttons::OK, ui::Icon::Warning, {}, card.DialogParent());
    if (row >= 0)
        card.Focus(0, row);
}

// A row of -1 counts as not filled, so callers can pass rows that FindReceiptRows did not find.
// The text is not trimmed: a field holding just blanks is filled.
bool Filled(const CardFields& card, int row)
{
    return row >= 0 && !card.Text(0, row).isEmpty();
}

// The number a text begins with, as Val reads decimal digits (0 when it begins with none).
double NumberValue(const QString& text)
{
    // "0000123" gives 123 and "12a5" gives 12. The sum is kept in a double, which holds whole
    // numbers exactly up to 2^53.
    double value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// An empty text passes, which the check relies on because one of the two ranges may be left out.
// The comparison is with 0 to 9 alone, so digits of other scripts are refused.
bool DigitsOnlyText(const QString& text)
{
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The width a number field must have: its limit in the field table (the blank-width rule gives
// every kind the same number width).
int NumberWidth(const CardFields& card, int row)
{
    // A row outside the page, or one whose table entry has no positive limit, falls back to the
    // default of 7. The limit is read from the table of page 0, the page that holds both ranges.
    const PageTable page = card.Page(0);
    if (row >= 0 && row < int(page.size()) && page[row].param > 0)
        return page[row].param;
    return kDefaultNumberWidth;
}

// The part is stored as a value (1 title, 2 supplement), while the other three are row indexes on
// page 0, not numbers of blanks. A text changed in the card is therefore seen by later steps that
// use the same Range.
struct Range {
    int part;
    int series, first, last;
};

// A range left entirely empty is accepted here; that at least one range is filled is tested by
// ValidateBlankBatch. Otherwise the first gap in the order series, first number, last number is
// reported, one per attempt.
bool RangeComplete(CardFields& card, const Range& r)
{
    if (!Filled(card, r.series) && !Filled(card, r.first) && !Filled(card, r.last))
        return true;
    const bool title = r.part == 1;
    if (!Filled(card, r.series)) {
        Warn(card,
             title ? QStringLiteral("Заполните поле \"Серия\" для титула бланка документа.")
                   : QStringLiteral("Заполните поле \"Серия\" для приложения бланка документа."),
             r.series);
        return false;
    }
    if (!Filled(card, r.first)) {
        Warn(card,
             title ? QStringLiteral("Заполните поле \"Номер с\" для бланков титула документа.")
                   : QStringLiteral("Заполните поле \"Номер с\" для приложения бланка документа."),
             r.first);
        return false;
    }
    if (!Filled(card, r.last)) {
        Warn(card,
             title ? QStringLiteral("Заполните поле \"Номер по\" для титула бланка документа.")
                   : QStringLiteral("Заполните поле \"Номер по\" для приложения бланка документа."),
             r.last);
        return false;
    }
    return true;
}

// Registered numbers of one range; nullopt after the message when the register cannot be read.
std::optional<std::int64_t> Overlap(CardFields& card, qint64 shop, qint64 kind, const Range& r)
{
    try {
        const auto db = AppDatabase;
        if (!db || !db->IsOpen())
            throw dao::DaoError::Make(dao::err::ObjectClosed);
        // The ends are read from the card after ValidateBlankBatch has put them in ascending order
        // and checked their digits and width.
        const double a = NumberValue(card.Text(0, r.first));
        const double b = NumberValue(card.Text(0, r.last));
        return CountRegisteredBlanks(*db, shop, kind, r.part, card.Text(0, r.series), std::int64_t(a),
                                     std::int64_t(b));
    } catch (const dao::DaoError& e) {
        Warn(card,
             QStringLiteral("Не удалось проверить, нет ли этих номеров в реестре бланков. Ошибка: ") +
                 QString::number(e.number()) + QLatin1Char(' ') + e.description(),
             r.first);
        // An unreadable register must not look like a count of 0, or the save would go on without
        // the check. The caller stops on nullopt.
        return std::nullopt;
    }
}

// All three hooks ask this first, so the check, the part and the blanks apply to the same cards. A
// row with a key above 0 is left alone by all of them.
bool IsNewReceipt(const CardFields& card)
{
    return card.Kind() == 21 && card.RecordId() <= 0;
}

}  // namespace

// The first and last number rows need no test of their own: FindReceiptRows sets the three rows of
// a range together, so a found series row implies the other two.
bool ReceiptRows::complete() const
{
    return date >= 0 && invoice >= 0 && act >= 0 && shop >= 0 && kind >= 0 && titleSeries >= 0 &&
           supplementSeries >= 0;
}

ReceiptRows FindReceiptRows(const CardFields& card)
{
    // The two range headings are found by caption, but the rows under them by position: series,
    // first number, last number. Changing that order in the field table would silently swap their
    // meaning here.
    const PageTable page = card.Page(0);
    auto row = [&](const char* caption) { return FindCaption(QString::fromUtf8(caption), page).value_or(-1); };
    ReceiptRows r;
    r.date = row("Дата");
    r.invoice = row("Номер накладной");
    r.act = row("Номер акта приемки");
    r.shop = row("Типография");
    r.kind = row("Вид бланка");
    const int title = row("Серия и номера титула:");
    const int supplement = row("Серия и номера приложения:");
    // All three rows below the heading must exist. With the heading in row 6 a page of 10 rows is
    // enough, as the last number is row 9; with 9 rows the whole range stays at -1.
    if (title >= 0 && title + 3 < int(page.size())) {
        r.titleSeries = title + 1;
        r.titleFirst = title + 2;
        r.titleLast = title + 3;
    }
    if (supplement >= 0 && supplement + 3 < int(page.size())) {
        r.supplementSeries = supplement + 1;
        r.supplementFirst = supplement + 2;
        r.supplementLast = supplement + 3;
    }
    return r;
}

// 123 with width 7 becomes "0000123". A number longer than the width is returned in full, not cut:
// 12345678 stays as it is.
QString BlankNumberText(std::int64_t n, int width)
{
    QString text = QString::number(n);
    if (text.size() < width)
        text.prepend(QString(width - text.size(), QLatin1Char('0')));
    return text;
}

std::int64_t CountRegisteredBlanks(dao::Database& db, qint64 shop, qint64 kind, int part, const QString& series,
                                   std::int64_t first, std::int64_t last)
{
    // The alias d names the one column that FirstRowValue is asked for. No value at all counts as
    // 0 registered blanks.
    const auto value = db.FirstRowValue(QStringLiteral("SELECT Count(*) AS d") + RangeWhere() + QStringLiteral(";"),
                                        QStringLiteral("d"), RangeParams(shop, kind, part, series, first, last));
    return value ? std::int64_t(value->toDouble()) : 0;
}

// The order of the checks matters. Digits are verified before any text is read as a number, the
// ends are put in order before the widths are compared, and the register is queried last, with
// values that passed everything else. True is also the answer for a card these rules do not
// concern. The card's texts may have changed even when the result is false.
bool ValidateBlankBatch(CardFields& card)
{
    if (!IsNewReceipt(card))
        return true;
    const ReceiptRows rows = FindReceiptRows(card);
    if (!rows.complete())
        return true;
    const Range title{1, rows.titleSeries, rows.titleFirst, rows.titleLast};
    const Range supplement{2, rows.supplementSeries, rows.supplementFirst, rows.supplementLast};

    if (!RangeComplete(card, title) || !RangeComplete(card, supplement))
        return false;
    // RangeComplete lets an empty range through, so a receipt with both ranges empty is caught
    // here.
    if (!Filled(card, title.series) && !Filled(card, title.first) && !Filled(card, title.last) &&
        !Filled(card, supplement.series) && !Filled(card, supplement.first) && !Filled(card, supplement.last)) {
        Warn(card, QStringLiteral("Заполните поле \"Серия\" для титула бланка документа."), title.series);
        return false;
    }

    // What the register needs to file the blanks at all.
    if (card.ListIndex(0, rows.shop) < 0 || !card.ListData(0, rows.shop)) {
        Warn(card, QStringLiteral("Заполните поле \"Типография\"."), rows.shop);
        return false;
    }
    if (card.ListIndex(0, rows.kind) < 0 || !card.ListData(0, rows.kind)) {
        Warn(card, QStringLiteral("Заполните поле \"Вид бланка\"."), rows.kind);
        return false;
    }
    for (const auto& [row, caption] : {std::pair{rows.invoice, QStringLiteral("Номер накладной")},
                                       std::pair{rows.act, QStringLiteral("Номер акта приемки")}}) {
        // Checked here so that the message can name the field and its limit before anything is
        // written.
        if (card.Text(0, row).size() > kReceiptNumberLength) {
            Warn(card,
                 QStringLiteral("Поле \"") + caption + QStringLiteral("\" может содержать не более ") +
                     QString::number(kReceiptNumberLength) + QStringLiteral(" символов."),
                 row);
            return false;
        }
    }
    // The register splits "series number" at the first blank.
    for (const int row : {title.series, supplement.series}) {
        // With the series "АБ В" the stored text "АБ В 0000001" would be cut into the series "АБ"
        // and the number part "В 0000001", and the range queries would no longer find it.
        if (card.Text(0, row).contains(QLatin1Char(' '))) {
            Warn(card, QStringLiteral("Серия бланка не может содержать пробелы."), row);
            return false;
        }
    }
    for (const int row : {title.first, title.last, supplement.first, supplement.last}) {
        if (!DigitsOnlyText(card.Text(0, row))) {
            Warn(card, QStringLiteral("Номер бланка может содержать только цифры."), row);
            return false;
        }
    }

    // Reversed ends are swapped without a word.
    for (const Range& r : {title, supplement}) {
        // 0000200 to 0000100 becomes 0000100 to 0000200. The swap is written into the card, since
        // CreateBatchBlanks reads the ends from there and InsertRange adds nothing when the last
        // is below the first. An empty range compares 0 with 0 and stays as it is.
        if (NumberValue(card.Text(0, r.last)) < NumberValue(card.Text(0, r.first))) {
            const QString first = card.Text(0, r.first);
            card.SetText(0, r.first, card.Text(0, r.last));
            card.SetText(0, r.last, first);
        }
    }

    // Every number has the number width; a short one is completed and shown for confirmation.
    for (const int row : {title.first, title.last, supplement.first, supplement.last}) {
        if (!Filled(card, row))
            continue;
        // With width 7 the text "123" becomes "0000123", and the save stops so that the user sees
        // it and confirms by saving again. A longer text is left as typed. One field is handled
        // per attempt, so two short ends take two rounds.
        const int width = NumberWidth(card, row);
        const QString text = card.Text(0, row);
        if (text.size() == width)
            continue;
        ui::Dialogs::Message(QStringLiteral("Количество значения символов должно быть равно ") + QString::number(width),
                             ui::Buttons::OK, ui::Icon::Warning, {}, card.DialogParent());
        if (text.size() < width)
            card.SetText(0, row, QString(width - text.size(), QLatin1Char('0')) + text);
        card.Focus(0, row);
        return false;
    }

    // Both values exist: the checks of the shop and kind above returned for a missing choice.
    const qint64 shop = *card.ListData(0, rows.shop);
    const qint64 kind = *card.ListData(0, rows.kind);
    for (const Range& r : {title, supplement}) {
        if (!Filled(card, r.series))
            continue;
        const auto found = Overlap(card, shop, kind, r);
        if (!found)
            return false;
        if (*found > 0) {
            ui::Dialogs::Message(
                QStringLiteral("Указанные номера бланков уже имеются в реестре. Измените введенные значения."),
                ui::Buttons::OK, ui::Icon::Question, {}, card.DialogParent());
            card.Focus(0, r.first);
            return false;
        }
    }
    return true;
}

// With both ranges filled the title wins, and CreateBatchBlanks later adds a second row for the
// supplement. With the supplement alone this row itself becomes part 2. If neither first number is
// filled, tipDoc is not touched.
void SetBatchPart(CardFields& card, dao::Recordset& row)
{
    if (!IsNewReceipt(card))
        return;
    const ReceiptRows rows = FindReceiptRows(card);
    if (Filled(card, rows.titleFirst))
        row.Fields(QStringLiteral("tipDoc")).SetValue(dao::FieldValue(1));
    else if (Filled(card, rows.supplementFirst))
        row.Fields(QStringLiteral("tipDoc")).SetValue(dao::FieldValue(2));
}

namespace {

// The receipt's progress over the numbers of both its ranges; throws 3059 once the user pressed
// "Отмена" (the save then rolls the receipt and its blanks back).
class ReceiptProgress {
public:
    // A negative total is raised to 0, which Step then treats as no measurable progress instead of
    // dividing by it.
    ReceiptProgress(CardFields& card, std::int64_t total)
        : total_(std::max<std::int64_t>(total, 0)),
          progress_(QStringLiteral("Запись номеров бланков в реестр..."), kSteps, true, card.DialogParent())
    {
    }
    void Step()
    {
        // The window is updated on the first call and then once per 1000 numbers, to keep its cost
        // small beside the inserts. "Отмена" is therefore noticed at those calls. With a total of
        // 5000, call 1001 shows 1001 * 1000 / 5000 = 200 of the 1000 steps.
        if (done_++ % 1000 != 0)
            return;
        const int step = total_ > 0 ? int(std::min<std::int64_t>(done_ * kSteps / total_, kSteps)) : 0;
        if (!progress_.Step(step))
            throw dao::DaoError::Make(dao::err::Cancelled);
    }

private:
    static constexpr int kSteps = 1000;
    std::int64_t total_;
    std::int64_t done_ = 0;
    ui::LongWork progress_;
};

// One BLANK row per number of the range, skipping the numbers the series already has.
void InsertRange(ReceiptProgress& progress, dao::Database& db, int batchId, qint64 shop, qint64 kind, int part,
                 const QString& series, const QString& firstText, const QString& lastText, int width)
{
    const std::int64_t a = std::int64_t(NumberValue(firstText));
    const std::int64_t b = std::int64_t(NumberValue(lastText));
    if (b < a)
        return;
    // The numbers already present are read once for the whole range instead of by a query per
    // number. The set compares texts, so a number is skipped when it is registered with the same
    // leading zeros.
    QSet<QString> registered;
    {
        // The inner block ends the life of the recordset before the first insert into the same
        // table.
        auto rs = db.OpenRecordset(QStringLiteral("SELECT ") + kNumberPart + QStringLiteral(" AS n") + RangeWhere() +
                                       QStringLiteral(";"),
                                   dao::dbOpenForwardOnly, RangeParams(shop, kind, part, series, a, b));
        for (; !rs->Eof(); rs->MoveNext())
            registered.insert(rs->Fields(0).Value().toString());
    }
    const QString insert = QStringLiteral("INSERT INTO BLANK (IDBD, nomser, status) VALUES (?, ?, 0);");
    const QString prefix = series + QLatin1Char(' ');
    // The receipt key stays the same for the whole range, so the loop replaces just the second
    // value.
    dao::Params params{dao::FieldValue(batchId), dao::FieldValue()};
    for (std::int64_t n = a; n <= b; ++n) {
        // Counted before the skip, so the progress also covers registered numbers, and a cancel
        // throws before this number is written.
        progress.Step();
        const QString number = BlankNumberText(n, width);
        if (!registered.isEmpty() && registered.contains(number))
            continue;
        params[1] = dao::FieldValue(prefix + number);
        db.Execute(insert, params);
    }
}

}  // namespace

// The texts are read from the card again, so they must still be as ValidateBlankBatch left them.
// Title blanks belong to the receipt row already stored under batchId; the supplement uses that
// row too unless a title range occupies it.
void CreateBatchBlanks(CardFields& card, dao::Database& db, int batchId)
{
    if (!IsNewReceipt(card))
        return;
    const ReceiptRows rows = FindReceiptRows(card);
    if (!rows.complete())
        return;
    const qint64 shop = card.ListData(0, rows.shop).value_or(0);
    const qint64 kind = card.ListData(0, rows.kind).value_or(0);

    // Every number of both ranges, for the progress of the whole receipt.
    auto count = [&card](int first, int last) -> std::int64_t {
        if (!Filled(card, first))
            return 0;
        // Both ends belong to the range, hence the 1: 0000100 to 0000149 is 149 - 100 + 1 = 50
        // blanks.
        return std::max<std::int64_t>(0, std::int64_t(NumberValue(card.Text(0, last))) -
                                             std::int64_t(NumberValue(card.Text(0, first))) + 1);
    };
    const std::int64_t numbers = count(rows.titleFirst, rows.titleLast) + count(rows.supplementFirst, rows.supplementLast);
    // One progress object serves both InsertRange calls, so the bar does not start again for the
    // supplement.
    ReceiptProgress progress(card, numbers);

    if (Filled(card, rows.titleFirst))
        InsertRange(progress, db, batchId, shop, kind, 1, card.Text(0, rows.titleSeries), card.Text(0, rows.titleFirst),
                    card.Text(0, rows.titleLast), NumberWidth(card, rows.titleFirst));

    if (!Filled(card, rows.supplementFirst))
        return;
    // With the supplement alone the stored receipt row already carries part 2 from SetBatchPart,
    // and no second row is needed.
    int supplementBatch = batchId;
    if (Filled(card, rows.titleFirst)) {
        // The supplement blanks get a receipt row of their own, part 2, with the card's data.
        auto rs = db.OpenRecordset(QStringLiteral("SELECT * FROM BLANK_DOC WHERE IDBD=0;"), dao::dbOpenDynaset);
        // The recordset serves to add a row; nothing is read from its existing rows.
        rs->AddNew();
        const auto date = card.Date(0, rows.date);
        rs->Fields(QStringLiteral("dateDoc")).SetValue(date ? dao::FieldValue(*date) : dao::FieldValue::Null());
        // An empty number leaves the column unset instead of storing an empty text.
        if (Filled(card, rows.invoice))
            rs->Fields(QStringLiteral("nom_doc")).SetValue(dao::FieldValue(card.Text(0, rows.invoice)));
        if (Filled(card, rows.act))
            rs->Fields(QStringLiteral("nom_act")).SetValue(dao::FieldValue(card.Text(0, rows.act)));
        rs->Fields(QStringLiteral("idt")).SetValue(dao::FieldValue(shop));
        rs->Fields(QStringLiteral("tipDoc")).SetValue(dao::FieldValue(2));
        rs->Fields(QStringLiteral("vidDoc")).SetValue(dao::FieldValue(kind));
        // The key is taken between AddNew and Update, while the new row is still the one being
        // edited; after Update the recordset need not stand on it.
        supplementBatch = rs->Fields(QStringLiteral("IDBD")).Value().toLong();
        rs->Update();
        rs->Close();
        app::CurRecordId = supplementBatch;
    }
    InsertRange(progress, db, supplementBatch, shop, kind, 2, card.Text(0, rows.supplementSeries),
                card.Text(0, rows.supplementFirst), card.Text(0, rows.supplementLast),
                NumberWidth(card, rows.supplementFirst));
}

// The three hooks belong together: the later two count on the texts that the check has put in
// order. Other hooks in the structure keep their values.
void InstallBlankReceiptRules(CardHooks& hooks)
{
    hooks.validateBlankBatch = ValidateBlankBatch;
    hooks.setBatchPart = SetBatchPart;
    hooks.createBatchBlanks = CreateBatchBlanks;
}

}  // namespace card
