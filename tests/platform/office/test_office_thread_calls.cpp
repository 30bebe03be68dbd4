// Every call on the office reached through the office thread, and on its documents and sheets, is
// made on that thread: an office that records the thread of each of its methods is reached that
// way, and each method of the interface is called once. A call cut short just after it returned
// fails as cancelled, and what it made goes away there.
#include "platform/office/libreoffice_testing.h"
#include "platform/office/office.h"
#include "platform/office/office_thread.h"
#include "support/child_case.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using office::OnOfficeThread;

// What was called, and whether on the office thread.
using Calls = std::vector<std::pair<std::string, bool>>;

// One record is shared by reference between the office, its documents and their sheets, so the
// order of calls across them is kept. It has no lock: the tests read and clear it after a call has
// returned, after Drain, or once the office thread has been joined.
struct Record {
    Calls calls;
    // The thread is asked for inside the called method, so the answer is about where the office
    // was really reached, not where the caller stood.
    void operator()(const char* method) { calls.emplace_back(method, OnOfficeThread()); }
};

// Turns the method's name into the string that is recorded, so the two cannot drift apart within a
// line. It works for "~TextDocument" as well, because the macro argument is only made into text.
#define REC(name) rec_(#name)

// Does nothing but record: setters drop their arguments and getters return empty values, zero or
// false. A test can therefore tell from it that a call arrived, but not whether its arguments did.
class RecSheet final : public office::Sheet {
public:
    explicit RecSheet(Record& rec) : rec_(rec) {}
    QString Name() override { REC(Name); return {}; }
    void SetName(const QString&) override { REC(SetName); }
    void SetValues(int, int, const office::Block&) override { REC(SetValues); }
    void SetCell(int, int, const office::CellValue&) override { REC(SetCell); }
    void SetFormula(int, int, const QString&) override { REC(SetFormula); }
    office::Range UsedRange() override { REC(UsedRange); return {}; }
    std::vector<QStringList> Texts(const office::Range&) override { REC(Texts); return {}; }
    office::Block Values(const office::Range&) override { REC(Values); return {}; }
    std::vector<office::Range> ContentRanges(const office::Range&) override { REC(ContentRanges); return {}; }
    QString Formula(int, int) override { REC(Formula); return {}; }
    void SetNumberFormat(const office::Range&, const QString&) override { REC(SetNumberFormat); }
    void SetBold(const office::Range&, bool) override { REC(SetBold); }
    void SetFontSize(const office::Range&, double) override { REC(SetFontSize); }
    void SetHorizontalAlignment(const office::Range&, office::HAlign) override { REC(SetHorizontalAlignment); }
    void SetHorizontalAlignments(const std::vector<office::Range>&, office::HAlign) override { REC(SetHorizontalAlignments); }
    void SetVerticalAlignment(const office::Range&, office::VAlign) override { REC(SetVerticalAlignment); }
    void SetWrap(const office::Range&, bool) override { REC(SetWrap); }
    void SetRotation(const office::Range&, int) override { REC(SetRotation); }
    void Merge(const office::Range&) override { REC(Merge); }
    void SetBorder(const office::Range&, const office::TableBorder&) override { REC(SetBorder); }
    void SetColumnWidth(int, int) override { REC(SetColumnWidth); }
    void SetColumnWidths(const std::vector<std::pair<int, int>>&) override { REC(SetColumnWidths); }
    int ColumnWidth(int) override { REC(ColumnWidth); return 0; }
    void SetRowHeight(int, int) override { REC(SetRowHeight); }
    int RowHeight(int) override { REC(RowHeight); return 0; }
    void SetRowsHidden(int, int, bool) override { REC(SetRowsHidden); }
    bool RowHidden(int) override { REC(RowHidden); return false; }
    void DeleteColumns(int, int) override { REC(DeleteColumns); }
    void SetRowsFitContents(bool) override { REC(SetRowsFitContents); }
    void FitRowHeights(int, int) override { REC(FitRowHeights); }
    office::CellFormat Format(int, int) override { REC(Format); return {}; }
    std::optional<office::CellFont> UniformFont(const office::Range&) override { REC(UniformFont); return {}; }
    void SetPageSetup(const office::PageSetup&) override { REC(SetPageSetup); }
    office::PageSetup GetPageSetup() override { REC(GetPageSetup); return {}; }
    void SetPrintLayout(const office::PrintLayout&) override { REC(SetPrintLayout); }
    office::PrintLayout GetPrintLayout() override { REC(GetPrintLayout); return {}; }
    int PrintableWidth(bool) override { REC(PrintableWidth); return 0; }
    void BeginChanges() override { REC(BeginChanges); }
    std::vector<office::RefusedChange> EndChanges() override { REC(EndChanges); return {}; }

private:
    Record& rec_;
};

