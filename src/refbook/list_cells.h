#pragma once
// How a list's cells are PAINTED: the text a cell shows for what the database stores (one rule for
// a stored text on one line: ShowsAsBlank), the key "R"+id of a row, the reading of a row's cells
// from an open statement as the upper lists show them, and the drawing of a cell's text in one
// line as Qt's delegate draws it (CellTexts). The view that paints them is list_view.h's.
#include "platform/dao/database.h"
#include "refbook/descriptors.h"

#include <QFont>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QStringView>
#include <QTextLayout>

#include <exception>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QPainter;

namespace refbook {

// ---- A cell's text from a stored value ----------------------------------------------------------
// How the lists show what the database stores: the text of a cell (CellText: one rule for a
// stored text on one line), the key "R"+id of a row, and the reading of a row's cells from an
// open statement (CellFormat), as the upper lists of the reference window show them (the
// citizenship as its country code, every empty cell " "). Also the logging of an error a list
// reads past.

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

// ---- A cell's text painted in one line ----------------------------------------------------------
// A list cell's text in one line, laid out and drawn by Qt's own text layout as QStyledItemDelegate
// draws a cell (the same pixels), the layout kept for the next painting of the same text in a
// cell of the same width: a painting of a screen of cells lays out only the texts it has not
// shown before. A line break or a tab shows as a blank, as the card shows a line break; a text
// too long for its cell ends in "…".

// Whether a character shows in a one-line cell as a blank: a line break (LF, CR, a vertical tab, a
// form feed, U+0085, U+2028, U+2029) or a tab, which would otherwise jump to the next tab stop.
// The one rule every list cell follows, whether its text comes as UTF-8 or as a QString.
constexpr bool ShowsAsBlank(char16_t c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == u'\u0085' ||
           c == u'\u2028' || c == u'\u2029';
}

// The text in one line, as a cell shows it: each line break (CR LF, a lone CR or LF, a vertical
// tab, a form feed, U+0085, U+2028, U+2029) and each tab a blank.
QString OneLineText(QStringView text);
// The same; a text without a line break is given back as it is (no copy).
QString OneLineText(const QString& text);

class CellTexts {
public:
    CellTexts();
    ~CellTexts();
    CellTexts(const CellTexts&) = delete;
    CellTexts& operator=(const CellTexts&) = delete;

    // Draws a cell's text in one line within `cell`, `margin` in from either side, aligned as
    // `alignment` says in `direction`, in the painter's pen; ink that would reach beyond the cell
    // is cut at its edge.
    void Draw(QPainter* painter, const QRect& cell, int margin, QStringView text, Qt::Alignment alignment,
              const QFont& font, Qt::LayoutDirection direction);

    // The width of the text's line in the font (for a cell's size).
    static qreal Width(QStringView text, const QFont& font);

private:
    struct Key {
        QString text;
        int width;
        int flags;
    };
    struct KeyView {
        QStringView text;
        int width;
        int flags;
    };
    struct Hash {
        using is_transparent = void;
        size_t operator()(const Key& k) const { return Of(k.text, k.width, k.flags); }
        size_t operator()(const KeyView& k) const { return Of(k.text, k.width, k.flags); }
        static size_t Of(QStringView text, int width, int flags);
    };
    struct Same {
        using is_transparent = void;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const
        {
            return a.width == b.width && a.flags == b.flags && QStringView(a.text) == QStringView(b.text);
        }
    };
    // A text laid out in a cell's room: the text itself, or its start and "…".
    struct Line {
        QTextLayout layout;
        int height = 0;  // the line's, rounded up
        QRect ink;       // its glyphs' ink from where it is drawn (empty: none)
    };
    using Lines = std::unordered_map<Key, std::unique_ptr<Line>, Hash, Same>;

    const Line& LineFor(QStringView text, int width, Qt::Alignment visual, Qt::LayoutDirection direction,
                        const QFont& font);

    QFont font_;
    // The lines of the latest paintings, and those of the ones before: a line not asked for while
    // the newer set filled up goes with the older one.
    Lines recent_;
    Lines older_;
};

}  // namespace refbook
