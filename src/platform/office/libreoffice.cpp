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

void ShutdownLibreOffice()
{
    Session::Get().Shutdown();
}

long LibreOfficeProcessId()
{
    return Session::Get().Pid();
}

}  // namespace office