// Holds a single sheet and returns it for whatever index or name is asked, so the cases need no
// real workbook behind them.
class RecSpreadsheet final : public office::SpreadsheetDocument {
public:
    // The sheet gets the same record, so calls on it land in the same list as those on the
    // document.
    explicit RecSpreadsheet(Record& rec) : rec_(rec), sheet_(rec) {}
    // Destruction is recorded under the interface's name, since giving a document up has to happen
    // on the office thread just as its other calls do.
    ~RecSpreadsheet() override { REC(~SpreadsheetDocument); }
    QStringList SheetNames() override { REC(SheetNames); return {QStringLiteral("Лист1")}; }
    office::Sheet& SheetAt(int) override { REC(SheetAt); return sheet_; }
    office::Sheet* SheetByName(const QString&) override { REC(SheetByName); return &sheet_; }
    office::Sheet& ActiveSheet() override { REC(ActiveSheet); return sheet_; }
    void SaveAs(const QString&, bool) override { REC(SaveAs); }
    void Close() override { REC(Close); }

private:
    Record& rec_;
    RecSheet sheet_;
};

// The text document's counterpart of the recording spreadsheet. Paths, names and values passed to
// it are ignored, so no template file has to exist.
class RecText final : public office::TextDocument {
public:
    explicit RecText(Record& rec) : rec_(rec) {}
    ~RecText() override { REC(~TextDocument); }
    std::vector<office::FrameInfo> Frames() override { REC(Frames); return {}; }
    std::vector<office::TableInfo> Tables() override { REC(Tables); return {}; }
    office::PageMargins Margins() override { REC(Margins); return {}; }
    void MoveFrame(int, int, int) override { REC(MoveFrame); }
    void MoveFrames(const std::vector<int>&, int, int) override { REC(MoveFrames); }
    void MoveTable(int, int) override { REC(MoveTable); }
    int Replace(const QString&, const QString&) override { REC(Replace); return 0; }
    int ReplaceAll(const std::vector<std::pair<QString, QString>>&) override { REC(ReplaceAll); return 0; }
    QString Text() override { REC(Text); return {}; }
    void SetPageBackground(const QString&) override { REC(SetPageBackground); }
    void Save() override { REC(Save); }
    void SaveAs(const QString&, bool) override { REC(SaveAs); }
    void Print(const QString&) override { REC(Print); }
    void Close() override { REC(Close); }
    QStringList Placeholders() override { REC(Placeholders); return {}; }
    std::vector<QStringList> TableTexts(const QString&) override { REC(TableTexts); return {}; }
    void FillTableRows(const QString&, int, const std::vector<QStringList>&) override { REC(FillTableRows); }
    // Returns 1 rather than 0, so a test that gets 1 back knows the value came from here and is
    // not a default int.
    int PageCount() override { REC(PageCount); return 1; }

private:
    Record& rec_;
};

