#pragma once
// The blank numbers of the print-parameters dialog and the register of strict-accountability
// blanks (BLANK_DOC receipts, BLANK rows). Headless: the dialog's two blank boxes travel as
// BlankBoxes, messages go through ui::Dialogs.
//
// The register changes only in the reservation of a print (print_run.h): a proposal marks nothing,
// ReserveBlanks takes the typed or offered blank (status 0 -> 1), an issued blank of the same print
// shop and kind that the student held and the print replaces is written off (1 -> 2). A duplicate
// ("Дубликат" ticked) never touches the original's blank, whatever "Дубликат взамен подлинника №"
// says: it stays issued to the graduate, the register records on the duplicate's blank which blank
// it stands in for (`BLANK.idblPodl`), and the student's row keeps the original's number in
// `dublnom` while `DIPL` takes the duplicate's; only a spoiled duplicate's own blank (one the
// register records as a duplicate's) is written off by its reprint, for every kind of document.
// A print that fails after its reservation was committed puts the rows back as they were
// (UndoReservation).
#include "platform/dao/field_value.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace dao {
class Database;
}

namespace print {

// The two blank boxes of the dialog: [0] the document's blank, [1] the supplement's blank. The tag
// is the number the box had when the register code last filled it.
struct BlankBoxes {
    QString text[2];
    QString tag[2];
    bool enabled[2] = {true, false};
    // Whether the box holds an offer the user accepted, and the number typed before it (empty when
    // the box was empty): an offer that a failed or cancelled print gave back is offered again, not
    // taken unasked, and "Нет" to it puts the typed number back in the box.
    bool offerTaken[2] = {false, false};
    QString offeredFor[2];
    // Called when an accepted offer has put its number in a box, while the print goes on: the
    // window shows the number the print now takes (kept by LoadBlankNumbers).
    std::function<void()> shown;
};

struct StudentContext {
    int studentId = 0;      // SPSTUD.ID
    bool honours = false;   // SPSTUD.OTL
};

// What a reservation changed, as it was before: the register rows (first state of each) and the
// student's fields.
struct Reservation {
    struct BlankRow {
        int idbl = 0;
        dao::FieldValue status, dateVid, comment, original;  // original: `idblPodl`
    };
    std::vector<BlankRow> blanks;
    int studentId = 0;
    std::vector<std::pair<QString, dao::FieldValue>> studentFields;
    bool empty() const { return blanks.empty() && studentFields.empty(); }
};

// Per kind index k (0..15).
QString FirstBlankField(int k);    // SPSTUD field the first box shows; empty for k = 3
QString SecondBlankField(int k);   // "seriaprilsvid" for 8 and 9; else empty
int RegisterBlankKind(int k, bool honours);  // BLANK_DOC.vidDoc of the first number; -1 for k = 3
bool FirstBoxRequired(int k);      // OK refuses an empty first box
// The box whose number the print takes from the register (0 or 1), or -1 when the kind takes none.
int ReservedBox(int k);
// Whether the organisation keeps the blank register (`INF.reestr`); DaoError when it cannot be read.
bool RegisterInUse();

// The box as the dialog shows it after a kind is chosen: the student's number, else the first
// free blank of the register (nothing is marked; only for a box the print takes from the
// register), else the last saved number plus one.
void LoadBlankNumbers(int k, const StudentContext& student, BlankBoxes& boxes);

// Takes the blank of the kind's reserved box from the register (when the organisation keeps one):
// a free blank is marked issued; an unknown, issued or written-off number gets the offer of the
// first free one. A first box that the print does not take is checked (CheckTitleNumber). Must run inside a transaction; false after a message (declined offer, no free
// blank, a failed query). Every register row it changes is noted in `reservation` when given.
bool ReserveBlanks(int k, const StudentContext& student, BlankBoxes& boxes, QWidget* parent = nullptr,
                   Reservation* reservation = nullptr);

// The number in the first box of a kind whose print does not take it from the register (a
// supplement's title number) must be the blank issued to this student: with the register in use,
// a number that is not the student's, that the register shows free or written off, or that another
// student's row holds too, is refused with a message. On success the box holds the student's
// number as recorded. False after a message.
bool CheckTitleNumber(int k, const StudentContext& student, BlankBoxes& boxes, QWidget* parent = nullptr);

// The supplement's number a document of kind k may print: the second box's number when this print
// takes it from the register (or when no register is kept); otherwise only the number recorded for
// the student. DaoError when the register cannot be read.
QString SupplementNumberToPrint(int k, const StudentContext& student, const BlankBoxes& boxes);

// Reports a refused number and offers the first free blank of that shop, part and kind; on Yes
// the number goes into the box and the blank is marked issued, standing in for `original` (Null
// unless the print is a duplicate's: see ReserveBlanks). `replaced`: the issued blank of the
// student that the print would write off, named on a line of its own.
bool OfferNextFreeBlank(int shop, int part, int blankKind, const QString& typed, int box, BlankBoxes& boxes,
                        QWidget* parent = nullptr, Reservation* reservation = nullptr,
                        const QString& replaced = {}, const dao::FieldValue& original = dao::FieldValue::Null());

// The next number of a series typed by hand: the trailing digits plus one, zero-padded.
QString IncrementTrailingNumber(const QString& text);

// The FRDO split of a blank number into series and number.
struct SeriesNumber {
    QString series;
    QString number;
};
SeriesNumber SplitSeriesNumber(const QString& text, int width);

// User-section settings to write once the transaction is committed.
using SettingWrites = std::vector<std::pair<QString, QString>>;

// Records the boxes in the student row (and the FRDO fields of an FRDO group; for a duplicate
// diploma whose "Дубликат взамен подлинника №" is empty, the original's number the row held). False
// after a message: a required box is empty, the row cannot be read or written. The fields' earlier
// values are noted in `reservation` when given.
bool SaveBlankNumbers(int k, const StudentContext& student, const BlankBoxes& boxes, SettingWrites& settings,
                      QWidget* parent = nullptr, Reservation* reservation = nullptr);

// Puts the rows a committed reservation changed back as they were, in a transaction of its own.
// False after a message when that fails (the blanks then stay issued).
bool UndoReservation(const Reservation& reservation, QWidget* parent = nullptr);

// The same on the given connection, without a message: empty when done, else why not in Russian.
// With `onlyAsLeft` nothing is put back unless every blank is still as the print left it (the one
// it took issued, the one it wrote off written off): a register changed since keeps its rows.
QString UndoReservationIn(dao::Database& db, const Reservation& reservation, bool onlyAsLeft);

// A reservation as one line of text and back (nullopt when the text does not read as one), for a
// print whose end another run of the program settles.
QString ReservationText(const Reservation& reservation);
std::optional<Reservation> ReservationFromText(const QString& text);

// The shown required-box warning; also used by the dialog before it starts the transaction.
void WarnRequiredBlank(QWidget* parent = nullptr);

}  // namespace print
