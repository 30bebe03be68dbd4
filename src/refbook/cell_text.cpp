#include "refbook/cell_text.h"

#include <QCoreApplication>
#include <QFont>
#include <QGlyphRun>
#include <QPaintDevice>
#include <QPainter>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace refbook {

namespace {

// Qt lays text out in 1/64 of a pixel: the values kept here are in those units, exactly.
int Fixed(qreal v) { return int(std::lround(v * 64)); }

// A cell longer than this goes to QTextLayout.
constexpr int kLongest = 1000;

// The scripts of the runs a text is laid out in (Qt shapes every run of one script apart).
enum Script : int { kCommon = 0, kLatin = 1, kCyrillic = 2, kScripts = 3 };

// The characters laid out here: letters, digits, punctuation and symbols of the Latin and
// Cyrillic blocks and of the general punctuation, currency and letterlike blocks, and the blank.
// Everything else (other scripts, combining marks, control and format characters, other blanks
// and separators) goes to QTextLayout.
bool Plain(char16_t c)
{
    if (c == u' ')
        return true;
    const bool inBlocks = (c > 0x20 && c < 0x250) || (c >= 0x400 && c < 0x530) || (c >= 0x1E00 && c < 0x1F00) ||
                          (c >= 0x2010 && c < 0x20D0) || (c >= 0x2100 && c < 0x2150);
    if (!inBlocks)
        return false;
    switch (QChar::category(char32_t(c))) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        return true;
    default:
        return false;
    }
}

// The script a character gives its run, or -1 for a script not laid out here.
int ScriptOf(char16_t c)
{
    switch (QChar::script(char32_t(c))) {
    case QChar::Script_Common:
        return kCommon;
    case QChar::Script_Latin:
        return kLatin;
    case QChar::Script_Cyrillic:
        return kCyrillic;
    default:
        return -1;
    }
}

// What a character is to the layout: the script it gives its run, or -1 when it is no character
// laid out here; looked up once for the Latin and Cyrillic blocks.
int ClassOf(char16_t c)
{
    static constexpr char16_t kTable = 0x530;
    static const std::vector<signed char> table = [] {
        std::vector<signed char> t(kTable);
        for (char16_t ch = 0; ch < kTable; ++ch)
            t[ch] = static_cast<signed char>(Plain(ch) ? ScriptOf(ch) : -1);
        return t;
    }();
    if (c < kTable)
        return table[c];
    return Plain(c) ? ScriptOf(c) : -1;
}

// A letter that sets a run's script in front of the characters learnt for it (none for a run of
// characters common to every script, which has no script of its own).
const char16_t kScriptLead[kScripts] = {0, u'H', u'Н'};

// A text laid out by Qt in one line, in one run of glyphs.
struct Shaped {
    QRawFont font;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    qreal advance = 0;  // with trailing blanks
    qreal natural = 0;  // the line's natural width: a last glyph's ink beyond its advance counts
    qreal ascent = 0;
    qreal height = 0;
};

std::optional<Shaped> Shape(const QString& text, const QFont& font, QPaintDevice* device)
{
    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid() || layout.lineCount() != 1 || line.textLength() != text.size())
        return std::nullopt;
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1)
        return std::nullopt;
    Shaped s;
    s.font = runs.front().rawFont();
    s.glyphs = runs.front().glyphIndexes();
    s.positions = runs.front().positions();
    s.advance = line.horizontalAdvance();
    s.natural = line.naturalTextWidth();
    s.ascent = line.ascent();
    s.height = line.height();
    if (s.glyphs.size() != s.positions.size())
        return std::nullopt;
    return s;
}

// Pairs of characters (a key never 0) to their advances: open addressing, the table doubled
// when it is half full. A list's cells ask for a pair at every character.
class PairTable {
public:
    int* Find(quint64 key)
    {
        if (slots_.empty())
            return nullptr;
        for (size_t i = Hash(key) & mask_;; i = (i + 1) & mask_) {
            if (slots_[i].key == key)
                return &slots_[i].value;
            if (slots_[i].key == 0)
                return nullptr;
        }
    }
    int* Insert(quint64 key, int value)
    {
        if ((used_ + 1) * 2 > slots_.size())
            Grow();
        size_t i = Hash(key) & mask_;
        while (slots_[i].key != 0)
            i = (i + 1) & mask_;
        slots_[i] = {key, value};
        ++used_;
        return &slots_[i].value;
    }

private:
    struct Slot {
        quint64 key = 0;
        int value = 0;
    };
    static size_t Hash(quint64 key) { return size_t((key * 0x9E3779B97F4A7C15ull) >> 20); }
    void Grow()
    {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
        mask_ = slots_.size() - 1;
        used_ = 0;
        for (const Slot& slot : old)
            if (slot.key != 0)
                Insert(slot.key, slot.value);
    }
    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t used_ = 0;
};

// What one font (on devices of one resolution) gives its characters, learnt from Qt's own layout
// as they are first met.
class FontTable {
public:
    // Learnt on devices of one resolution (the device itself is not kept: lists come and go).
    explicit FontTable(const QFont& font) : font_(font) {}