// The office that the threaded wrapper calls. Each opening method records itself first and then
// makes a fresh recording document on the same record, so an opening leaves one entry until that
// document is destroyed.
class RecOffice final : public office::Office {
public:
    explicit RecOffice(Record& rec) : rec_(rec) {}
    void Start() override { REC(Start); }
    // The method is const, but rec_ is a reference, so the record behind it can still be appended
    // to.
    bool Running() const override { rec_("Running"); return true; }
    std::unique_ptr<office::SpreadsheetDocument> NewSpreadsheet(const QString&) override
    {
        REC(NewSpreadsheet);
        return std::make_unique<RecSpreadsheet>(rec_);
    }
    std::unique_ptr<office::SpreadsheetDocument> NewSpreadsheetFromRows(const office::RowsFile&) override
    {
        REC(NewSpreadsheetFromRows);
        return std::make_unique<RecSpreadsheet>(rec_);
    }
    std::unique_ptr<office::SpreadsheetDocument> OpenSpreadsheet(const QString&) override
    {
        REC(OpenSpreadsheet);
        return std::make_unique<RecSpreadsheet>(rec_);
    }
    std::unique_ptr<office::TextDocument> OpenText(const QString&, bool) override
    {
        REC(OpenText);
        return std::make_unique<RecText>(rec_);
    }

private:
    Record& rec_;
};

#undef REC

// Documents a call handed to its caller.
std::vector<std::unique_ptr<office::TextDocument>>& Kept()
{
    // Static, so it outlives the Record of a test. A document left here past the end of its test
    // would write to a destroyed record, and the list has to be emptied before that.
    static std::vector<std::unique_ptr<office::TextDocument>> kept;
    return kept;
}
// Stores a document that did reach the caller. Were it dropped as a temporary instead, its
// destructor would leave the same "~TextDocument" entry as a correct cancel and hide the mistake.
void Keep(std::unique_ptr<office::TextDocument> doc)
{
    Kept().push_back(std::move(doc));
}

// The calls handed over before it have ended (and the documents given up, gone).
void Drain()
{
    // An empty piece of work queued behind the earlier ones and waited for. Without it a test
    // could look at the record while the destruction of a document is still on its way.
    office::RunOnOfficeThread([] {});
}

}  // namespace

