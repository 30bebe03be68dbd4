// LibreOffice through its C++ UNO bridge: one headless process per program run. Every call over
// the bridge is a round trip to that process: work that would take a call per text range or cell
// is done by small routines of ours inside the office, one call each. The parts are listed in
// libreoffice_internal.h.
#include "platform/office/libreoffice_internal.h"

#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>

namespace office {
namespace {

using namespace lo;

class LoOffice final : public Office {
public:
    void Start() override { Session::Get().Start(); }
    bool Running() const override { return Session::Get().Running(); }

    std::unique_ptr<SpreadsheetDocument> NewSpreadsheet(const QString& templatePath) override
    {
        if (!templatePath.isEmpty())
            return MakeSpreadsheet(Load(templatePath, true, false));
        Reference<frame::XDesktop2> desktop = Session::Get().Desktop();
        try {
            Sequence<beans::PropertyValue> args = Args({Prop("Hidden", Any(true))});
            Reference<lang::XComponent> doc = desktop->loadComponentFromURL(OUString("private:factory/scalc"), OUString("_blank"), 0, args);
            if (!doc.is())
                throw Error(kErrOperation, QStringLiteral("Новая электронная таблица не создана"));
            // One sheet, as a new workbook of the program has.
            Reference<sheet::XSpreadsheets> sheets = Reference<sheet::XSpreadsheetDocument>(doc, UNO_QUERY_THROW)->getSheets();
            Reference<container::XIndexAccess> ia(sheets, UNO_QUERY_THROW);
            while (ia->getCount() > 1) {
                Reference<container::XNamed> last(ia->getByIndex(ia->getCount() - 1), UNO_QUERY_THROW);
                sheets->removeByName(last->getName());
            }
            return MakeSpreadsheet(doc);
        } catch (...) {
            Rethrow(QStringLiteral("Новая электронная таблица не создана"));
        }
    }
    // The office reads the file as it reads a text file it opens: UTF-8, commas, numbers with a
    // decimal point, and a text stays a text whatever it looks like (no number, date or formula is
    // made of it): a column of texts is read as a text column, and where a column holds both, a
    // text in quotes is taken as a text (cell by cell, slower).
    std::unique_ptr<SpreadsheetDocument> NewSpreadsheetFromRows(const RowsFile& rows) override
    {
        const QString what = QStringLiteral("Новая электронная таблица не создана");
        if (!QFileInfo(rows.Path()).isFile())
            throw Error(kErrFileNotFound, what + QStringLiteral(": нет файла %1").arg(rows.Path()));
        QStringList textColumns;
        bool both = false;
        for (size_t c = 0; c < rows.Columns().size(); ++c) {
            both = both || rows.Columns()[c] == RowsFile::Holds::Both;
            if (rows.Columns()[c] == RowsFile::Holds::Texts)
                textColumns << QStringLiteral("%1/2").arg(c + 1);
        }
        // Separator, quote, UTF-8, from line 1, column types, English numbers, quoted field as
        // text, no special numbers, (export), (export), spaces kept, (export), no formulas.
        const QString options = QStringLiteral("44,34,76,1,%1,1033,%2,false,false,false,false,false,false")
                                    .arg(both ? QString() : textColumns.join(QLatin1Char('/')), both ? "true" : "false");
        Reference<frame::XDesktop2> desktop = Session::Get().Desktop();
        std::unique_ptr<SpreadsheetDocument> made;
        try {
            Sequence<beans::PropertyValue> args =
                Args({Prop("Hidden", Any(true)), Prop("FilterName", Any(OUString("Text - txt - csv (StarCalc)"))),
                      Prop("FilterOptions", Any(U(options)))});
            Reference<lang::XComponent> doc = desktop->loadComponentFromURL(U(FileUrl(rows.Path())), OUString("_blank"), 0, args);
            if (!doc.is())
                throw Error(kErrOperation, what);
            made = MakeSpreadsheet(doc);
        } catch (...) {
            Rethrow(what);
        }
        try {
            rows.Complete(made->SheetAt(0));
        } catch (...) {
            try {
                made->Close();
            } catch (...) {   // the document is given up; the first failure is the one to report
            }
            throw;
        }
        return made;
    }
    std::unique_ptr<SpreadsheetDocument> OpenSpreadsheet(const QString& path) override
    {
        return MakeSpreadsheet(Load(path, false, false));
    }
    std::unique_ptr<TextDocument> OpenText(const QString& path, bool asTemplate) override
    {
        return MakeTextDocument(Load(path, asTemplate, true), QFileInfo(path).absoluteFilePath());
    }
};

}  // namespace

Office& LibreOffice()
{
    static LoOffice office;
    return office;
}

long LibreOfficeProcessId()
{
    return Session::Get().Pid();
}

}  // namespace office
