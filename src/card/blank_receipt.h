#pragma once
// The receipt of a batch of blank forms (kind 21, BLANK_DOC) and its blanks (BLANK): the range
// checks of a new receipt, the part of its row, and one BLANK row per number of each range.
// A receipt opened on an existing row (to edit or to copy) runs none of them.
#include "card/card_fields.h"

#include <QString>

#include <cstdint>

namespace dao {
class Database;
class Recordset;
}

namespace card {

// Rows of the receipt card, found by caption (-1 when the page lacks one).
struct ReceiptRows {
    int date = -1, invoice = -1, act = -1, shop = -1, kind = -1;
    int titleSeries = -1, titleFirst = -1, titleLast = -1;
    int supplementSeries = -1, supplementFirst = -1, supplementLast = -1;
    bool complete() const;
};
ReceiptRows FindReceiptRows(const CardFields& card);

// The save's first check of a new receipt: ranges complete, print shop and kind chosen, series
// without blanks, numbers of digits only and of the number width (a shorter one is completed with
// zeros and shown again), no number of a range already registered. False after the message, with
// the focus on the field.
bool ValidateBlankBatch(CardFields& card);

// tipDoc of the receipt's row: 1 with a title range, otherwise 2.
void SetBatchPart(CardFields& card, dao::Recordset& row);

// Inside the save's transaction, after the receipt's row is stored: one BLANK row per number
// (status 0), numbers already registered in the series skipped; with both ranges a second receipt
// row (part 2) holds the supplement blanks and its key is left in app::CurRecordId. Throws
// dao::DaoError on any failure (the save rolls everything back); 3059 when the user cancels the
// progress of a long range.
void CreateBatchBlanks(CardFields& card, dao::Database& db, int batchId);

// The number of registered blanks of a print shop, blank kind and part (1 title, 2 supplement)
// whose series equals `series` as the database compares text and whose number part, read as a
// number, lies between first and last. Throws dao::DaoError when the query fails.
std::int64_t CountRegisteredBlanks(dao::Database& db, qint64 shop, qint64 kind, int part, const QString& series,
                                   std::int64_t first, std::int64_t last);

// The number text of n: decimal, zeros in front up to `width` characters.
QString BlankNumberText(std::int64_t n, int width);

void InstallBlankReceiptRules(CardHooks& hooks);

}  // namespace card