// Each case clears the record, makes one call through the wrapper and expects exactly one entry
// with the same name, marked true. That catches a call made on the wrong thread, made twice, or
// passed on to another method.
TEST(OfficeThreadCalls, EveryMethodOfTheInterfaceRunsOnTheOfficeThread)
{
    // The record and the inner office are declared before the wrapper and the documents, so they
    // are destroyed after them and outlive what refers to them.
    Record rec;
    RecOffice inner(rec);
    const std::unique_ptr<office::Office> office = office::ThreadedOffice(inner);
    std::unique_ptr<office::SpreadsheetDocument> book = office->NewSpreadsheet();
    std::unique_ptr<office::TextDocument> text = office->OpenText(QStringLiteral("шаблон.ott"), false);
    // This reference belongs to book and is used by the sheet cases below, so book has to stay
    // alive until they are done.
    office::Sheet& sheet = book->SheetAt(0);
    const office::Range range{1, 1, 2, 2};
    office::RowsFile rows;
    // Finished with no rows appended: the recording office ignores the content.
    rows.Finish();
    // Keep the documents opened by the cases alive. If a case dropped its document at once,
    // "NewSpreadsheet" would be followed by "~SpreadsheetDocument" and the comparison with a
    // single entry would fail.
    std::vector<std::unique_ptr<office::SpreadsheetDocument>> books;
    std::vector<std::unique_ptr<office::TextDocument>> texts;

    using Doings = std::function<void()>;
    // The strings must match the names recorded by the classes above, which in turn come from the
    // method names. A method added to the interface needs both an override there and a case here,
    // because nothing in the loop notices a missing one.
    const std::vector<std::pair<const char*, Doings>> cases = {
        {"Start", [&] { office->Start(); }},
        {"Running", [&] { (void)office->Running(); }},
        {"NewSpreadsheet", [&] { books.push_back(office->NewSpreadsheet(QStringLiteral("шаблон.ots"))); }},
        {"NewSpreadsheetFromRows", [&] { books.push_back(office->NewSpreadsheetFromRows(rows)); }},
        {"OpenSpreadsheet", [&] { books.push_back(office->OpenSpreadsheet(QStringLiteral("книга.ods"))); }},
        {"OpenText", [&] { texts.push_back(office->OpenText(QStringLiteral("шаблон.ott"), true)); }},
        // the spreadsheet
        {"SheetNames", [&] { book->SheetNames(); }},
        {"SheetAt", [&] { book->SheetAt(0); }},
        {"SheetByName", [&] { book->SheetByName(QStringLiteral("Лист1")); }},
        {"ActiveSheet", [&] { book->ActiveSheet(); }},
        {"SaveAs", [&] { book->SaveAs(QStringLiteral("книга.xls"), true); }},
        {"Close", [&] { book->Close(); }},
        // its sheet
        {"Name", [&] { sheet.Name(); }},
        {"SetName", [&] { sheet.SetName(QStringLiteral("Список")); }},
        {"SetValues", [&] { sheet.SetValues(1, 1, {{office::CellValue(1)}}); }},
        {"SetCell", [&] { sheet.SetCell(1, 1, office::CellValue(1)); }},
        {"SetFormula", [&] { sheet.SetFormula(1, 1, QStringLiteral("=1")); }},
        {"UsedRange", [&] { sheet.UsedRange(); }},
        {"Texts", [&] { sheet.Texts(range); }},
        {"Values", [&] { sheet.Values(range); }},
        {"ContentRanges", [&] { sheet.ContentRanges(range); }},
        {"Formula", [&] { sheet.Formula(1, 1); }},
        {"SetNumberFormat", [&] { sheet.SetNumberFormat(range, QStringLiteral("0")); }},
        {"SetBold", [&] { sheet.SetBold(range, true); }},
        {"SetFontSize", [&] { sheet.SetFontSize(range, 10); }},
        {"SetHorizontalAlignment", [&] { sheet.SetHorizontalAlignment(range, office::HAlign::Center); }},
        {"SetHorizontalAlignments", [&] { sheet.SetHorizontalAlignments({range, range}, office::HAlign::Center); }},
        {"SetVerticalAlignment", [&] { sheet.SetVerticalAlignment(range, office::VAlign::Top); }},
        {"SetWrap", [&] { sheet.SetWrap(range, true); }},
        {"SetRotation", [&] { sheet.SetRotation(range, 90); }},
        {"Merge", [&] { sheet.Merge(range); }},
        {"SetBorder", [&] { sheet.SetBorder(range, {}); }},
        {"SetColumnWidth", [&] { sheet.SetColumnWidth(1, 1000); }},
        {"SetColumnWidths", [&] { sheet.SetColumnWidths({{1, 1000}, {2, 2000}}); }},
        {"ColumnWidth", [&] { sheet.ColumnWidth(1); }},
        {"SetRowHeight", [&] { sheet.SetRowHeight(1, 500); }},
        {"RowHeight", [&] { sheet.RowHeight(1); }},
        {"SetRowsHidden", [&] { sheet.SetRowsHidden(1, 2, true); }},
        {"RowHidden", [&] { sheet.RowHidden(1); }},
        {"DeleteColumns", [&] { sheet.DeleteColumns(1, 1); }},
        {"SetRowsFitContents", [&] { sheet.SetRowsFitContents(false); }},
        {"FitRowHeights", [&] { sheet.FitRowHeights(1, 2); }},
        {"Format", [&] { sheet.Format(1, 1); }},
        {"UniformFont", [&] { sheet.UniformFont(range); }},
        {"SetPageSetup", [&] { sheet.SetPageSetup({}); }},
        {"GetPageSetup", [&] { sheet.GetPageSetup(); }},
        {"SetPrintLayout", [&] { sheet.SetPrintLayout({}); }},
        {"GetPrintLayout", [&] { sheet.GetPrintLayout(); }},
        {"PrintableWidth", [&] { sheet.PrintableWidth(false); }},
        {"BeginChanges", [&] { sheet.BeginChanges(); }},
        {"EndChanges", [&] { sheet.EndChanges(); }},
        // the text document
        {"Frames", [&] { text->Frames(); }},
        {"Tables", [&] { text->Tables(); }},
        {"Margins", [&] { text->Margins(); }},
        {"MoveFrame", [&] { text->MoveFrame(1, 25, 0); }},
        {"MoveFrames", [&] { text->MoveFrames({1, 2}, 25, 0); }},
        {"MoveTable", [&] { text->MoveTable(1, 25); }},
        {"Replace", [&] { text->Replace(QStringLiteral("{Фамилия}"), QStringLiteral("Әлиев")); }},
        {"ReplaceAll", [&] { text->ReplaceAll({{QStringLiteral("{Имя}"), QStringLiteral("Асқар")}}); }},
        {"Text", [&] { text->Text(); }},
        {"SetPageBackground", [&] { text->SetPageBackground({}); }},
        {"Save", [&] { text->Save(); }},
        {"SaveAs", [&] { text->SaveAs(QStringLiteral("бланк.odt"), true); }},
        {"Print", [&] { text->Print({}); }},
        {"Close", [&] { text->Close(); }},
        {"Placeholders", [&] { text->Placeholders(); }},
        {"TableTexts", [&] { text->TableTexts(QStringLiteral("Оценки")); }},
        {"FillTableRows", [&] { text->FillTableRows(QStringLiteral("Оценки"), 2, {{QStringLiteral("Математика")}}); }},
        {"PageCount", [&] { text->PageCount(); }},
    };
    for (const auto& [method, doings] : cases) {
        SCOPED_TRACE(method);
        rec.calls.clear();
        doings();
        // Waits for anything the call left queued, so that a late second entry is seen in this
        // case and not in the next one.
        Drain();
        // Compares the whole list, not just its last entry. For "Merge" the record must be
        // {"Merge", true} and nothing else.
        EXPECT_EQ(rec.calls, (Calls{{method, true}}));
    }

    // A document given up goes away on the office thread as well.
    for (auto& drop : std::vector<std::pair<const char*, std::function<void()>>>{
             {"~SpreadsheetDocument", [&] { book.reset(); }},
             {"~TextDocument", [&] { text.reset(); }}}) {
        // The loop resets book first, which leaves the sheet reference above dangling, so no sheet
        // call may follow from here on.
        SCOPED_TRACE(drop.first);
        rec.calls.clear();
        drop.second();
        Drain();
        EXPECT_EQ(rec.calls, (Calls{{drop.first, true}}));
    }
    // The kept documents go while the record still exists, and Drain waits until their destructors
    // have written to it.
    books.clear();
    texts.clear();
    Drain();
    // The test's own thread is not the office thread, so the true values above do tell the two
    // apart.
    EXPECT_FALSE(OnOfficeThread());
}

