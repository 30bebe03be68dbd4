// The prints kept while under way ("[User] sPrintsInFlight"): the reading of the setting's value
// (ParseFlights) and its writing (FormatFlights), and the rows a print would put back
// (ReservationFromText, ReservationText), which such a value carries. The input's first byte chooses
// what the rest is: the value as any text; records, each written as the program writes it; a
// reservation's text as any text; or a reservation made of the input. Rules:
// - any value reads without a crash into records of a plain name (letters, digits, "-": it names
//   a lock file), a job above 0 and a printer, and written again it reads back as the same records;
// - records written as the program writes them read back as themselves, whatever their texts hold;
// - any text reads as no reservation or as one whose student fields have plain names (they go into
//   SQL), and written again it reads back as the same;
// - a reservation written by the program reads back as itself.
#include "fuzz_support.h"

#include "print/blank_register.h"
#include "print/print_flights.h"

#include <QStringList>

namespace {

bool Same(const print::Flight& a, const print::Flight& b)
{
    return a.name == b.name && a.host == b.host && a.jobId == b.jobId && a.printer == b.printer &&
           a.document == b.document && a.files == b.files && a.blank == b.blank && a.database == b.database &&
           a.undo == b.undo && a.madeAt == b.madeAt && a.leftWaiting == b.leftWaiting;
}

bool Same(const std::vector<print::Flight>& a, const std::vector<print::Flight>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!Same(a[i], b[i]))
            return false;
    return true;
}

QString Shown(const std::vector<print::Flight>& flights)
{
    return print::FormatFlights(flights);
}

bool Same(const print::Reservation& a, const print::Reservation& b)
{
    if (a.studentId != b.studentId || a.blanks.size() != b.blanks.size() || a.studentFields != b.studentFields)
        return false;
    for (std::size_t i = 0; i < a.blanks.size(); ++i) {
        const auto& x = a.blanks[i];
        const auto& y = b.blanks[i];
        if (x.idbl != y.idbl || x.status != y.status || x.dateVid != y.dateVid || x.comment != y.comment ||
            x.original != y.original)
            return false;
    }
    return true;
}

QString TextOf(fuzz::Input& in)
{
    static const char* const pieces[] = {"HP_LaserJet", "Принтер", ",", ";", "%", "\"", "\\", " ", "АА 9", "\t", "ё",
                                         "{", "]"};
    QString t;
    const int n = in.Pick(5);
    for (int i = 0; i < n; ++i)
        t += in.Flag() ? QString::fromUtf8(pieces[in.Pick(int(sizeof pieces / sizeof pieces[0]))])
                       : QString::fromUtf8(in.Counted());
    return t;
}

dao::FieldValue ValueOf(fuzz::Input& in)
{
    switch (in.Pick(6)) {
    case 0: return dao::FieldValue::Null();
    case 1: return dao::FieldValue(int(in.Int32()));
    case 2: return dao::FieldValue(in.Flag());
    case 3: return dao::FieldValue(QDate(2000 + in.Pick(50), 1 + in.Pick(12), 1 + in.Pick(28)));
    case 4: return dao::FieldValue(TextOf(in));
    default: return dao::FieldValue(double(in.Int32()) / 4.0);
    }
}

void CheckAnyValue(const QString& value)
{
    const std::vector<print::Flight> flights = print::ParseFlights(value);
    for (const print::Flight& f : flights) {
        bool plain = !f.name.isEmpty();
        for (const QChar c : f.name)
            plain = plain && ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                              (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                              (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-'));
        FUZZ_CHECK(plain && f.jobId > 0 && !f.printer.isEmpty(), value + QStringLiteral(" read as ") + Shown(flights));
    }
    QStringList unreadable;
    const std::vector<print::Flight> back = print::ParseFlights(print::FormatFlights(flights), &unreadable);
    FUZZ_CHECK(unreadable.isEmpty() && Same(flights, back),
               value + QStringLiteral(" read as ") + Shown(flights) + QStringLiteral(", read back as ") + Shown(back));
}

void CheckAnyReservation(const QString& text)
{
    const std::optional<print::Reservation> r = print::ReservationFromText(text);
    if (!r)
        return;
    for (const auto& [name, value] : r->studentFields) {
        bool plain = !name.isEmpty() && name.at(0).isLetter() && name.at(0).unicode() < 0x80;
        for (const QChar c : name)
            plain = plain && c.unicode() < 0x80 && (c.isLetterOrNumber() || c == QLatin1Char('_'));
        FUZZ_CHECK(plain, text + QStringLiteral(" read a field named ") + name);
    }
    const std::optional<print::Reservation> back = print::ReservationFromText(print::ReservationText(*r));
    FUZZ_CHECK(back && Same(*r, *back), text + QStringLiteral(" written as ") + print::ReservationText(*r));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Setup(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    switch (in.Pick(4)) {
    case 0:
        CheckAnyValue(QString::fromUtf8(in.Rest()));
        break;
    case 1: {
        std::vector<print::Flight> flights;
        for (int n = 1 + in.Pick(4); n > 0; --n) {
            print::Flight f;
            f.name = QStringLiteral("f-%1").arg(std::uint32_t(in.Int32()));
            f.host = TextOf(in);
            f.jobId = 1 + int(std::uint32_t(in.Int32()) & 0x3FFFFFFF);
            f.printer = TextOf(in);
            if (f.printer.isEmpty())
                f.printer = QStringLiteral("PDF");
            f.document = TextOf(in);
            for (int k = in.Pick(3); k > 0; --k)
                if (const QString file = TextOf(in); !file.isEmpty())
                    f.files << file;
            f.blank = TextOf(in);
            f.database = TextOf(in);
            f.undo = TextOf(in);
            f.madeAt = in.Int32();
            f.leftWaiting = in.Flag();
            flights.push_back(f);
        }
        QStringList unreadable;
        const std::vector<print::Flight> back = print::ParseFlights(print::FormatFlights(flights), &unreadable);
        FUZZ_CHECK(unreadable.isEmpty() && Same(flights, back),
                   Shown(flights) + QStringLiteral(" read back as ") + Shown(back));
        break;
    }
    case 2:
        CheckAnyReservation(QString::fromUtf8(in.Rest()));
        break;
    default: {
        print::Reservation r;
        for (int n = in.Pick(4); n > 0; --n)
            r.blanks.push_back({1 + int(std::uint32_t(in.Int32()) & 0x3FFFFFFF), ValueOf(in), ValueOf(in), ValueOf(in),
                                ValueOf(in)});
        static const char* const fields[] = {"DIPL", "dublnom", "kodDoc", "seriaprilsvid", "NOMMED"};
        for (int n = in.Pick(4); n > 0; --n)
            r.studentFields.emplace_back(QString::fromLatin1(fields[in.Pick(5)]), ValueOf(in));
        r.studentId = r.studentFields.empty() ? 0 : 1 + in.Pick(100);
        const std::optional<print::Reservation> back = print::ReservationFromText(print::ReservationText(r));
        FUZZ_CHECK(back && Same(r, *back), print::ReservationText(r));
        break;
    }
    }
    return 0;
}
