#pragma once
// Deleting the selected rows of a reference-book list: one question, then per row the reference
// checks (the rows of other tables that still point at it), the base grade kinds, the blank-receipt
// rules, and the DELETE of the row with its dependants, which go or stay together.
#include "refbook/descriptors.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace refbook {

class ListView;
class ReferenceWindow;

// One selected row: its id, the text that names it in messages (the first visible column) and
// its position in the list, from 1.
struct DeleteRow {
    int id = 0;
    QString text;
    int position = 0;
};

struct DeleteRequest {
    int windowKind = 0;
    bool lowerList = false;      // the lower list (final-grade rows) is never checked for references
    QString table;               // the table and key the DELETE names
    QString keyField;
    QStringList referringTables; // pairs: rows of table i whose field i holds the row's key
    QStringList referringFields;
    QWidget* window = nullptr;   // the window the rows are deleted from: its dialogs' owner
};

struct DeleteOutcome {
    int deleted = 0;     // rows that are really gone
    bool changed = false;
    int firstIndex = 0;  // position of the first selected row, from 1
};

// The table and key of the DELETE of a window of that kind for that list, with the references of
// its descriptor.
DeleteRequest MakeDeleteRequest(int windowKind, bool lowerList, const TableDescriptor& descriptor);

// The caption of the book a referring table belongs to: the plural caption of the first kind of
// that table; when none has it, the caption found last (empty at first).
QString ReferringCaption(const QString& table, QString& previous);

// The text that names a row in messages, asked only when a message names it (a long list reads
// its rows' texts lazily); without it a row's own text.
using RowText = std::function<QString(const DeleteRow& row)>;

// Asks "Удалить выделенную строку?" / "...ые строки?" and, on Yes, checks and deletes the rows.
// nullopt when the answer was No (nothing touched). Writes "Идет удаление строк..." to the status
// line once the user has agreed; a long deletion shows it in a progress dialog whose "Отмена"
// stops between two rows.
// The rows go in chunks of DeleteChunkRows(), each chunk one transaction; the rows deleted before
// a message, before "Отмена" and in every full chunk are committed and stay deleted. A write that
// fails with the disk or the file undoes its chunk and stops: the rows from that chunk's first
// one on stay, and the message names that row.
std::optional<DeleteOutcome> DeleteRows(const DeleteRequest& request, const std::vector<DeleteRow>& rows,
                                        const RowText& rowText = {});

// The rows of one transaction of a deletion (5000); tests lower it.
int DeleteChunkRows();
void SetDeleteChunkRows(int rows);

// The command: the selected rows of the list, then the reload, the reselection by position and
// the status line "Удалено строк: N".
void DeleteSelectedRows(ReferenceWindow& window, ListView& list);

}  // namespace refbook
