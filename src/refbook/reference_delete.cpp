#include "refbook/reference_delete.h"

#include "data/app_database.h"
#include "platform/dao/dao_error.h"
#include "platform/ui/dialogs.h"
#include "refbook/list_view.h"
#include "refbook/reference_window.h"
#include "shell/catalogue.h"
#include "shell/main_window.h"

#include <algorithm>

namespace refbook {

namespace {

const QString kMoreRows = QStringLiteral("\r\n\r\nУдалить остальные выделенные строки?");

QString Quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

// What the user chose after a row was refused.
enum class Refusal { Skip, StopAll };

// Tells why the row stays. With more rows selected the user may go on with them (Yes) or stop (No).
Refusal Refuse(const QString& text, int selected)
{
    if (selected > 1) {
        const ui::Answer a = ui::Dialogs::Message(text + kMoreRows, ui::Buttons::YesNo, ui::Icon::Warning, {}, nullptr, ui::Answer::No);
        return a == ui::Answer::No ? Refusal::StopAll : Refusal::Skip;
    }
    ui::Dialogs::Message(text, ui::Buttons::OK, ui::Icon::Warning);
    return Refusal::Skip;
}

// Runs the statements as one transaction. Returns the rows the last statement removed, or the
// error that undid them all.
struct WriteResult {
    bool ok = false;
    int lastAffected = 0;
    QString error;
};

WriteResult RunInTransaction(const std::vector<QString>& statements, int id)
{
    WriteResult r;
    if (!AppDatabase) {
        r.error = dao::ErrorDescription(3420);
        return r;
    }
    bool begun = false;
    try {
        AppDatabase->BeginTrans();
        begun = true;
        for (const QString& sql : statements) {
            AppDatabase->Execute(sql, {dao::FieldValue(id)});
            r.lastAffected = AppDatabase->RecordsAffected();
        }
        AppDatabase->CommitTrans();
        r.ok = true;
    } catch (const dao::DaoError& e) {
        r.error = e.description();
    } catch (const std::exception& e) {
        r.error = QString::fromUtf8(e.what());
    }
    if (!r.ok && begun) {
        try {
            AppDatabase->Rollback();
        } catch (...) {
        }
    }
    return r;
}

QString CountFailedText(const QString& rowText)
{
    return QStringLiteral("Невозможно удалить строку ") + Quoted(rowText) +
           QStringLiteral(", так как не удалось проверить, используется ли она в других справочниках.");
}

}  // namespace

QString ReferringCaption(const QString& table, QString& previous)
{
    for (int k = 0; k < int(app::TableName.size()); ++k) {
        if (app::TableName[size_t(k)] == table) {
            previous = app::CatalogueWindowCaption(k);
            break;
        }
    }
    return previous;
}

DeleteRequest MakeDeleteRequest(int windowKind, bool lowerList, const TableDescriptor& descriptor)
{
    DeleteRequest r;
    r.windowKind = windowKind;
    r.lowerList = lowerList;
    r.table = windowKind == 0 && !lowerList ? QStringLiteral("SPSTUD") : app::CatalogueTableName(windowKind);
    r.keyField = lowerList ? app::CatalogueDetailKeyField(windowKind) : app::CatalogueKeyField(windowKind);
    r.referringTables = descriptor.referringTables;
    r.referringFields = descriptor.referringFields;
    return r;
}

std::optional<DeleteOutcome> DeleteRows(const DeleteRequest& request, const std::vector<DeleteRow>& rows)
{
    if (rows.empty())
        return std::nullopt;
    int selected = int(rows.size());
    const QString question =
        QStringLiteral("Удалить выделенн") + (selected < 2 ? QStringLiteral("ую строку?") : QStringLiteral("ые строки?"));
    if (ui::Dialogs::Message(question, ui::Buttons::YesNo, ui::Icon::Warning, {}, nullptr, ui::Answer::No) != ui::Answer::Yes)
        return std::nullopt;
    shell::SetStatusText(QStringLiteral("Идет удаление строк..."));

    DeleteOutcome out;
    const int kind = request.windowKind;
    const bool studentRows = kind == 0 || kind == 3;
    QString caption;  // the caption of the referring table found last
    const QString rowDelete = QStringLiteral("DELETE * From ") + request.table + QStringLiteral(" WHERE ((") +
                              request.keyField + QStringLiteral(")=?);");

    for (const DeleteRow& row : rows) {
        if (out.firstIndex == 0)
            out.firstIndex = row.position;
        bool canDelete = true;
        bool withGrades = false;   // a student deleted together with the final grades
        bool skip = false;
        bool stop = false;
        auto refuse = [&](const QString& text) {
            canDelete = false;
            skip = true;
            if (Refuse(text, selected) == Refusal::StopAll)
                stop = true;
            else
                --selected;
        };

        if (!request.lowerList) {
            const int n = std::min(request.referringTables.size(), request.referringFields.size());
            for (int i = 0; i < n && !skip; ++i) {
                const QString& table = request.referringTables[i];
                const QString& field = request.referringFields[i];
                if (table.isEmpty())
                    continue;
                const QString refCaption = ReferringCaption(table, caption);
                const auto count = TryGetSqlValue(QStringLiteral("SELECT Count(") + field + QStringLiteral(") AS [CountID] From ") +
                                                      table + QStringLiteral(" WHERE (((") + field + QStringLiteral(")=?));"),
                                                  QStringLiteral("CountID"), {dao::FieldValue(row.id)});
                // A count that cannot be read never lets a row go.
                if (!count || count->isNull()) {
                    refuse(CountFailedText(row.text));
                    break;
                }
                if (count->toLong() > 0) {
                    canDelete = false;
                    if (!studentRows) {
                        refuse(QStringLiteral("Невозможно удалить строку ") + Quoted(row.text) +
                               QStringLiteral(", так как она используется в справочнике ") + Quoted(refCaption) +
                               QLatin1Char('.'));
                        break;
                    }
                    // "Cтрока" begins with a Latin C, as the message always read.
                    const ui::Answer a = ui::Dialogs::Message(
                        QStringLiteral("Cтрока ") + Quoted(row.text) + QStringLiteral(" используется в справочнике ") +
                            Quoted(refCaption) + QStringLiteral(". Все равно удалить?"),
                        ui::Buttons::YesNo, ui::Icon::Warning, {}, nullptr, ui::Answer::No);
                    if (a != ui::Answer::Yes) {
                        --selected;
                        skip = true;
                        break;
                    }
                    withGrades = true;
                    continue;
                }
                if (kind == 6) {
                    const auto ocen = TryGetSqlValue(QStringLiteral("select ocen from spball where idb=?;"),
                                                     QStringLiteral("ocen"), {dao::FieldValue(row.id)});
                    if (!ocen) {
                        refuse(CountFailedText(row.text));
                        break;
                    }
                    static const QStringList base = {QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("3"),
                                                     QStringLiteral("+"), QStringLiteral("x"), QStringLiteral("х")};
                    if (base.contains(ocen->toString())) {
                        refuse(QStringLiteral("Невозможно удалить строку ") + Quoted(row.text) +
                               QStringLiteral(", так как она является базовой."));
                        break;
                    }
                }
            }
        }
        if (stop)
            break;

        if (!skip && kind == 21 && !request.lowerList) {
            // A receipt goes only with all its blanks; issued or written-off blanks keep it.
            canDelete = false;
            const auto issued = TryGetSqlValue(QStringLiteral("select count(idbl) as d from blank where idbd = ? and status<>0;"),
                                               QStringLiteral("d"), {dao::FieldValue(row.id)});
            if (!issued || issued->isNull()) {
                refuse(CountFailedText(row.text));
                if (stop)
                    break;
                continue;
            }
            const QString blanksDelete = QStringLiteral("DELETE * From blank WHERE idbd =? and status=0;");
            WriteResult w{true, 0, {}};
            bool receiptGone = false;
            if (issued->toLong() > 0) {
                const ui::Answer a = ui::Dialogs::Message(
                    QStringLiteral("Невозможно удалить выбранный документ прихода, так как он содержит номера выданных либо "
                                   "списанных бланков. Удалить номера бланков со статусом \"Не выдан\"?"),
                    ui::Buttons::YesNo, ui::Icon::Warning, {}, nullptr, ui::Answer::No);
                if (a == ui::Answer::Yes)
                    w = RunInTransaction({blanksDelete}, row.id);
            } else {
                w = RunInTransaction({blanksDelete, QStringLiteral("DELETE * From BLANK_DOC WHERE idbd =?;")}, row.id);
                receiptGone = w.ok && w.lastAffected > 0;
            }
            --selected;
            out.changed = true;
            if (receiptGone)
                ++out.deleted;
            if (!w.ok) {
                if (Refuse(QStringLiteral("Не удалось удалить строку ") + Quoted(row.text) + QStringLiteral(". ") + w.error,
                           selected + 1) == Refusal::StopAll)
                    break;
            }
            continue;
        }

        if (skip)
            continue;
        if (canDelete || withGrades) {
            std::vector<QString> statements;
            if (withGrades)
                statements.push_back(QStringLiteral("DELETE * From exam WHERE id=?;"));
            statements.push_back(rowDelete);
            const WriteResult w = RunInTransaction(statements, row.id);
            if (w.ok) {
                out.changed = true;
                if (w.lastAffected > 0)
                    ++out.deleted;
            } else {
                skip = true;
                const Refusal r = Refuse(QStringLiteral("Не удалось удалить строку ") + Quoted(row.text) +
                                             QStringLiteral(". ") + w.error,
                                         selected);
                if (r == Refusal::StopAll)
                    break;
                --selected;
            }
        }
    }
    return out;
}

void DeleteSelectedRows(ReferenceWindow& window, ListView& list)
{
    if (list.Count() == 0)
        return;
    const bool lower = &list == window.Спр2;
    std::vector<DeleteRow> rows;
    for (int r : list.SelectedRows())
        rows.push_back(DeleteRow{int(KeyToId(dao::FieldValue(list.Key(r))).toLong()), list.SubItem(r, 1), r + 1});
    if (rows.empty())
        return;  // nothing selected: nothing to ask about
    const std::optional<DeleteOutcome> out = DeleteRows(MakeDeleteRequest(window.WindowKind, lower, window.Descriptor), rows);
    list.setFocus();
    if (!out)
        return;
    if (out->changed) {
        const int kind = window.WindowKind;
        int first = out->firstIndex;
        auto reselect = [&first](ListView& l) {
            if (first > l.Count())
                first = l.Count();
            l.SetMultiSelect(false);
            if (first > 0) {
                l.SelectOnly(first - 1);
                l.EnsureVisible(first - 1);
            }
            l.viewport()->update();
            l.SetMultiSelect(true);
        };
        if (!lower) {
            window.Ref();
            reselect(list);
            if (kind == 21)
                window.LoadDetailList();
        } else {
            window.LoadDetailList();
            reselect(list);
        }
    }
    window.ShowResultStatus(QStringLiteral("Удалено строк: ") + QString::number(out->deleted));
}

}  // namespace refbook
