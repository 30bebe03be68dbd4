#pragma once
// The row a record card edits: which row of which table it opened and how (new, edit, copy), the
// query and recordset that read it, and what the load read for each text control, so that a text
// the user did not touch is written back as it was read.
#include "platform/dao/field_value.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>

class QWidget;

namespace dao {
class Recordset;
}

namespace card {

// A column of the row as the load reads it.
struct RowValue {
    bool present = false;  // the row and its column exist
    dao::FieldValue value;
};

class CardRow {
public:
    CardRow();
    ~CardRow();

    // Takes the card's kind, key and copy flag from the window parameters (app_state.h); the find
    // card opens no row.
    void Reset();

    // Builds the record query and opens the row when the card edits or copies one. False when it
    // cannot be read or no longer exists; the user has been told over `parent`.
    bool Open(QWidget* parent);

    int Kind() const { return kind_; }
    int RecordId() const { return recordId_; }
    bool IsCopy() const { return copy_; }
    bool SaveAsNew() const { return saveAsNew_; }
    bool ReadOnly() const { return readOnly_; }
    // A blank receipt opened on a stored receipt.
    bool EditingStoredReceipt() const { return editingStoredReceipt_; }
    int OpenerGroupId() const { return openerGroupId_; }
    const QString& Sql() const { return sql_; }
    dao::Recordset* Recordset() const { return recordset_.get(); }

    // The recordset is open on a row.
    bool Has() const;
    // A column of the row; for the speciality code card "code" and "naim" are the stored
    // "code name" split at its first blank.
    RowValue Read(const QString& field) const;

    // Remembers what the load read for a text control and what the control showed of it.
    void NoteLoadedText(const QWidget* control, const dao::FieldValue& stored, const QString& shown);
    // The value the load read for the control while it still shows `shown`; nullopt otherwise.
    std::optional<dao::FieldValue> UntouchedValue(const QWidget* control, const QString& shown) const;

private:
    int kind_ = 0;
    int recordId_ = 0;
    bool copy_ = false;
    bool saveAsNew_ = false;
    bool readOnly_ = false;
    bool editingStoredReceipt_ = false;
    int openerGroupId_ = 0;
    QString sql_;
    std::unique_ptr<dao::Recordset> recordset_;
    struct LoadedText {
        dao::FieldValue stored;
        QString shown;
    };
    std::map<const QWidget*, LoadedText> loadedTexts_;
};

}  // namespace card
