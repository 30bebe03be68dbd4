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
// - a registration-number bound the filter takes is the typed text's digits, 1 to 15 of them, and
//   the saved query's text holds only digits after ")>=" and ")<="; a stored bound that is not
//   digits fails with Jet's type mismatch (13).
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

void FilterRules(fuzz::Input& in)
{
    const int kind = in.Pick(7);
    const int group = in.Pick(3);
    const QString typedFrom = Text(in), typedTo = Text(in);
    const std::optional<QString> from = books::RegNumberBound(typedFrom), to = books::RegNumberBound(typedTo);
    for (const auto& [typed, bound] : {std::pair{typedFrom, from}, std::pair{typedTo, to}}) {
        const QString digits = DigitsOnly(typed);
        FUZZ_CHECK(bound == (digits.isEmpty() || digits.size() > 15 ? std::nullopt : std::optional<QString>(digits)),
                   typed + QStringLiteral(" -> ") + bound.value_or(QStringLiteral("(refused)")));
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