    // A character's glyph, its advance as the last of its run, and how far its ink reaches beyond
    // that advance when it ends the line (Qt counts that in the line's width).
    struct Letter {
        quint32 glyph = 0;
        int advance = 0;
        int overhang = 0;
        QRectF ink;  // the glyph's box from the pen on the baseline
        signed char state = 0;  // 0 unknown, 1 laid out here, -1 left to Qt
    };
    const Letter* LetterOf(int script, char16_t c, QPaintDevice* device)
    {
        Letter& l = c < kFlat ? flat_[size_t(script) * kFlat + c] : others_[Key(script, c, 0)];
        if (l.state == 0)
            Learn(script, c, l, device);
        return l.state > 0 ? &l : nullptr;
    }
    // The advance of `a` followed by `b` in a run of the script (its kerning included).
    std::optional<int> PairAdvance(int script, char16_t a, char16_t b, QPaintDevice* device)
    {
        const quint64 key = Key(script, a, b);
        int* advance = pairs_.Find(key);
        if (!advance)
            advance = pairs_.Insert(key, LearnPair(script, a, b, device));
        if (*advance == kRefused)
            return std::nullopt;
        return *advance;
    }
    const QRawFont& Raw() const { return raw_; }
    int Ascent() const { return ascent_; }
    qreal Height() const { return height_; }

private:
    static constexpr char16_t kFlat = 0x530;
    static constexpr int kRefused = INT32_MIN;

    static quint64 Key(int script, char16_t a, char16_t b) { return quint64(script) << 32 | quint64(a) << 16 | b; }

    QString Lead(int script) const { return kScriptLead[script] ? QString(QChar(kScriptLead[script])) : QString(); }

    // The line's font, ascent and height are those of every other character's.
    bool SameLine(const Shaped& s)
    {
        if (!known_) {
            if (!s.font.isValid())
                return false;
            raw_ = s.font;
            ascent_ = Fixed(s.ascent);
            height_ = s.height;
            known_ = true;
        }
        return s.font == raw_ && Fixed(s.ascent) == ascent_ && s.height == height_;
    }

    void Learn(int script, char16_t c, Letter& l, QPaintDevice* device)
    {
        l.state = -1;
        const QString lead = Lead(script);
        const auto s = Shape(lead + QChar(c), font_, device);
        if (!s || s->glyphs.size() != lead.size() + 1 || !SameLine(*s))
            return;
        for (const QPointF& p : s->positions)
            if (Fixed(p.y()) != ascent_)
                return;
        if (!lead.isEmpty() && Fixed(s->positions.front().x()) != 0)
            return;
        const int at = Fixed(s->positions.back().x());
        if ((lead.isEmpty() && at != 0) || s->glyphs.back() == 0)
            return;
        l.glyph = s->glyphs.back();
        l.advance = Fixed(s->advance) - at;
        l.overhang = Fixed(s->natural) - Fixed(s->advance);
        l.ink = s->font.boundingRect(l.glyph);
        l.state = 1;
    }

    int LearnPair(int script, char16_t a, char16_t b, QPaintDevice* device)
    {
        const Letter* la = LetterOf(script, a, device);
        const Letter* lb = LetterOf(script, b, device);
        if (!la || !lb)
            return kRefused;
        const QString lead = Lead(script);
        const auto s = Shape(lead + QChar(a) + QChar(b), font_, device);
        // The same glyphs, none moved off the baseline: the pair is only kerned, or not at all.
        if (!s || s->glyphs.size() != lead.size() + 2 || !SameLine(*s) || s->glyphs[lead.size()] != la->glyph ||
            s->glyphs[lead.size() + 1] != lb->glyph)
            return kRefused;
        for (const QPointF& p : s->positions)
            if (Fixed(p.y()) != ascent_)
                return kRefused;
        return Fixed(s->positions[lead.size() + 1].x()) - Fixed(s->positions[lead.size()].x());
    }

    QFont font_;
    bool known_ = false;
    QRawFont raw_;
    int ascent_ = 0;
    qreal height_ = 0;
    std::vector<Letter> flat_ = std::vector<Letter>(size_t(kScripts) * kFlat);
    std::unordered_map<quint64, Letter> others_;
    PairTable pairs_;
};

struct TableEntry {
    QFont font;
    int dpi = 0;
    bool kerning = true;
    std::unique_ptr<FontTable> table;
};

// Moves on whenever a table goes, so that a table remembered by a line is known to be gone.
unsigned& TablesGeneration()
{
    static unsigned generation = 1;
    return generation;
}

// The fonts' tables, the last one used first. They hold the application's fonts: they go when the
// application ends, before its fonts do.
std::vector<TableEntry>& Tables()
{
    static std::vector<TableEntry> tables;
    static const bool cleared = [] {
        qAddPostRoutine([] {
            Tables().clear();
            ++TablesGeneration();
        });
        return true;
    }();
    Q_UNUSED(cleared);
    return tables;
}