// "Отмена" landing once a call has returned, before its end is taken: the office it worked on is
// killed with the cancel, so whatever it made is of no use. The call fails as cancelled, and a
// document it opened is closed on the office thread, not handed to the caller.
TEST(OfficeThreadCalls, ACallCancelledAfterItReturnedIsCancelled)
{
    Record rec;
    RecOffice inner(rec);
    const std::unique_ptr<office::Office> office = office::ThreadedOffice(inner);
    std::unique_ptr<office::TextDocument> text = office->OpenText(QStringLiteral("шаблон.ott"), false);
    // Setup ends here, with the opening of text finished, before the first case clears the record.
    Drain();

    using Doings = std::function<void()>;
    // The third element is what the inner office must have seen. The opened document leaves two
    // entries, its opening and its destruction, while the read and the change leave one: they did
    // run, although their caller is told they were cancelled.
    const std::vector<std::tuple<const char*, Doings, Calls>> cases = {
        {"a document opened",
         [&] { Keep(office->OpenText(QStringLiteral("диплом.ott"), true)); },
         {{"OpenText", true}, {"~TextDocument", true}}},
        {"a value read", [&] { (void)text->PageCount(); }, {{"PageCount", true}}},
        {"a change made", [&] { text->MoveFrame(1, 25, 0); }, {{"MoveFrame", true}}},
    };
    for (const auto& [what, doings, calls] : cases) {
        SCOPED_TRACE(what);
        rec.calls.clear();
        // The hook runs once the inner method has returned, so the cancel lands in that narrow gap
        // each time instead of depending on timing.
        office::testing::SetCallReturnedHook([] { office::CancelCurrentCall(); });
        try {
            doings();
            // Reached only when the call did not throw. It records a failure without leaving the
            // test, so the hook is still removed below.
            ADD_FAILURE() << "the call kept its result";
        } catch (const office::Error& e) {
            EXPECT_EQ(e.number(), office::kErrCancelled);
            EXPECT_EQ(e.description(), QStringLiteral("Работа с LibreOffice отменена пользователем"));
        }
        // Removed before Drain and before the next case, so that this cancel touches the one call
        // it is meant for.
        office::testing::SetCallReturnedHook({});
        // The exception may reach the caller before the unwanted document is destroyed, so the
        // record is compared only after the queue is empty.
        Drain();
        EXPECT_EQ(rec.calls, calls);
    }
    // OpenText threw before Keep could be entered, so nothing was stored. The clearing below
    // matters only if this check fails: it lets a wrongly kept document go while its record still
    // exists.
    EXPECT_TRUE(Kept().empty());
    Kept().clear();

    // A cancel with no call under way touches nothing: the next call keeps its result.
    office::CancelCurrentCall();
    // The cancel above had no call to act on and must not be remembered. The next call has to
    // reach the office, leaving one entry, and bring back its 1.
    rec.calls.clear();
    EXPECT_EQ(text->PageCount(), 1);
    EXPECT_EQ(rec.calls, (Calls{{"PageCount", true}}));
    // The document's destructor writes to the record, so it is given up and waited for before the
    // local objects go.
    text.reset();
    Drain();
}

