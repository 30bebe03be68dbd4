/*
 * Keeps a card's state in memory so that rules written against CardFields can run without a
 * window. The test gives the page tables, seeds lists with SetList, runs a rule and then reads
 * back cells, focus and the modified and hidden flags. A cell is created by its first write;
 * reading an unwritten row gives a default and creates nothing. The interface's cell setters drop
 * writes to rows that the page table lacks, so pages must be set before values.
 */
#pragma once
// A record card without widgets for the tests of single-table rules: pages are field tables the
// test gives, values live in maps. Lists hold (text, data) entries the test puts in.
#include "card/card_fields.h"

#include <QDate>
#include <QString>

#include <map>
#include <utility>
#include <vector>

namespace card::test {

class FakeCard : public CardFields {
public:
    struct Entry {
        QString text;
        qint64 data = 0;
    };

    int kind = 0;
    int recordId = 0;
    bool copy = false;
    bool loading = false;
    int shownPage = 0;
    int openerGroupId = 0;
    bool modified = false;
    // Stays at (-1, -1) until Focus is called, so a test can tell that no field was focused.
    std::pair<int, int> focused{-1, -1};
    std::map<int, PageTable> pages;

    FakeCard() = default;
    FakeCard(int kind_, std::map<int, PageTable> pages_) : kind(kind_), pages(std::move(pages_)) {}

    // Row of a caption on a page (fails the test's expectation with -1 when absent).
    int Row(int page, const QString& caption) const
    {
        auto it = pages.find(page);
        if (it == pages.end())
            return -1;
        return FindCaption(caption, it->second).value_or(-1);
    }

    void SetList(int page, int row, std::vector<Entry> entries, int index = -1)
    {
        // Replaces the entries and the choice but keeps the cell's text. No check against the page
        // table is made here, unlike in the interface's setters.
        Cell& c = cells[{page, row}];
        c.entries = std::move(entries);
        c.index = index;
    }

    int Kind() const override { return kind; }
    int RecordId() const override { return recordId; }
    bool IsCopy() const override { return copy; }
    bool Loading() const override { return loading; }
    PageTable Page(int pageCode) const override
    {
        auto it = pages.find(pageCode);
        return it == pages.end() ? PageTable{} : it->second;
    }

    QString Text(int page, int row) const override
    {
        const Cell* c = Find(page, row);
        if (!c)
            return {};
        // A list answers first, then a date, then plain text. With entries but no valid index the
        // stored text is returned, as for text typed into an editable list.
        if (!c->entries.empty() || c->index >= 0)
            return c->index >= 0 && c->index < int(c->entries.size()) ? c->entries[c->index].text : c->text;
        if (c->date)
            return c->date->toString(QStringLiteral("dd.MM.yyyy"));
        return c->text;
    }
    void SetText(int page, int row, const QString& text) override
    {
        // Changes the text alone: a chosen entry or a date in the same cell still wins when Text
        // reads it back.
        if (Valid(page, row))
            cells[{page, row}].text = text;
    }

    int ListIndex(int page, int row) const override
    {
        const Cell* c = Find(page, row);
        return c ? c->index : -1;
    }
    void SetListIndex(int page, int row, int index) override
    {
        // The index is stored unchecked. With 2 entries an index of 5 is kept; ListData then
        // answers nullopt and Text falls back to the plain text.
        if (Valid(page, row))
            cells[{page, row}].index = index;
    }
    std::optional<qint64> ListData(int page, int row) const override
    {
        const Cell* c = Find(page, row);
        if (!c || c->index < 0 || c->index >= int(c->entries.size()))
            return std::nullopt;
        return c->entries[c->index].data;
    }
    bool SelectListData(int page, int row, qint64 data) override
    {
        if (!Valid(page, row))
            return false;
        Cell& c = cells[{page, row}];
        // The first entry with equal data wins. When none matches, the earlier choice stays and
        // the caller gets false.
        for (int i = 0; i < int(c.entries.size()); ++i) {
            if (c.entries[i].data == data) {
                c.index = i;
                return true;
            }
        }
        return false;
    }
    int ListCount(int page, int row) const override
    {
        const Cell* c = Find(page, row);
        return c ? int(c->entries.size()) : 0;
    }
    QString ListItemText(int page, int row, int index) const override
    {
        const Cell* c = Find(page, row);
        return c && index >= 0 && index < int(c->entries.size()) ? c->entries[index].text : QString();
    }
    void AddListItem(int page, int row, const QString& text, qint64 data) override
    {
        if (Valid(page, row))
            cells[{page, row}].entries.push_back({text, data});
    }
    qint64 ListItemData(int page, int row, int index) const override
    {
        const Cell* c = Find(page, row);
        // An index out of range also gives 0, which an entry may hold as real data.
        return c && index >= 0 && index < int(c->entries.size()) ? c->entries[index].data : 0;
    }

    int Checked(int page, int row) const override
    {
        const Cell* c = Find(page, row);
        return c ? c->checked : 0;
    }
    void SetChecked(int page, int row, int value) override
    {
        if (Valid(page, row))
            cells[{page, row}].checked = value;
    }

    std::optional<QDate> Date(int page, int row) const override
    {
        const Cell* c = Find(page, row);
        return c ? c->date : std::nullopt;
    }
    void SetDate(int page, int row, std::optional<QDate> date) override
    {
        if (Valid(page, row))
            cells[{page, row}].date = date;
    }

    bool Enabled(int page, int row) const override
    {
        const Cell* c = Find(page, row);
        // A row without a cell counts as enabled if the page table has it; a row outside the table
        // is disabled.
        return c ? c->enabled : Valid(page, row);
    }
    void SetEnabled(int page, int row, bool enabled) override
    {
        if (Valid(page, row))
            cells[{page, row}].enabled = enabled;
    }
    void SetLocked(int page, int row, bool locked) override
    {
        if (Valid(page, row))
            cells[{page, row}].locked = locked;
    }
    bool Locked(int page, int row) const
    {
        const Cell* c = Find(page, row);
        return c && c->locked;
    }
    void SetMaxLength(int page, int row, int maxLength) override
    {
        if (Valid(page, row))
            cells[{page, row}].maxLength = maxLength;
    }
    int MaxLength(int page, int row) const
    {
        const Cell* c = Find(page, row);
        return c ? c->maxLength : 0;
    }

    void Focus(int page, int row) override { focused = {page, row}; }
    int ShownPage() const override { return shownPage; }
    int OpenerGroupId() const override { return openerGroupId; }
    void SetModified() override { modified = true; }
    QWidget* DialogParent() override { return nullptr; }
    void HideCard() override { hidden = true; }
    bool hidden = false;

private:
    struct Cell {
        QString text;
        std::vector<Entry> entries;
        int index = -1;
        int checked = 0;
        std::optional<QDate> date;
        bool enabled = true;
        bool locked = false;
        int maxLength = 0;
    };
    std::map<std::pair<int, int>, Cell> cells;

    // A page code missing from the map has no valid rows, so writes to it are dropped.
    bool Valid(int page, int row) const
    {
        auto it = pages.find(page);
        return it != pages.end() && row >= 0 && row < int(it->second.size());
    }
    // Looks up without inserting, which operator[] would do. The pointer survives later inserts,
    // because map nodes do not move.
    const Cell* Find(int page, int row) const
    {
        auto it = cells.find({page, row});
        return it == cells.end() ? nullptr : &it->second;
    }
};

}  // namespace card::test
