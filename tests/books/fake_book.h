#pragma once
// A registration book as the export reads it, made by the test.
#include "books/book_export.h"

namespace books::test {

class FakeBook final : public ExportableBook {
public:
    QString title = QStringLiteral("Книга регистрации выданных дипломов");
    BookColumnSet set;
    std::vector<std::vector<QString>> rows;   // texts of list columns 1..N
    std::vector<int> selected;

    QString BookTitle() const override { return title; }
    BookColumnSet BookColumnsForExport() const override { return set; }
    int RowCount() const override { return int(rows.size()); }
    QString RowText(int row, int column) const override
    {
        return column - 1 < int(rows[row].size()) ? rows[row][column - 1] : QString();
    }
    std::vector<int> SelectedRows() const override { return selected; }
};

// Four columns with the grade group at 3 (two grades): N = 5.
inline FakeBook GradedBook()
{
    FakeBook b;
    b.set.captions = {"", "Рег. номер", "Фамилия", "", "Подпись"};
    b.set.alignments = {0, 1, 0, 0, 2};
    b.set.gradePos = 3;
    b.set.gradeCaptions = {"Математика (120)", "Қазақ тілі (80)"};
    b.set.gradeAlignments = {2, 2};
    b.rows = {{"007", "Әбілқасымова Гүлнұр", "5", "4", ""},
              {"1234567", "Иванов\r\nИван", "3", "5", ""},
              {"", "ИТОГО:", "", "", ""}};
    return b;
}

}  // namespace books::test
