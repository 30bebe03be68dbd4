// The record card's rules on typed dates and numbers, the receipt of a blank batch, and the
// registration-book filter's bounds. The input is a row of texts (counted UTF-8) and choices.
// Rules:
// - a pasted or loaded date reads back from its tag as the same date; a tag and its own date
//   never mark the card changed;
// - a tag of up to nine digits reads as its number;
// - a receipt number padded, a number's trailing digits raised by one, a blank's number written
//   with zeros in front: each is the text it should be, digit by digit;
// - a one-line text holds no line break; a splice puts the inserted text where the caret was;
// - a new receipt that passes its check holds, in each range it has, a series without blanks and
//   two numbers of digits only, of the number width, in ascending order;
// - a registration-number bound the filter takes is the typed text's digits, 1 to 15 of them
//   (the digit bytes 0-9 of the typed UTF-8, which encode nothing else: a model of its own, not
//   the program's digit filter), and the saved query's text holds only digits after ")>=" and
//   ")<="; a stored bound that is not digits fails with Jet's type mismatch (13). A table of typed
//   bounds and the filter's texts, written out by hand, is checked once at the start.
#include "fuzz_support.h"

#include "books/book_queries.h"
#include "card/blank_receipt.h"
#include "card/fake_card.h"
#include "card/field_tables.h"
#include "card/field_text_rules.h"
#include "card/numbering.h"
#include "data/app_database.h"
#include "data/create_database.h"
#include "platform/dao/database.h"
#include "platform/ui/dialogs.h"
#include "shell/app_state.h"
#include "shell/catalogue.h"

#include <QRegularExpression>

#include <limits>
#include <tuple>

namespace {

QString Text(fuzz::Input& in)
{
    return QString::fromUtf8(in.Counted());
}

bool Digits(const QString& t)
{
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Decimal digits plus one, carried by hand.
QString PlusOne(QString digits)
{
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] != QLatin1Char('9')) {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
        digits[i] = QLatin1Char('0');
    }
    return QLatin1Char('1') + digits;
}

void DateRules(fuzz::Input& in)
{
    const QString typed = Text(in);
    const std::optional<QDate> d = card::PastedDate(typed);
    if (d) {
        FUZZ_CHECK(d->isValid(), typed);
        const QString tag = card::DateTag(*d);
        FUZZ_CHECK(card::PastedDate(tag) == d, typed + QStringLiteral(" -> ") + tag);
        FUZZ_CHECK(!card::DateMarks(tag, *d), tag);
    }
    FUZZ_CHECK(card::DateMarks(typed, std::nullopt) == d.has_value(), typed);
}

void NumberRules(fuzz::Input& in)
{
    const QString text = Text(in);
    const int width = in.Pick(12);

    static const QRegularExpression shortNumber(QStringLiteral("^([-+]?)([0-9]{1,9})([^0-9].*)?$"),
                                                QRegularExpression::DotMatchesEverythingOption);
    if (const QRegularExpressionMatch m = shortNumber.match(text.trimmed()); m.hasMatch()) {
        const int n = m.captured(2).toInt();
        FUZZ_CHECK(card::TagNumber(text) == (m.captured(1) == QStringLiteral("-") ? -n : n), text);
    }

    const QString padded = card::PadReceiptNumber(text, width);
    if (text.isEmpty() || text.size() >= width)
        FUZZ_CHECK(padded == text, text);
    else
        FUZZ_CHECK(padded == QString(width - text.size(), QLatin1Char('0')) + text, text);

    qsizetype run = text.size();
    while (run > 0 && text[run - 1] >= QLatin1Char('0') && text[run - 1] <= QLatin1Char('9'))
        --run;
    const QString raised = card::IncrementNumberSuffix(text);
    const QString expected = run == text.size() ? text : text.left(run) + PlusOne(text.mid(run));
    FUZZ_CHECK(raised == expected, text + QStringLiteral(" -> ") + raised);

    const std::int64_t n = in.Int64() & std::numeric_limits<std::int64_t>::max();  // blanks count from 0
    const QString blank = card::BlankNumberText(n, width);
    FUZZ_CHECK(blank.toLongLong() == n && blank.size() >= width, QString::number(n) + QStringLiteral(" -> ") + blank);

    const QString one = card::OneLine(text);
    FUZZ_CHECK(!one.contains(QLatin1Char('\r')) && !one.contains(QLatin1Char('\n')), one);

    const QString insert = Text(in);
    const int start = std::int8_t(in.Byte()), length = std::int8_t(in.Byte());
    const card::Splice s = card::SpliceText(text, start, length, insert);
    FUZZ_CHECK(s.caret >= 0 && s.caret <= s.text.size() && s.text.mid(s.caret - insert.size(), insert.size()) == insert,
               text + QStringLiteral(" / ") + insert);
}

