/*
 * Moves a row one place in a list by rewriting the SORT values of all its rows. MoveRow finds the
 * list, checks the selection and gathers the row ids in the order shown; MoveRowInDatabase
 * exchanges two of them and stores the new numbering. The list is then read again, whether or not
 * the write succeeded, and the selection is set by position.
 */
#include "refbook/reference_reorder.h"

#include "data/app_database.h"
#include "platform/dao/dao_error.h"
#include "platform/ui/dialogs.h"
#include "refbook/list_view.h"
#include "refbook/reference_window.h"

#include <utility>

namespace refbook {

bool MoveRowInDatabase(int windowKind, const std::vector<int>& idsShown, int current, int direction, QString* error)
{
    const int n = int(idsShown.size());
    if (current < 0 || current >= n)
        return false;
    const int neighbour = direction == 0 ? current - 1 : current + 1;
    if (neighbour < 0 || neighbour >= n)
        return false;
    QString sql;
    if (windowKind == 5)
        sql = QStringLiteral("UPDATE SPNAGR SET SORT=? WHERE IDN=?;");
    else if (windowKind == 0)
        sql = QStringLiteral("UPDATE EXAM SET SORT=? WHERE IDE=?;");
    else
        return false;
    if (!AppDatabase) {
        if (error)
            *error = dao::ErrorDescription(3420);
        return false;
    }
    // With ids 7, 8, 9, current 2 and direction 0, the order becomes 7, 9, 8, so row 9 gets SORT 2
    // and row 8 gets SORT 3.
    std::vector<int> order = idsShown;
    std::swap(order[size_t(current)], order[size_t(neighbour)]);
    // Stays false when BeginTrans itself throws, so Rollback is called only for a transaction that
    // was opened.
    bool begun = false;
    try {
        AppDatabase->BeginTrans();
        begun = true;
        for (int i = 0; i < n; ++i)
            AppDatabase->Execute(sql, {dao::FieldValue(i + 1), dao::FieldValue(order[size_t(i)])});
        AppDatabase->CommitTrans();
        return true;
    } catch (const dao::DaoError& e) {
        if (error)
            *error = e.description();
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
    }
    if (begun) {
        // A failing Rollback is swallowed: the caller still gets false and the text of the first
        // error.
        try {
            AppDatabase->Rollback();
        } catch (...) {
        }
    }
    return false;
}

void MoveRow(ReferenceWindow& window, int direction)
{
    const int kind = window.WindowKind;
    if (kind != 5 && kind != 0)
        return;
    ListView* list = kind == 5 ? window.Спр : window.Спр2;
    // The command acts on the list the user worked in last.
    QWidget* active = window.focusWidget();
    if (!list || !active || (active != list && !list->isAncestorOf(active)))
        return;
    const int current = list->SelectedRow();
    if (current < 0) {
        ui::Dialogs::Message(QStringLiteral("Не выделена строка. Сначала выделите строку, которую нужно переместить."),
                             ui::Buttons::OK, ui::Icon::Warning);
        return;
    }
    // MoveRowInDatabase also returns false at either end; leaving here keeps that from being
    // reported as a failed move.
    const int neighbour = direction == 0 ? current - 1 : current + 1;
    if (neighbour < 0 || neighbour >= list->Count())
        return;
    std::vector<int> ids;
    ids.reserve(size_t(list->Count()));
    for (int r = 0; r < list->Count(); ++r)
        ids.push_back(int(KeyToId(dao::FieldValue(list->Key(r))).toLong()));
    QString error;
    const bool moved = MoveRowInDatabase(kind, ids, current, direction, &error);
    if (kind == 5) {
        // Ref and LoadDetailList sort only by columns from 2 up, so 1 leaves the rows in the order
        // their statement gives.
        window.Descriptor.sortColumn = 1;
        window.Ref();
    } else {
        window.Descriptor.detailSortColumn = 1;
        window.LoadDetailList();
    }
    if (!moved) {
        ui::Dialogs::Message(QStringLiteral("Не удалось переместить строку. ") + error, ui::Buttons::OK, ui::Icon::Warning);
        // The list read again may be shorter; -1 then leaves no row selected.
        list->SelectOnly(current < list->Count() ? current : -1);
        return;
    }
    list->SetMultiSelect(false);
    list->SelectOnly(neighbour);
    list->EnsureVisible(neighbour);
    list->viewport()->update();
    list->SetMultiSelect(true);
}

}  // namespace refbook
