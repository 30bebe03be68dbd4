/*
 * Turns database rows into the texts a list paints, and draws such texts in one line. CellFormat
 * looks up field positions once, when built; reading a row then makes its key, fetches the stored
 * text fields together and chooses for each cell a blank, its UTF-8 or a text made from the value.
 * Reading works on the recordset's current row and does not move it, so the caller advances.
 * CellTexts is independent of the database: it keeps laid-out lines between paintings, for one
 * font at a time. ShowsAsBlank is the rule both halves share.
 */
#include "refbook/list_cells.h"

#include <QGlyphRun>

#include "data/log.h"
#include "platform/dao/dao_error.h"
#include "platform/dao/jet_text.h"
#include "refbook/value_lists.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QHashFunctions>
#include <QPainter>
#include <QStyle>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace refbook {

// ReadRow appends the same blank as a literal character, so the two must change together.
const QString kBlank = QStringLiteral(" ");

void LogListError(const QString& what, const std::exception& e)
{
    if (const auto* daoError = dynamic_cast<const dao::DaoError*>(&e))
        LogDaoError(what, *daoError);
    else
        WriteLog(what + QStringLiteral(": ") + QString::fromUtf8(e.what()));
}

QString DescriptionOf(const std::exception& e)
{
    if (const auto* daoError = dynamic_cast<const dao::DaoError*>(&e))
        return daoError->description();
    return QString::fromUtf8(e.what());
}

void RowKey(dao::Recordset& rs, const std::optional<int>& keyIndex, QString& key)
{
    // Cutting to one character drops the previous row's key from the reused buffer. Without a key
    // column the result stays "R" for each row.
    key.resize(1);
    key[0] = QLatin1Char('R');
    if (!keyIndex)
        return;
    const dao::FieldValue v = rs.Fields(*keyIndex).Value();
    if (v.type() == dao::ValueType::Long || v.type() == dao::ValueType::Integer) {
        const qint64 n = v.toLong();
        char16_t digits[24];
        int at = 24;
        // Negated as unsigned, because the lowest qint64 has no positive counterpart. For -42, u
        // is 42, the digits are filled from the end of the buffer and the key becomes "R-42".
        quint64 u = n < 0 ? quint64(0) - quint64(n) : quint64(n);
        // The test comes last so that zero still writes one digit and gives "R0".
        do {
            digits[--at] = char16_t(u'0' + u % 10);
            u /= 10;
        } while (u);
        if (n < 0)
            digits[--at] = u'-';
        key.append(QStringView(digits + at, 24 - at));
        return;
    }
    key.append(v.toString().remove(QLatin1Char(' ')));
}

namespace {

// "dd.MM.yyyy" of a date without a time of day, written directly; false for other values.
bool PlainDateText(const dao::FieldValue& value, QString& out)
{
    if (value.type() != dao::ValueType::Date)
        return false;
    const QDateTime dt = value.toDateTime();
    const QTime time = dt.time();
    // An invalid time counts as no time of day, like midnight; any other time sends the value to
    // CellText's general path.
    if (time.isValid() && time != QTime(0, 0))
        return false;
    int y = 0, m = 0, d = 0;
    dt.date().getDate(&y, &m, &d);
    // The buffer below has exactly four places for the year. An invalid date gives year 0 and is
    // turned away here too.
    if (y < 1000 || y > 9999)
        return false;
    // Each digit is cut out by division: 7 March 2024 gives "07.03.2024".
    char16_t t[10] = {char16_t(u'0' + d / 10), char16_t(u'0' + d % 10), u'.', char16_t(u'0' + m / 10),
                      char16_t(u'0' + m % 10), u'.', char16_t(u'0' + y / 1000), char16_t(u'0' + y / 100 % 10),
                      char16_t(u'0' + y / 10 % 10), char16_t(u'0' + y % 10)};
    out = QString(reinterpret_cast<const QChar*>(t), 10);
    return true;
}

// Whether UTF-8 holds a character a cell shows as a blank (ShowsAsBlank decides which). Those are
// all ASCII, or U+0080..U+00BF (C2 and the code point's own byte), or U+2000..U+203F (E2 80 and a
// byte holding the code point's low six bits): the other sequences are passed over undecoded, and
// a test holds every character of the basic plane to ShowsAsBlank.
bool HoldsBlankShown(const char* text, size_t bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* const end = p + bytes;
    // Stepping one byte at a time is enough: continuation bytes lie in 80..BF, so none is mistaken
    // for an ASCII character or for the lead bytes C2 and E2. The length tests keep a sequence cut
    // off at the end from being read past it.
    for (; p < end; ++p) {
        const unsigned char c = *p;
        if (c < 0x80) {
            if (ShowsAsBlank(char16_t(c)))
                return true;
        } else if (c == 0xC2 && end - p >= 2) {
            if (ShowsAsBlank(char16_t(p[1])))
                return true;
        } else if (c == 0xE2 && end - p >= 3 && p[1] == 0x80) {
            // For U+2028, stored as E2 80 A8, A8 & 3F is 28, which gives 0x2028.
            if (ShowsAsBlank(char16_t(0x2000 | (p[2] & 0x3F))))
                return true;
        }
    }
    return false;
}

}  // namespace