// While calls are refused (the job that makes them was closed, or the program ends), every call
// fails at once as cancelled and never reaches the office, a start too; once they are accepted
// again, they are made as before.
TEST(OfficeThreadCalls, RefusedCallsFailUnmadeUntilAcceptedAgain)
{
    Record rec;
    RecOffice inner(rec);
    const std::unique_ptr<office::Office> office = office::ThreadedOffice(inner);
    std::unique_ptr<office::TextDocument> text = office->OpenText(QStringLiteral("шаблон.ott"), false);
    Drain();
    // Forgets the opening of text, so that the record can be compared with an empty list after the
    // refused calls.
    rec.calls.clear();

    // The refusal is not tied to this office object, so it has to be lifted again before the test
    // ends. The loop catches the errors it expects and gets to AcceptCalls below.
    office::RefuseCalls();
    using Doings = std::function<void()>;
    // Covers the office itself, the making of a document, and a call on a document opened before
    // the refusal began.
    const std::vector<std::pair<const char*, Doings>> cases = {
        {"a start", [&] { office->Start(); }},
        {"a document opened", [&] { Keep(office->OpenText(QStringLiteral("диплом.ott"), true)); }},
        {"a value read", [&] { (void)text->PageCount(); }},
    };
    for (const auto& [what, doings] : cases) {
        SCOPED_TRACE(what);
        try {
            doings();
            ADD_FAILURE() << "a refused call was made";
        } catch (const office::Error& e) {
            // A refused call gives the same number and text as a cancelled one, so callers can
            // handle both in one place.
            EXPECT_EQ(e.number(), office::kErrCancelled);
            EXPECT_EQ(e.description(), QStringLiteral("Работа с LibreOffice отменена пользователем"));
        }
    }
    // Calls are accepted again before Drain, which itself goes through the office thread.
    office::AcceptCalls();
    Drain();
    // Checked after Drain: a refused call that was merely put off and made later would show up
    // here.
    EXPECT_EQ(rec.calls, Calls{});
    EXPECT_TRUE(Kept().empty());

    // The document opened before the refusal is still usable, with no need to open it again.
    EXPECT_EQ(text->PageCount(), 1);
    EXPECT_EQ(rec.calls, (Calls{{"PageCount", true}}));
    text.reset();
    Drain();
}