FontTable* TableFor(const QFont& font, const QPaintDevice* device)
{
    using Entry = TableEntry;
    std::vector<Entry>& tables = Tables();
    const int dpi = device->logicalDpiY();
    for (size_t i = 0; i < tables.size(); ++i) {
        Entry& e = tables[i];
        if (e.dpi == dpi && e.kerning == font.kerning() && e.font == font &&
            e.font.hintingPreference() == font.hintingPreference()) {
            if (i != 0)
                std::swap(tables[0], tables[i]);
            return tables[0].table.get();
        }
    }
    if (tables.size() >= 8) {
        tables.pop_back();
        ++TablesGeneration();
    }
    Entry e{font, dpi, font.kerning(), std::make_unique<FontTable>(font)};
    tables.insert(tables.begin(), std::move(e));
    return tables[0].table.get();
}

// Fonts whose layout draws more than the glyphs (lines) or moves them apart (spacing).
bool PlainFont(const QFont& font)
{
    return !font.underline() && !font.overline() && !font.strikeOut() && font.capitalization() == QFont::MixedCase &&
           font.letterSpacing() == 0 && font.wordSpacing() == 0;
}

}  // namespace

bool PlainTextLine::Layout(QStringView text, const QFont& font, const QPaintDevice* device)
{
    glyphs_.clear();
    positions_.clear();
    naturalWidth_ = 0;
    height_ = 0;
    ink_ = QRectF();
    const qsizetype n = text.size();
    if (n > kLongest || !device)
        return false;
    // The font's table: the last line's, while the font and the device are those (a painting
    // lays out many lines in one font).
    if (device != lastDevice_ || lastGeneration_ != TablesGeneration() || !(font == lastFont_)) {
        lastPlainFont_ = PlainFont(font);
        lastTable_ = lastPlainFont_ ? TableFor(font, device) : nullptr;
        lastFont_ = font;
        lastDevice_ = device;
        lastGeneration_ = TablesGeneration();
    }
    if (!lastPlainFont_)
        return false;
    // The runs of one script, as Qt's itemizer makes them: characters common to every script
    // belong to the run they stand in, and those in front of the first letter to its run.
    // Neighbours of one script stand in one run: two runs side by side have two scripts.
    int scripts[kLongest];
    int script = kCommon;
    for (qsizetype i = 0; i < n; ++i) {
        const int s = ClassOf(text[i].unicode());
        if (s < 0)
            return false;
        if (s != kCommon && s != script && script == kCommon)
            std::fill(scripts, scripts + i, s);
        if (s != kCommon)
            script = s;
        scripts[i] = script;
    }
    FontTable* table = static_cast<FontTable*>(lastTable_);
    QPaintDevice* on = const_cast<QPaintDevice*>(device);
    int x = 0;
    int overhang = 0;
    qreal left = 0, top = 0, right = 0, bottom = 0;  // the glyphs' boxes together, once one is in
    bool inked = false;
    glyphs_.reserve(n);
    positions_.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        const FontTable::Letter* letter = table->LetterOf(scripts[i], c, on);
        if (!letter)
            return false;
        int advance = letter->advance;
        if (i + 1 < n && scripts[i + 1] == scripts[i]) {
            const std::optional<int> pair = table->PairAdvance(scripts[i], c, text[i + 1].unicode(), on);
            if (!pair)
                return false;
            advance = *pair;
        }
        if (c != u' ') {
            // The font's ascent is known once a letter of it is (the first one learns it).
            const qreal baseline = table->Ascent() / 64.0;
            const qreal at = x / 64.0;
            glyphs_.append(letter->glyph);
            positions_.append(QPointF(at, baseline));
            const QRectF& box = letter->ink;
            if (!box.isEmpty()) {
                const qreal l = at + box.left(), r = at + box.right();
                const qreal t = baseline + box.top(), b = baseline + box.bottom();
                if (!inked) {
                    left = l, right = r, top = t, bottom = b;
                    inked = true;
                } else {
                    left = std::min(left, l), right = std::max(right, r);
                    top = std::min(top, t), bottom = std::max(bottom, b);
                }
            }
        }
        x += advance;
        if (i + 1 == n)
            overhang = letter->overhang;
    }
    font_ = table->Raw();
    // The width takes in the trailing blanks, and the ink of a last letter beyond its advance.
    naturalWidth_ = (x + overhang) / 64.0;
    ink_ = inked ? QRectF(QPointF(left - 1, top - 1), QPointF(right + 1, bottom + 1)) : QRectF();
    height_ = table->Height();
    if (!font_.isValid() && !glyphs_.isEmpty())
        return false;
    return true;
}

void PlainTextLine::BeginPainting() { lastDevice_ = nullptr; }

void PlainTextLine::AppendGlyphs(const QPointF& position, QList<quint32>& glyphs, QList<QPointF>& positions) const
{
    glyphs.append(glyphs_);
    for (const QPointF& p : positions_)
        positions.append(position + p);
}

void PlainTextLine::Draw(QPainter* painter, const QPointF& position) const
{
    if (glyphs_.isEmpty())
        return;
    QGlyphRun run;
    run.setRawFont(font_);
    run.setGlyphIndexes(glyphs_);
    run.setPositions(positions_);
    painter->drawGlyphRun(position, run);
}

}  // namespace refbook
