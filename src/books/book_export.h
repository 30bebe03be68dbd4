#pragma once
// The print form of a registration book: the column chooser (key PFM0, the grade columns one by
// one), then the book's list written to an Excel (.xls) or Calc (.ods) file named after the
// window's caption.
#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

namespace books {

// The book's column description: captions 0..K (0 the hidden key column); at gradePos (0: none)
// the grade group, whose captions and alignments are given apart.
struct BookColumnSet {
    QStringList captions;
    std::vector<int> alignments;
    int gradePos = 0;
    QStringList gradeCaptions;
    std::vector<int> gradeAlignments;
    // Parallel to captions: the column holds numbers (else texts; the grades hold numbers), and
    // the column names its row (the student's name, registration and blank numbers).
    std::vector<bool> numeric;
    std::vector<bool> identifying;
};

// What the export reads of a book window.
class ExportableBook {
public:
    virtual ~ExportableBook() = default;
    virtual QString BookTitle() const = 0;              // the window caption
    virtual BookColumnSet BookColumnsForExport() const = 0;
    virtual int RowCount() const = 0;
    virtual QString RowText(int row, int listColumn) const = 0;   // listColumn 1..N
    virtual std::vector<int> SelectedRows() const = 0;
    virtual QWidget* Parent() const { return nullptr; }
};

// The output columns 1..N: the captions with the group in its place.
struct OutputColumn {
    QString caption;
    int alignment = 0;
    bool grade = false;
    bool numeric = false;
    bool identifying = false;
};
std::vector<OutputColumn> FlattenBookColumns(const BookColumnSet& columns);

// Which output columns get the grade-column format: those of the group, when its first column
// is chosen. chosen covers positions 0..N.
std::vector<bool> GradeFormatted(const std::vector<OutputColumn>& columns, const std::vector<bool>& chosen);

// The export; ooo picks OpenOffice.org (.ods), else Microsoft Excel (.xls).
bool ExportBook(const ExportableBook& book, bool ooo);

// Installs the export into the registration-book window.
void RegisterBookExport();

}  // namespace books