void ReceiptRules(fuzz::Input& in)
{
    using card::test::FakeCard;
    FakeCard c(21, {{0, card::FieldTable(21, 0)}});
    const card::ReceiptRows rows = card::FindReceiptRows(c);
    if (!rows.complete())
        fuzz::Fail("the receipt card has its rows", {});
    c.SetDate(0, rows.date, QDate(2026, 3, 14));
    c.SetList(0, rows.shop, {{QStringLiteral("Типография 1"), 1}, {QStringLiteral("Типография 2"), 2}}, in.Pick(3) - 1);
    c.SetList(0, rows.kind, {{QStringLiteral("Диплом"), 1}, {QStringLiteral("Приложение"), 2}}, in.Pick(3) - 1);
    for (const int row : {rows.invoice, rows.act, rows.titleSeries, rows.titleFirst, rows.titleLast, rows.supplementSeries,
                          rows.supplementFirst, rows.supplementLast})
        c.SetText(0, row, Text(in));
    ui::Dialogs::ClearScript();
    if (!card::ValidateBlankBatch(c))
        return;
    const card::PageTable page = c.Page(0);
    for (const auto& [series, first, last] : {std::tuple{rows.titleSeries, rows.titleFirst, rows.titleLast},
                                              std::tuple{rows.supplementSeries, rows.supplementFirst, rows.supplementLast}}) {
        if (c.Text(0, series).isEmpty())
            continue;
        const QString a = c.Text(0, first), b = c.Text(0, last);
        const int width = page[size_t(first)].param > 0 ? page[size_t(first)].param : 7;
        const QString shown = c.Text(0, series) + QLatin1Char(' ') + a + QStringLiteral("..") + b;
        FUZZ_CHECK(!c.Text(0, series).contains(QLatin1Char(' ')), shown);
        FUZZ_CHECK(Digits(a) && Digits(b) && a.size() == width && b.size() == width, shown);
        FUZZ_CHECK(a <= b, shown);
    }
}

// The ASCII digits of typed UTF-8, taken from its bytes.
QString DigitBytes(const QByteArray& utf8)
{
    QString out;
    for (const char c : utf8)
        if (c >= '0' && c <= '9')
            out += QLatin1Char(c);
    return out;
}

void FilterRules(fuzz::Input& in)
{
    const int kind = in.Pick(7);
    const int group = in.Pick(3);
    const QByteArray rawFrom = in.Counted(), rawTo = in.Counted();
    const QString typedFrom = QString::fromUtf8(rawFrom), typedTo = QString::fromUtf8(rawTo);
    const std::optional<QString> from = books::RegNumberBound(typedFrom), to = books::RegNumberBound(typedTo);
    for (const auto& [raw, bound] : {std::pair{rawFrom, from}, std::pair{rawTo, to}}) {
        const QString digits = DigitBytes(raw);
        FUZZ_CHECK(bound == (digits.isEmpty() || digits.size() > 15 ? std::nullopt : std::optional<QString>(digits)),
                   QString::fromUtf8(raw) + QStringLiteral(" -> ") + bound.value_or(QStringLiteral("(refused)")));
    }
    // The bounds as the filter stores them, or as text that only a damaged run could have left.
    const bool stored = in.Flag();
    const books::BookBounds bounds{stored ? from.value_or(QString()) : typedFrom,
                                   stored ? to.value_or(QString()) : typedTo, Text(in), Text(in)};
    // A number range is read when both bounds are there, by the kinds that have one.
    auto number = [](const QString& t) { return Digits(t) && !t.isEmpty() && t.size() <= 15; };
    const bool refused = kind != 4 && !bounds.regFrom.isEmpty() && !bounds.regTo.isEmpty() &&
                         !(number(bounds.regFrom) && number(bounds.regTo));
    static const QRegularExpression compared(QStringLiteral("\\)(>=|<=)([^ ]*)"));
    for (const bool literal : {true, false}) {
        try {
            const books::BookFilter f = books::MakeBookFilter(kind, group, bounds, literal);
            FUZZ_CHECK(!refused, bounds.regFrom + QStringLiteral("..") + bounds.regTo + QStringLiteral(" taken"));
            for (const QString& sql : {f.main.sql, f.student.sql}) {
                auto it = compared.globalMatch(sql);
                while (it.hasNext()) {
                    const QString operand = it.next().captured(2);
                    FUZZ_CHECK(literal ? !operand.isEmpty() && Digits(operand) : operand == QStringLiteral("?"), sql);
                }
            }
        } catch (const dao::DaoError& e) {
            FUZZ_CHECK(e.number() == 13 && refused, bounds.regFrom + QStringLiteral("..") + bounds.regTo +
                                                            QStringLiteral(": ") + e.description());
        }
    }
}