QString CellText(const dao::FieldValue& value)
{
    QString t;
    if (PlainDateText(value, t))
        return t;
    return OneLineText(value.toString());
}

StoredShow ShowStored(const dao::StoredValue& v)
{
    if (v.kind == dao::StoredValue::Null || (v.kind == dao::StoredValue::Text && v.length == 0))
        return StoredShow::Blank;
    if (v.kind == dao::StoredValue::Text && !HoldsBlankShown(v.text, size_t(v.length)))
        return StoredShow::Utf8;
    return StoredShow::FromValue;
}

// ---- CellFormat ------------------------------------------------------------------------------------

CellFormat::CellFormat(dao::Recordset& rs, const std::vector<ColumnDef>& columns, const QString& keyField, int modelColumns)
    : rs_(rs), n_(modelColumns)
{
    const int last = int(columns.size()) - 1;
    // Element 0 is the key column, so the last fillable cell is the smaller of the model's last
    // column and the last definition. With 6 model columns and 4 definitions it is 3, and cells 4
    // and 5 are blank.
    filled_ = std::min(n_ - 1, last);
    // Field positions once, not per row.
    fieldIndex_.assign(columns.size(), -1);
    citizenship_.assign(columns.size(), false);
    bool anyCitizenship = false;
    for (int i = 1; i <= last; ++i) {
        if (columns[size_t(i)].field.isEmpty())
            continue;
        // A field the recordset lacks keeps -1, and its cells are shown blank.
        if (auto f = rs.FieldIndex(columns[size_t(i)].field))
            fieldIndex_[size_t(i)] = *f;
        citizenship_[size_t(i)] = IsCitizenship(columns[size_t(i)].field);
        anyCitizenship = anyCitizenship || citizenship_[size_t(i)];
    }
    keyIndex_ = rs.FieldIndex(keyField);
    if (anyCitizenship)
        countries_ = GetCountryCodes().split(kListSeparator);
    // Text fields are read as the file stores them, without a FieldValue in between.
    slot_.assign(columns.size(), -1);
    for (int i = 1; i <= filled_; ++i) {
        const int f = fieldIndex_[size_t(i)];
        // Citizenship stays out of the stored texts: its value is a position to be looked up in
        // the country codes, not the text to show.
        if (f < 0 || citizenship_[size_t(i)])
            continue;
        bool plainText = false;
        try {
            const int type = rs.Fields(f).Type();
            plainText = type == dao::dbText || type == dao::dbMemo;
        } catch (const std::exception& e) {
            // The texts are then made from each value.
            LogListError(QStringLiteral("Тип поля списка не прочитан"), e);
        }
        if (plainText) {
            // The slot is the field's place in storedFields_, and StoredRow is given stored_ in
            // that same order. If columns 2 and 5 are the text fields, they get slots 0 and 1.
            slot_[size_t(i)] = int(storedFields_.size());
            storedFields_.push_back(f);
        }
    }
    stored_.resize(storedFields_.size());
}

bool CellFormat::IsCitizenship(const QString& field)
{
    return field.compare(QStringLiteral("gragd"), Qt::CaseInsensitive) == 0;
}

QString CellFormat::Text(const dao::FieldValue& v, bool citizenship, const QStringList& countries)
{
    QString t;
    if (!v.isNull()) {
        if (citizenship) {
            // Positions count from 1: a value of 3 shows countries.at(2). A position outside the
            // list leaves the text empty, which becomes a blank below.
            const double pos = dao::VbVal(QStringLiteral("0") + v.toString());
            if (pos >= 1 && pos <= countries.size())
                t = countries.at(int(pos) - 1);
        } else {
            t = CellText(v);
        }
    }
    return t.isEmpty() ? kBlank : t;
}

// Answers for the row last fetched by StoredRow, so that call must come first. The column must be
// within the definitions, since slot_ has one entry for each.
StoredShow CellFormat::Show(int i) const
{
    const int slot = slot_[size_t(i)];
    return slot < 0 ? StoredShow::FromValue : ShowStored(stored_[size_t(slot)]);
}

