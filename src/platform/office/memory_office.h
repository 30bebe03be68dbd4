#pragma once
// An office kept in memory, for tests of windows that only need to see what was written and to
// give them files to read. Install it with office::SetCurrent(&memory).
//
// Documents "saved" by the stand-in are kept by path; a small placeholder file is also written
// there, so that callers that look for free file names see it. Documents to open are put in by
// the test with PutSpreadsheet/PutText. Faults are asked for with FailStart/FailSave.
#include "platform/office/office.h"

#include <map>
#include <optional>
#include <set>

namespace office {

struct MemorySheet {
    QString name;
    std::map<std::pair<int, int>, CellValue> cells;   // (row, column) -> value
    std::map<std::pair<int, int>, QString> formulas;
    std::map<std::pair<int, int>, CellFormat> formats;
    std::map<int, int> columnWidths;                  // column -> hundredths of a millimetre
    std::map<int, int> rowHeights;
    std::set<int> hiddenRows;
    std::vector<Range> merged;
    PageSetup pageSetup;
    PrintLayout printLayout;
    std::set<int> fittedRows;                         // rows whose height follows their contents

    // Convenience for tests: the shown texts of a block.
    std::vector<QStringList> Texts(const Range& range) const;
    Range UsedRange() const;
};

struct MemorySpreadsheet {
    std::vector<MemorySheet> sheets;
    int activeSheet = 0;
    QString templatePath;   // what it was made from, empty for a blank one
};

struct MemoryTable {
    TableInfo info;
    std::vector<QStringList> cells;   // rows of cell texts
};

struct MemoryText {
    QStringList body;                 // paragraphs
    std::vector<FrameInfo> frames;
    std::vector<MemoryTable> tables;
    PageMargins margins{2000, 2000, 2000, 2000};
    QString background;               // picture path
    int rowsPerPage = 0;              // table rows a page holds; 0: everything fits one page
};

// Changes of a sheet that the stand-in can be told to refuse, as an office refuses a format.
enum class SheetChange { ColumnWidths, Merge, PageSetup, PrintLayout };

class MemoryOffice final : public Office {
public:
    MemoryOffice();
    ~MemoryOffice() override;

    void Start() override;
    bool Running() const override { return running_; }
    std::unique_ptr<SpreadsheetDocument> NewSpreadsheet(const QString& templatePath = {}) override;
    std::unique_ptr<SpreadsheetDocument> OpenSpreadsheet(const QString& path) override;
    std::unique_ptr<TextDocument> OpenText(const QString& path, bool asTemplate) override;

    // Files the stand-in can open (also templates).
    void PutSpreadsheet(const QString& path, const MemorySpreadsheet& doc);
    void PutText(const QString& path, const MemoryText& doc);
    // What was saved under a path; nullptr when nothing was.
    const MemorySpreadsheet* Spreadsheet(const QString& path) const;
    const MemoryText* Text(const QString& path) const;
    // Paths saved so far, in order (a path saved twice appears twice).
    const QStringList& SavedPaths() const { return saved_; }
    // Documents printed so far: the document's path, the printer ("" for the default one) and
    // what was printed.
    struct Print {
        QString path;
        QString printer;
        MemoryText document;
    };
    const std::vector<Print>& Printed() const { return printed_; }
    // Documents opened or made and not closed yet.
    int OpenDocuments() const { return openDocuments_; }

    // From now on starting the office (every open or new document) fails with this error.
    void FailStart(std::optional<Error> error) { startError_ = std::move(error); }
    // From now on saving fails with this error (nothing is written).
    void FailSave(std::optional<Error> error) { saveError_ = std::move(error); }
    // From now on moving a frame or a table fails with this error (nothing moves).
    void FailMove(std::optional<Error> error) { moveError_ = std::move(error); }
    void CheckMove() const
    {
        if (moveError_)
            throw *moveError_;
    }
    // From now on reading a text document's frames, tables or margins, or a sheet's cells (its used
    // block, texts, values), fails with this error.
    void FailRead(std::optional<Error> error) { readError_ = std::move(error); }
    void CheckRead() const
    {
        if (readError_)
            throw *readError_;
    }
    // From now on every sheet refuses this change with this error (nullopt: takes it again), as
    // the office does: within a run of changes (BeginChanges) the change is skipped and listed by
    // EndChanges, the page and the print layout as `printing`; outside one it throws.
    void Refuse(SheetChange change, std::optional<Error> error);
    std::optional<Error> Refusal(SheetChange change) const;

    // Internal to the stand-in's documents.
    void Store(const QString& path, const MemorySpreadsheet& doc, bool overwrite);
    void Store(const QString& path, const MemoryText& doc, bool overwrite);
    void DocumentClosed() { --openDocuments_; }
    void Printed(const QString& path, const QString& printer, const MemoryText& doc);

private:
    void CheckSave(const QString& path, bool overwrite);

    bool running_ = false;
    std::map<QString, MemorySpreadsheet> spreadsheets_;
    std::map<QString, MemoryText> texts_;
    QStringList saved_;
    std::vector<Print> printed_;
    int openDocuments_ = 0;
    std::optional<Error> startError_;
    std::optional<Error> saveError_;
    std::optional<Error> moveError_;
    std::optional<Error> readError_;
    std::map<SheetChange, Error> refused_;
};

}  // namespace office