// Typed bounds and what the filter makes of them, written out by hand.
void BoundTable()
{
    const std::pair<const char*, std::optional<QString>> typed[] = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"0", QStringLiteral("0")},
        {"123", QStringLiteral("123")},
        {" 00 12 ", QStringLiteral("0012")},
        {"№ 45-б/7", QStringLiteral("457")},
        {"12.5", QStringLiteral("125")},
        {"-7", QStringLiteral("7")},
        {"\u0661\u0662\u0663", std::nullopt},       // Arabic-Indic digits
        {"\uFF11\uFF12", std::nullopt},              // full-width digits
        {"\u00B2\u00B3", std::nullopt},              // superscripts
        {"x\uFF11y2", QStringLiteral("2")},
        {"123456789012345", QStringLiteral("123456789012345")},
        {"1234567890123456", std::nullopt},         // 16 digits
        {"12 345 678 901 234 56", std::nullopt},    // 16 digits with blanks
    };
    for (const auto& [text, bound] : typed) {
        const QString t = QString::fromUtf8(text);
        FUZZ_CHECK(books::RegNumberBound(t) == bound, t + QStringLiteral(" -> ") +
                                                          books::RegNumberBound(t).value_or(QStringLiteral("(refused)")));
    }
    // The number range of the main register (kind 0) in the saved query's text, and a stored
    // bound that is not digits.
    const books::BookFilter f = books::MakeBookFilter(0, 0, {QStringLiteral("0012"), QStringLiteral("457"), {}, {}}, true);
    FUZZ_CHECK(f.main.sql.contains(QStringLiteral("val(regnomf),11)>=12 and iif(not isnull(regnomf),val(regnomf),458)<=457 ")),
               f.main.sql);
    const books::BookFilter bound = books::MakeBookFilter(0, 0, {QStringLiteral("0012"), QStringLiteral("457"), {}, {}}, false);
    FUZZ_CHECK(bound.main.sql.contains(QStringLiteral("val(regnomf),?)>=? and iif(not isnull(regnomf),val(regnomf),?)<=? ")),
               bound.main.sql);
    for (const char* stored : {"12a", " 12", "-1", "1234567890123456"}) {
        try {
            books::MakeBookFilter(2, 0, {QString::fromUtf8(stored), QStringLiteral("9"), {}, {}}, true);
            fuzz::Fail("a stored bound that is not digits is refused", QString::fromUtf8(stored));
        } catch (const dao::DaoError& e) {
            FUZZ_CHECK(e.number() == 13, QString::fromUtf8(stored) + QStringLiteral(": ") + e.description());
        }
    }
    // The kind without a number range takes any text.
    books::MakeBookFilter(4, 0, {QStringLiteral("12a"), QStringLiteral("x"), {}, {}}, true);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Setup(true);
    ui::Dialogs::SetScripted(true);
    app::BuildAllCatalogues();
    // The register the receipt's check reads: a new database of the program.
    QString path;
    if (!CreateNewDatabase(path, 1) || !AppDatabase)
        fuzz::Fail("a new database is made", path);
    BoundTable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    switch (in.Pick(4)) {
    case 0: DateRules(in); break;
    case 1: NumberRules(in); break;
    case 2: ReceiptRules(in); break;
    default: FilterRules(in); break;
    }
    return 0;
}