// Leaves cells[0] untouched; the caller provides room for all n_ elements.
void CellFormat::Read(QString& key, QString* cells)
{
    RowKey(rs_, keyIndex_, key);
    if (!storedFields_.empty())
        rs_.StoredRow(storedFields_.data(), int(storedFields_.size()), stored_.data());
    for (int i = 1; i < n_; ++i) {
        const int f = i <= filled_ ? fieldIndex_[size_t(i)] : -1;
        if (f < 0) {
            cells[i] = kBlank;
            continue;
        }
        switch (Show(i)) {
        case StoredShow::Blank: cells[i] = kBlank; break;
        case StoredShow::Utf8: {
            // Show gives Utf8 only for a column with a slot, so the index here is never -1.
            const dao::StoredValue& v = stored_[size_t(slot_[size_t(i)])];
            cells[i] = QString::fromUtf8(v.text, v.length);
            break;
        }
        case StoredShow::FromValue: cells[i] = Text(rs_.Fields(f).Value(), citizenship_[size_t(i)], countries_); break;
        }
    }
}

// The ends are offsets into the whole of `texts`, so many rows can share one buffer. With three
// columns and an empty buffer, the cells "Ann" and blank add the ends 0, 3, 4.
void CellFormat::ReadRow(QString& key, QString& texts, std::vector<qsizetype>& ends)
{
    RowKey(rs_, keyIndex_, key);
    if (!storedFields_.empty())
        rs_.StoredRow(storedFields_.data(), int(storedFields_.size()), stored_.data());
    // The key column's end equals the end of the text before it, so RowTexts::Cells gives an empty
    // view for it.
    ends.push_back(texts.size());
    for (int i = 1; i < n_; ++i) {
        const int f = i <= filled_ ? fieldIndex_[size_t(i)] : -1;
        // The field is tested before Show is called: a model column beyond the definitions has no
        // entry in slot_.
        switch (f < 0 ? StoredShow::Blank : Show(i)) {
        case StoredShow::Blank: texts += QChar(u' '); break;  // kBlank
        case StoredShow::Utf8: {
            // UTF-8 gives at most as many characters as it has bytes.
            const dao::StoredValue& v = stored_[size_t(slot_[size_t(i)])];
            const qsizetype at = texts.size();
            texts.resize(at + v.length);
            // Decoded straight into the room just made, then cut to what was written: two Cyrillic
            // letters take 4 bytes, so the buffer grows by 4 and shrinks by 2. The decoder is
            // stateless, so a broken sequence ending one cell does not spill into the next.
            const QChar* end = utf8_.appendToBuffer(texts.data() + at, QByteArrayView(v.text, v.length));
            texts.resize(end - texts.constData());
            break;
        }
        case StoredShow::FromValue: texts += Text(rs_.Fields(f).Value(), citizenship_[size_t(i)], countries_); break;
        }
        ends.push_back(texts.size());
    }
}

// Accepts the same integer types as RowKey's digit path. LoadInOrder goes on to read a long list
// by key only if each of the first rows has such a number.
std::optional<qint64> CellFormat::NumericKey() const
{
    if (!keyIndex_)
        return std::nullopt;
    const dao::FieldValue v = rs_.Fields(*keyIndex_).Value();
    if (v.type() == dao::ValueType::Long || v.type() == dao::ValueType::Integer)
        return qint64(v.toLong());
    return std::nullopt;
}

// ---- A cell's text painted in one line ----------------------------------------------------------

namespace {

// The lines kept in each of the two sets: more than the cells of a screen.
constexpr size_t kKept = 1024;

}  // namespace

QString OneLineText(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && !ShowsAsBlank(text[i].unicode()))
        ++i;
    if (i == text.size())
        return text.toString();
    QString line = text.left(i).toString();
    line.reserve(text.size());
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!ShowsAsBlank(c.unicode())) {
            line.append(c);
            continue;
        }
        // CR LF is one line break: "a\r\nb" becomes "a b", while "a\n\nb" keeps two blanks.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        line.append(u' ');
    }
    return line;
}

QString OneLineText(const QString& text)
{
    // The explicit QStringView picks the other overload; passing the QString itself would call
    // this function again without end.
    for (const QChar c : text)
        if (ShowsAsBlank(c.unicode()))
            return OneLineText(QStringView(text));
    return text;
}

size_t CellTexts::Hash::Of(QStringView text, int width, int flags)
{
    // Hashing the text as a view gives Key and KeyView the same hash, which lookup by KeyView
    // relies on.
    return qHashMulti(0, text, width, flags);
}

CellTexts::CellTexts() = default;
CellTexts::~CellTexts() = default;

