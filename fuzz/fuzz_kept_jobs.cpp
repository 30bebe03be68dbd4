// The print jobs kept for cancelling ("[User] sCancelJobs"): the reading of the setting's value
// (ParseKeptJobs) and its writing (FormatKeptJobs). The input's first byte chooses what the rest
// is: the value as any text; jobs, each written as the program writes it, with entries that
// cannot be read among them (a value edited by hand or cut short); or jobs in the older form
// "<id> <printer>" joined by "|". Rules:
// - any value reads without a crash into jobs of a number above 0 and a printer, and written
//   again it reads back as the same jobs, with nothing unreadable;
// - jobs written as the program writes them read back as themselves, whatever their texts hold
//   (commas, ";", "|", "%", blanks, any letters);
// - an entry that cannot be read among them loses no job that can: each is read, in its order;
// - jobs of the older form read as their numbers and printers.
#include "fuzz_support.h"

#include "print/kept_jobs.h"

#include <QStringList>

namespace {

bool Same(const print::KeptJob& a, const print::KeptJob& b)
{
    return a.id == b.id && a.printer == b.printer && a.document == b.document && a.blank == b.blank &&
           a.answeredAt == b.answeredAt;
}

QString Shown(const std::vector<print::KeptJob>& jobs)
{
    QStringList out;
    for (const print::KeptJob& j : jobs)
        out << QStringLiteral("%1 [%2] [%3] [%4] %5").arg(j.id).arg(j.printer, j.blank, j.document).arg(j.answeredAt);
    return out.join(QStringLiteral("; "));
}

// Whether `part` is found in `whole`, in its order.
bool InOrder(const std::vector<print::KeptJob>& part, const std::vector<print::KeptJob>& whole)
{
    size_t at = 0;
    for (const print::KeptJob& j : whole)
        if (at < part.size() && Same(part[at], j))
            ++at;
    return at == part.size();
}

int JobNumber(fuzz::Input& in)
{
    const int id = int(std::uint32_t(in.Int32()) & 0x7FFFFFFF);
    return id == 0 ? 1 : id;
}

// A text with what an entry's separators and encoding could trip over.
QString TextOf(fuzz::Input& in)
{
    static const char* const pieces[] = {"HP_LaserJet", "Принтер", ",", ";", "|", "%", "%2C", " ", "12 ", "АА", "\t", "ё"};
    QString t;
    const int n = in.Pick(5);
    for (int i = 0; i < n; ++i)
        t += in.Flag() ? QString::fromUtf8(pieces[in.Pick(int(sizeof pieces / sizeof pieces[0]))])
                       : QString::fromUtf8(in.Counted());
    return t;
}

void CheckAnyValue(const QString& value)
{
    QStringList unreadable;
    const std::vector<print::KeptJob> jobs = print::ParseKeptJobs(value, &unreadable);
    for (const print::KeptJob& j : jobs)
        FUZZ_CHECK(j.id > 0 && !j.printer.isEmpty(), value + QStringLiteral(" read as ") + Shown(jobs));
    const QString written = print::FormatKeptJobs(jobs);
    QStringList again;
    const std::vector<print::KeptJob> back = print::ParseKeptJobs(written, &again);
    FUZZ_CHECK(again.isEmpty() && back.size() == jobs.size() && InOrder(jobs, back),
               value + QStringLiteral(" read as ") + Shown(jobs) + QStringLiteral(", written as ") + written +
                   QStringLiteral(", read back as ") + Shown(back));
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
    switch (in.Pick(3)) {
    case 0:
        CheckAnyValue(QString::fromUtf8(in.Rest()));
        break;
    case 1: {
        std::vector<print::KeptJob> jobs;
        QStringList entries;
        for (int n = in.Pick(6); n > 0; --n) {
            if (in.Flag()) {
                // An entry that cannot be read, or that reads as a job of its own.
                entries << QString::fromUtf8(in.Counted()).remove(QLatin1Char(';'));
            }
            print::KeptJob j;
            j.id = JobNumber(in);
            j.answeredAt = in.Int64();
            j.printer = TextOf(in);
            if (j.printer.isEmpty())
                j.printer = QStringLiteral("PDF");
            j.blank = TextOf(in);
            j.document = TextOf(in);
            jobs.push_back(j);
            entries << print::FormatKeptJobs({j});
        }
        const QString written = print::FormatKeptJobs(jobs);
        QStringList unreadable;
        const std::vector<print::KeptJob> back = print::ParseKeptJobs(written, &unreadable);
        FUZZ_CHECK(unreadable.isEmpty() && back.size() == jobs.size() && InOrder(jobs, back),
                   Shown(jobs) + QStringLiteral(" written as ") + written + QStringLiteral(" read back as ") + Shown(back));
        const QString value = entries.join(QLatin1Char(';'));
        const std::vector<print::KeptJob> among = print::ParseKeptJobs(value);
        FUZZ_CHECK(InOrder(jobs, among), Shown(jobs) + QStringLiteral(" among other entries, ") + value +
                                             QStringLiteral(", read as ") + Shown(among));
        CheckAnyValue(value);
        break;
    }
    default: {
        // Queue names hold no blank nor control character (nor, here, a ";", nor a "|" first,
        // which the older form could not tell from the end of the name before).
        std::vector<print::KeptJob> jobs;
        QStringList pieces;
        for (int n = 1 + in.Pick(5); n > 0; --n) {
            print::KeptJob j;
            j.id = JobNumber(in);
            for (const QChar c : TextOf(in))
                if (!c.isSpace() && c.unicode() >= 0x20 && c != QLatin1Char(';'))
                    j.printer += c;
            while (j.printer.startsWith(QLatin1Char('|')))
                j.printer.remove(0, 1);
            if (j.printer.isEmpty())
                j.printer = QStringLiteral("PDF");
            jobs.push_back(j);
            pieces << QString::number(j.id) + QLatin1Char(' ') + j.printer;
        }
        const QString value = pieces.join(QLatin1Char('|'));
        const std::vector<print::KeptJob> back = print::ParseKeptJobs(value);
        FUZZ_CHECK(back.size() == jobs.size() && InOrder(jobs, back),
                   value + QStringLiteral(" in the older form read as ") + Shown(back));
        CheckAnyValue(value);
        break;
    }
    }
    return 0;
}
