#pragma once
// One rebuild of a registration book: the filter of the kind, group and bounds, the grades, the
// saved query "cctrans" of book 5, the columns and the rows.
#include "books/book_columns.h"

#include <QString>

namespace refbook {
class ListView;
}

namespace books {

// The saved query of the education-documents book's grade crosstab.
extern const QString kCrosstabQueryName;  // "cctrans"

enum class BookBuildOutcome { Built, Failed, Declined, Cancelled };

struct BookBuildResult {
    BookBuildOutcome outcome = BookBuildOutcome::Built;
    int errorNumber = 0;
    QString errorText;
};

// Rebuilds the list for book kind and group (0 = every group) from the kind's current bounds.
// table: in, the previous table (its grade flags stay when the book has no grades); out, the
// table of this rebuild. A refused crosstab asks whether to list the book without grades. A long
// rebuild shows its progress ("Идет заполнение отчета..."); "Отмена" stops it with the list empty
// (Cancelled).
BookBuildResult RebuildBook(int bookKind, int groupId, refbook::ListView& list, BookColumnTable& table);

// Stores the text as the saved query "cctrans" unless it holds that text already: the old
// saved queries of that name deleted and the new one created in one transaction.
// headings: the crosstab's column headings of this rebuild.
void StoreCrosstabQuery(const QString& jetText, const QStringList& headings);

// The status text and the progress text of a rebuild.
extern const QString kBookFillingText;  // "Идет заполнение отчета..."

// The message of the refused crosstab.
extern const QString kTooManyDisciplinesQuestion;

}  // namespace books
