#pragma once
// The automation helpers that the spreadsheet exports, the spreadsheet import and the document
// output share when the organisation works with OpenOffice.org. They stand on platform/office:
// the "service manager" here is the program's LibreOffice, its "desktop" loads documents, and the
// UNO structures are plain values that the helpers turn into the office layer's own types.
#include "platform/office/office.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

// A UNO structure: its type name and its members by name. Nested structures are held as
// QVariant::fromValue(UnoStruct). An empty type name is the empty result.
struct UnoStruct {
    QString typeName;
    QVariantMap members;
    bool isEmpty() const { return typeName.isEmpty(); }
    bool operator==(const UnoStruct&) const = default;
};
Q_DECLARE_METATYPE(UnoStruct)

// A loaded document: a spreadsheet or a text document.
class OooDocument {
public:
    explicit OooDocument(std::unique_ptr<office::SpreadsheetDocument> doc) : sheets_(std::move(doc)) {}
    explicit OooDocument(std::unique_ptr<office::TextDocument> doc) : text_(std::move(doc)) {}

    office::SpreadsheetDocument* spreadsheet() const { return sheets_.get(); }
    office::TextDocument* text() const { return text_.get(); }
    // getSheets().getByIndex(index); throws office::Error when there is no such sheet.
    office::Sheet& sheet(int index);
    // storeAsURL: the URL through ConvertToUrl, the properties a PropertyValue array (its
    // "Overwrite" member is honoured, true when absent). Throws office::Error on failure.
    void storeAsURL(const QString& url, const QVariantList& properties);
    void close();

private:
    std::unique_ptr<office::SpreadsheetDocument> sheets_;
    std::unique_ptr<office::TextDocument> text_;
};

// The desktop ("com.sun.star.frame.Desktop").
class OooDesktop {
public:
    explicit OooDesktop(office::Office& office) : office_(&office) {}
    // Loads a document: a file URL, or "" or "private:factory/scalc" for a new empty spreadsheet.
    // A template (.ots, .xlt, .ott, .dot) gives a new document from it unless the arguments say
    // "AsTemplate" false. Documents are always loaded hidden. Throws office::Error on failure.
    std::shared_ptr<OooDocument> loadComponentFromURL(const QString& url, const QString& targetFrame,
                                                      int searchFlags, const QVariantList& arguments);

private:
    office::Office* office_;
};

// The service manager ("com.sun.star.ServiceManager").
class OooServiceManagerObject {
public:
    explicit OooServiceManagerObject(office::Office& office) : office_(&office) {}
    // A new structure of a UNO structure type, members at their defaults; throws office::Error
    // for a type it does not know.
    UnoStruct Bridge_GetStruct(const QString& typeName) const;
    // "com.sun.star.frame.Desktop"; throws office::Error for any other service.
    std::shared_ptr<OooDesktop> createInstance(const QString& serviceName) const;

private:
    office::Office* office_;
};

// A cell handed out by SetCellContent; an empty one when the cell could not be got.
struct OooCell {
    office::Sheet* sheet = nullptr;
    int row = 0, column = 0;   // 1-based
    bool isEmpty() const { return sheet == nullptr; }
};

// The service manager of the last caller; empty until a caller creates one.
extern std::shared_ptr<OooServiceManagerObject> OooServiceManager;

// A new service manager ("com.sun.star.ServiceManager"): makes sure the office runs. Throws
// office::Error (number 429) when it cannot be started.
std::shared_ptr<OooServiceManagerObject> CreateOooServiceManager();

// The file URL of a local path (backslashes taken as folder separators; blanks, "#", "%" and
// Cyrillic letters percent-encoded). Empty for an empty path.
QString ConvertToUrl(const QString& path);

// The empty argument list of UNO calls.
QVariantList EmptyArgumentArray();

// count < 0: one new structure (as QVariant::fromValue(UnoStruct)); otherwise a list of
// count + 1 new structures. An invalid QVariant on any failure (no service manager, unknown type).
QVariant GetStruct(const QString& typeName, int count);

// Pairs of a name (text) and a value into PropertyValue structures; the empty list when the
// arguments are not two or more well-formed pairs or anything fails.
QVariantList MakePropertyValue(const QVariantList& arguments);
namespace office_helpers_detail {
inline QVariant Arg(const char* s) { return QString::fromUtf8(s); }
inline QVariant Arg(const QVariant& v) { return v; }
template <class T>
QVariant Arg(const T& v) { return QVariant::fromValue(v); }
}  // namespace office_helpers_detail
template <class... A>
QVariantList MakePropertyValue(const A&... arguments)
{
    return MakePropertyValue(QVariantList{office_helpers_detail::Arg(arguments)...});
}

// Writes a cell (1-based row and column): mode 0 text, 1 number (the text read as a number),
// 2 formula; any other mode writes nothing. Failures are ignored; the cell is returned (empty
// when it could not be got).
OooCell SetCellContent(int row, int column, office::Sheet* sheet, const QString& content, short mode);

// Frames a block (1-based, inclusive): the outline 0.5 mm when thick, else 0.02 mm; with inner
// lines of 0.02 mm when inner is not 0. Failures reach the caller (office::Error).
void SetRangeBorders(int firstRow, int firstColumn, int lastRow, int lastColumn, office::Sheet* sheet,
                     short inner, bool thick);

// Opens a document for the user. The path is replaced by its URL once the file is found.
// Messages: a missing file, or an office that cannot start or load it.
void OpenOfficeDocument(QString& path);

// A stored text as paper shows it: a tab, and every other control character that prints as nothing
// (a vertical tab, a form feed, DEL, the C1 controls, ...), a blank, so that words it stood between
// stay apart ("Анна<tab>Мария" prints "Анна Мария", never "АннаМария"). Line ends (CR, LF) are left
// to the caller. Every text the program writes into a spreadsheet or a document goes through it.
QString PrintableText(const QString& text);

// The message that the office suite cannot be loaded, for "", "Writer" or "Calc".
QString OfficeLoadErrorText(const QString& applicationName);

// How OpenOfficeDocument shows a loaded document to the user: by default the desktop's program
// for the file. Tests put their own here.
std::function<bool(const QString& path)>& OfficeDocumentViewer();

// How the program waits for the office (office::SetWaiter): the window's thread waits in the
// long-work runner, the windows painting (a call made outside any job gets a job of its own,
// kOfficeWorking, with "Отмена"); a start of the office shows the work dialog at once,
// "Запуск LibreOffice..." with "Отмена". Anything that cancels the job ("Отмена", a close) cuts
// the office call under way short (office::CancelCurrentCall); a close or the end of the session
// does so whether the job offers "Отмена" or not, and the job's calls after it fail at once as
// cancelled (office::RefuseCalls) until it has ended; an office that does nothing for a
// call is told on the dialog (kOfficeNotAnswering), with "Отмена" also for work that offers none.
// Another thread simply waits. The office layer's failures go to the program's log.
void InstallOfficeWaiter();
extern const QString kOfficeNotAnswering;
extern const QString kOfficeWorking;
