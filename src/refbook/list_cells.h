#pragma once
// How the lists show what the database stores: the text of a cell (CellText: one rule for a
// stored text on one line), the key "R"+id of a row, and the reading of a row's cells from an
// open statement (CellFormat), as the upper lists of the reference window show them (the
// citizenship as its country code, every empty cell " "). Also the logging of an error a list
// reads past.
#include "platform/dao/database.h"
#include "refbook/descriptors.h"

#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <exception>
#include <optional>
#include <vector>

namespace refbook {

// The text a cell shows for a field value: "" for Null, numbers and dates as the program writes
// them, each line break and each tab one blank (OneLineText, as a cell paints a text).
QString CellText(const dao::FieldValue& value);

// The text of an empty cell of the upper list.
extern const QString kBlank;

// An error the list reads past (it falls back to another way of reading, or keeps the rows read
// so far): written to the log with what the database reported, so that none passes unseen.
void LogListError(const QString& what, const std::exception& e);
// The database's description of an error, as the user is told it.
QString DescriptionOf(const std::exception& e);

// "R" followed by the row's key written without blanks, into a buffer used again for every row.
void RowKey(dao::Recordset& rs, const std::optional<int>& keyIndex, QString& key);

// How the stored value of a text field shows in a cell: blank (" ") when it is null or empty, its
// UTF-8 as it is when it holds no character shown as a blank (ShowsAsBlank), else made from the
// value (line breaks and tabs as blanks).
enum class StoredShow { Blank, Utf8, FromValue };
StoredShow ShowStored(const dao::StoredValue& v);

// The cells of the rows of an open statement as the upper list shows them: CellText, the
// citizenship as its country code, every empty cell " ".
class CellFormat {
public:
    // modelColumns: the list's columns (element 0 the key column).
    CellFormat(dao::Recordset& rs, const std::vector<ColumnDef>& columns, const QString& keyField, int modelColumns);

    static bool IsCitizenship(const QString& field);
    // The text of a value in a column (citizenship: its country code).
    static QString Text(const dao::FieldValue& v, bool citizenship, const QStringList& countries);

    // The key and the cells of the current row.
    void Read(QString& key, QString* cells);
    // The same, the cells' texts appended one after another to `texts`, the end of each (element
    // 0, the key column, empty) to `ends`: no text of its own made for a cell.
    void ReadRow(QString& key, QString& texts, std::vector<qsizetype>& ends);
    // The key as a number, when it is one.
    std::optional<qint64> NumericKey() const;

private:
    // How column i's cell of the row read shows; a column not read as stored is made from its value.
    StoredShow Show(int i) const;

    dao::Recordset& rs_;
    int n_;
    int filled_ = 0;
    std::vector<int> fieldIndex_;
    std::vector<bool> citizenship_;
    std::optional<int> keyIndex_;
    QStringList countries_;
    std::vector<int> slot_;  // by column: its place among the text fields read as stored (-1: none)
    std::vector<int> storedFields_;
    std::vector<dao::StoredValue> stored_;
    QStringDecoder utf8_{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
};

// Rows read with CellFormat::ReadRow: each row's cells as views into the texts.
struct RowTexts {
    QString texts;
    std::vector<qsizetype> ends;  // per row, the end of each of its `columns` cells
    int columns = 1;
    int Rows() const { return int(ends.size()) / columns; }
    void Cells(int row, QStringView* cells) const
    {
        const size_t first = size_t(row) * size_t(columns);
        qsizetype from = first == 0 ? 0 : ends[first - 1];
        for (int c = 0; c < columns; ++c) {
            const qsizetype to = ends[first + size_t(c)];
            cells[c] = QStringView(texts).mid(from, to - from);
            from = to;
        }
    }
};

}  // namespace refbook