namespace {

// The threads of this process named so (their names as the system keeps them).
int ThreadsNamed(const QByteArray& name)
{
    int n = 0;
    // Linux keeps one directory per thread here, named by the thread's number. Where /proc is
    // absent the list is empty and the count is 0.
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        // The comm file ends its name with a line feed, hence the trimming. A thread that ended
        // after the listing has no file left to open and is simply not counted.
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            ++n;
    }
    return n;
}

// Appends one line to the file named by the environment variable. The file is opened and closed on
// each call, so lines already noted survive if the child process dies later.
void Note(const QString& line)
{
    QFile file(qEnvironmentVariable("BLANKOR_OFFICE_THREAD_NOTES"));
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write((line + QLatin1Char('\n')).toUtf8());
}

}  // namespace

// The program's end for the office: the office thread does what was handed to it (a document
// given up is closed there), quits and is joined; no thread of it is left, and a call made after
// the end fails as the office missing. Run in a child process of this program (the end is once a
// process).
TEST(OfficeThreadCalls, TheOfficeThreadQuitsAndIsJoinedAtTheEnd)
{
    // The same test runs in two processes, and this variable tells them apart. The child takes
    // this branch and writes down what it saw; the parent, without the variable, starts the child
    // and judges its notes.
    if (qEnvironmentVariableIsSet("BLANKOR_OFFICE_THREAD_NOTES")) {
        Record rec;
        RecOffice inner(rec);
        const std::unique_ptr<office::Office> office = office::ThreadedOffice(inner);
        std::unique_ptr<office::TextDocument> text = office->OpenText(QStringLiteral("шаблон.ott"), false);
        // The count of 1 before the end gives the later 0 its meaning: with a wrong thread name
        // both counts would be 0.
        Note(QStringLiteral("office threads before the end: %1").arg(ThreadsNamed("office")));
        text.reset();   // given up: closed on the office thread
        // There is deliberately no Drain before this: the end itself has to carry out the queued
        // destruction of text before the thread quits.
        office::EndOfficeThread();
        Note(QStringLiteral("office threads after the end: %1").arg(ThreadsNamed("office")));
        // The thread has been joined, so the record can be read without waiting. It is not empty,
        // because opening the document already left an entry, and the destruction must be the last
        // one.
        Note(QStringLiteral("given up document closed: %1").arg(rec.calls.back().first == "~TextDocument" ? "yes" : "no"));
        try {
            // The wrapper object still exists but the thread behind it is gone, so the call has to
            // fail with an error instead of waiting for an answer that cannot come.
            office->OpenText(QStringLiteral("шаблон.ott"), false);
            Note(QStringLiteral("a call after the end made"));
        } catch (const office::Error& e) {
            Note(QStringLiteral("a call after the end: %1 %2").arg(e.number()).arg(e.description()));
        }
        // Keeps the child from going on to the parent's part and starting a child of its own.
        return;
    }
    // A new directory means the notes start empty. Note only appends, so lines from an earlier run
    // would otherwise spoil the comparison.
    const QString notes = QDir(blankor::test::NewTempDir()).filePath(QStringLiteral("notes.txt"));
    // The notes must match in full and in order, so a child that stops halfway fails by the lines
    // it did not write.
    EXPECT_EQ(blankor::test::RunCaseInChild(QStringLiteral("OfficeThreadCalls.TheOfficeThreadQuitsAndIsJoinedAtTheEnd"),
                                            {{QStringLiteral("BLANKOR_OFFICE_THREAD_NOTES"), notes}}, notes, 60000),
              (QStringList{"office threads before the end: 1", "office threads after the end: 0",
                           "given up document closed: yes",
                           "a call after the end: 429 Не удалось запустить LibreOffice: программа завершается"}));
}
