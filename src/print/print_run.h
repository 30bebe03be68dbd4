#pragma once
// The print of one student's document, ordered so that no document carrying a blank number ever
// exists while the register calls that blank free:
//  0. a printer that cannot take the job now (stopped, not accepting, not answering) is refused
//     (CurrentPrinterCheck);
//  1. the reservation, one transaction: the blanks are taken from the register (ReserveBlanks,
//     with the write-off of the replaced blank of the same kind) and the numbers are recorded in
//     the student's row (SaveBlankNumbers); committed;
//  2. the output step makes the filled document in "Документы" and the PDF beside it;
//  3. the print job sends the PDF to the printer (CurrentPrintJob), or the document is opened as a
//     preview;
//  4. the user settings are written.
// A refusal in 1 rolls its transaction back. A failure in 2 or 3 (a false, or an exception) removes
// the files the attempt wrote and then puts the register rows and the student's fields back in a
// second transaction; why the print failed (TellAfterUndo) is told only then. A program killed at
// any point leaves at worst a blank issued without a document.
#include "print/blank_register.h"
#include "print/output.h"

class QWidget;

namespace print {

// True when the document was made and printed (or shown). False after a message, the boxes keep
// their texts (an accepted offer stays in its box). The request's blank numbers are filled from
// the boxes after the reservation.
bool RunPrintTransaction(int k, const StudentContext& student, BlankBoxes& boxes, DocumentOutput& output,
                         PrintRequest request, QWidget* parent = nullptr);

}  // namespace print
