#pragma once
// List kinds: the one catalogue of what a combo box or a list view offers. A kind is a database
// list (rows of a reference table, item data = the row's key), a fixed enumeration of stored
// codes, or a "/*/" value list (item data = 1-based position).
#include <QString>

#include <optional>
#include <vector>

class QComboBox;
class QTreeWidget;

namespace refbook {

// The database list of a kind: part 0 the query, 1 the key field, 2 the display field, any other
// part "". nullopt for a kind outside 0..23.
std::optional<QString> GetSprSql(int listKind, int part, int groupId = 0);

// One entry of a list kind: its text and its item data.
struct ListEntry {
    QString text;
    int data = 0;
};

// The entries of a kind, as FillCombo adds them; a failing query leaves the entries read so far,
// and is logged and told through ok (when given) as false. With `cancelled` given, a read that
// goes on past a few thousand rows (the students of a big group) goes on as long work, the
// windows painting meanwhile and its dialog offering "Отмена"; a read stopped there sets
// *cancelled and ok false, and its entries are not to be offered.
std::vector<ListEntry> ReadListEntries(int listKind, int groupId = 0, bool* ok = nullptr, bool* cancelled = nullptr);

// Fills the combo box with the entries of the kind; item data (Qt::UserRole, int) as above.
// keepItems false clears it first. groupId limits kind 3 (students) to one group; 0 = all.
void FillCombo(QComboBox* combo, int listKind, bool keepItems = false, int groupId = 0);

// Appends every non-empty entry of a "/*/" list with its 1-based position (empty parts counted).
void FillComboFromList(QComboBox* combo, const QString& list);

// One item per row of the kind's query (group 0): text = display field, column 1 = the key.
void FillListViewFromSpr(QTreeWidget* listView, int listKind);

// The item data of a combo entry; 0 when it has none.
int ComboItemData(const QComboBox* combo, int index);
// The item data of the selected entry, or nullopt when nothing is selected.
std::optional<int> SelectedItemData(const QComboBox* combo);

// Makes sure the grade kinds table holds the five base grades ("х", "5", "4", "3", "+").
void EnsureBaseGrades();

}  // namespace refbook
