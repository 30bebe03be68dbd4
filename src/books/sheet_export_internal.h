#pragma once
// What the parts of the sheet export share among themselves: how a refused formatting step is
// skipped and told, and the cells of a row as each format takes them.
#include "books/sheet_export.h"
#include "data/log.h"

namespace books::detail {

inline const QString kSkippedLog = QStringLiteral("Печатная форма: оформление пропущено: ");

// A step that the form does without when the office refuses it, and that leaves nothing missing
// from it (the sheet's name, which the office may refuse to take, and reads that only spare the
// office work): skipped and written to the log. An office that has ended fails the export all the
// same.
template <class F>
void Skip(F&& step)
{
    try {
        step();
    } catch (const office::Error& e) {
        if (e.number() == office::kErrOfficeMissing)
            throw;
        WriteLog(kSkippedLog + e.description());
    }
}

// The formatting of one fill. A step the office refuses is skipped, written to the log and kept
// by name, so that the user is told; the page and how the sheet prints across pages, refused,
// fail the form (PrintingRefused). An office that has ended fails it all the same.
class Formatting {
public:
    template <class F>
    void Skip(F&& step)
    {
        try {
            step();
        } catch (const office::Error& e) {
            if (e.number() == office::kErrOfficeMissing)
                throw;
            Skipped(e.description(), e.description());
        }
    }
    template <class F>
    void Require(F&& step)
    {
        try {
            step();
        } catch (const PrintingRefused&) {
            throw;
        } catch (const office::Error& e) {
            if (e.number() == office::kErrOfficeMissing)
                throw;
            throw PrintingRefused(e.number(), e.description());
        }
    }
    // What the run of changes skipped.
    void Ended(const std::vector<office::RefusedChange>& refused)
    {
        const office::RefusedChange* printing = nullptr;
        for (const office::RefusedChange& r : refused) {
            if (r.printing && !printing)
                printing = &r;
            else if (!r.printing)
                Skipped(r.change, r.change + QStringLiteral(": ") + r.message);
        }
        if (printing)
            throw PrintingRefused(office::kErrOperation, printing->change + QStringLiteral(": ") + printing->message);
    }
    const QStringList& Names() const { return names_; }

private:
    void Skipped(const QString& name, const QString& logged)
    {
        WriteLog(kSkippedLog + logged);
        if (!names_.contains(name))
            names_ << name;
    }

    QStringList names_;
};

// The cells of exported row r (from 0) with the texts of its positions 1..N: its number, then each
// chosen text as the format takes it.
void RowCells(const SheetLayout& layout, int r, const std::vector<QString>& texts, office::Row& out);

// The height in points that turned captions need: the office fits such a row to the whole
// length of the longest caption on one line; wrapped, the caption takes as many lines as the
// column is wide (lines of linePoints), and some room is lost at the ends of the lines. A turned
// line is never shorter than the longest word of a caption (wordPoints), so that the captions
// break between words only ("Безопасность / жизнедеятельности", not "жизнедеятельн / ости").
double TurnedRowHeight(double oneLinePoints, double columnPoints, double minimumPoints, double linePoints = 12.5,
                       double wordPoints = 0);

}  // namespace books::detail