// The reference is good only until the next call, which may drop lines when the font changes or a
// set fills up.
const CellTexts::Line& CellTexts::LineFor(QStringView text, int width, Qt::Alignment visual,
                                          Qt::LayoutDirection direction, const QFont& font)
{
    // The font is not part of the key, so lines laid out in another font must go before any
    // lookup.
    if (!(font == font_)) {
        recent_.clear();
        older_.clear();
        font_ = font;
    }
    const Qt::Alignment horizontal = visual & Qt::AlignHorizontal_Mask;
    // Bit 0 holds the direction and the alignment sits above it: AlignRight (2) gives 4, or 5 when
    // right to left. Vertical alignment is left out because it only changes where Draw places the
    // line.
    const int flags = int(horizontal) << 1 | (direction == Qt::RightToLeft ? 1 : 0);
    const KeyView key{text, width, flags};
    if (const auto it = recent_.find(key); it != recent_.end())
        return *it->second;
    std::unique_ptr<Line> line;
    // A line found in the older set moves to the newer one, so texts still being painted outlive
    // the next turnover.
    if (const auto it = older_.find(key); it != older_.end()) {
        line = std::move(it->second);
        older_.erase(it);
    } else {
        // Laid out as the style lays out an item's text: one line as wide as the room, aligned in
        // it; a text wider than the room cut to its start and "…".
        line = std::make_unique<Line>();
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(direction);
        option.setAlignment(horizontal);
        QTextLayout& layout = line->layout;
        layout.setFont(font);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        auto layOut = [&](const QString& shown) {
            layout.setText(shown);
            layout.beginLayout();
            QTextLine l = layout.createLine();
            if (l.isValid())
                l.setLineWidth(width);
            layout.endLayout();
            return l;
        };
        const QString whole = OneLineText(text);
        QTextLine l = layOut(whole);
        if (l.isValid() && l.naturalTextWidth() > width)
            l = layOut(QFontMetrics(font).elidedText(whole, Qt::ElideRight, width));
        line->height = l.isValid() ? int(std::ceil(l.height())) : 0;
        // Where its glyphs' ink lies, a pixel round for the antialiased edges.
        QRectF ink;
        for (const QGlyphRun& run : layout.glyphRuns())
            ink |= run.boundingRect();
        // Rounded outwards before the extra pixel: ink from 0.4 to 7.2 becomes 0 to 8, then -1 to
        // 9.
        line->ink = ink.isNull() ? QRect() : ink.toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    // At 1024 lines the newer set replaces the older one, so the two never hold more than 2048.
    // The wanted line is already out of both sets here and cannot be dropped with them.
    if (recent_.size() >= kKept) {
        older_ = std::move(recent_);
        recent_.clear();
    }
    // Taken before the pointer is moved into the map; the Line itself stays where it is on the
    // heap.
    const Line& kept = *line;
    recent_.emplace(Key{text.toString(), width, flags}, std::move(line));
    return kept;
}

void CellTexts::Draw(QPainter* painter, const QRect& cell, int margin, QStringView text, Qt::Alignment alignment,
                     const QFont& font, Qt::LayoutDirection direction)
{
    const QRect room = cell.adjusted(margin, 0, -margin, 0);
    if (text.isEmpty() || room.width() <= 0)
        return;
    const Qt::Alignment visual = QStyle::visualAlignment(direction, alignment);
    const Line& line = LineFor(text, room.width(), visual, direction, font);
    // The box is as wide as the room, so only its height matters here; the layout has already
    // aligned the text across. A 16-pixel line centred in a 20-pixel room starts 2 pixels down.
    const QPoint at = QStyle::alignedRect(direction, visual, QSize(room.width(), line.height), room).topLeft();
    // Ink within the cell is drawn as it is: a clip would change no pixel (and costs more than the
    // text where the painting's region has several parts).
    if (cell.contains(line.ink.translated(at))) {
        line.layout.draw(painter, at);
        return;
    }
    // Drawn clipped to the cell, as the style draws an item's text: a glyph's ink may reach beyond
    // the line's box.
    if (painter->hasClipping()) {
        // The clip already set must still bound the drawing and come back afterwards, hence the
        // intersection and the save. With no clip before, switching clipping off again is enough.
        painter->save();
        painter->setClipRect(cell, Qt::IntersectClip);
        line.layout.draw(painter, at);
        painter->restore();
    } else {
        painter->setClipRect(cell);
        line.layout.draw(painter, at);
        painter->setClipping(false);
    }
}

// Measures the whole text, neither shortened nor with margins added, after the same blank
// replacement that Draw's layout uses.
qreal CellTexts::Width(QStringView text, const QFont& font)
{
    QTextLayout layout(OneLineText(text), font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return line.isValid() ? line.naturalTextWidth() : 0;
}

}  // namespace refbook
