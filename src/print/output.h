#pragma once
// The document-output step as the print run hands a student's document to it, and the print job
// that sends the made document to a printer.
//
// The run (print_run.h) commits the blank reservation first, then asks the output step for the
// document and its PDF, then hands the PDF to the print job (or opens the document for a
// preview). A false from the step or the job (after its own message, or with the message left to
// TellAfterUndo) or an exception removes the files the attempt wrote, gives the blanks back to the
// register, then tells what the step or the job left to tell, and keeps the dialog open.
#include <QString>

#include <functional>

class QWidget;

namespace print {

// The printer choice that only shows the document.
inline const QString kPreviewPrinter = QStringLiteral("Просмотр (не печатать)");

struct PrintRequest {
    int studentId = 0;          // SPSTUD.ID
    int kindIndex = 0;          // index of the chosen kind button (PrintDocKind = kindIndex + 1)
    int docFamily = 0;          // app::CurDocFamily of the opener
    int studentDocType = 0;     // SPSTUD.typeDoc
    bool honours = false;       // the student graduates with honours
    QString templatePath;       // the template resolved to a full path
    bool keepBackground = false;  // "Сохранить подложку": the blank's scan stays as the page background
    QString printer;            // a printer by name; empty or kPreviewPrinter: a preview
    QString blankNumber;        // series and number of the document's blank (first box)
    QString supplementBlankNumber;  // of the supplement's blank (second box)
};

// The files one print wrote in "Документы": the filled document and the PDF beside it.
struct MadeDocument {
    QString document;
    QString pdf;
    // Series and number of the blank the print took from the register (a failed print gives it
    // back); empty for a document without a blank of its own (a supplement printed under its
    // title's number) or a print without the register.
    QString blank;
    QString database;  // the database file whose register holds the blank
    QString undo;      // the register's and the student's rows as they were before the print (ReservationText)
};

// True when the printer choice asks for a preview only.
bool IsPreview(const QString& printer);

class DocumentOutput {
public:
    virtual ~DocumentOutput() = default;
    // Produces the document and its PDF. `made` names each file as soon as it is written, also
    // when the step fails later. True when both were made; false after the step's message.
    virtual bool Produce(const PrintRequest& request, MadeDocument& made, QWidget* parent) = 0;
};

// The step the dialog uses; null until one is installed (the dialog's OK then stays disabled).
DocumentOutput* CurrentDocumentOutput();
void SetDocumentOutput(DocumentOutput* output);

// The check of the chosen printer before anything is reserved: true when it can take a job now;
// false after its own message (the print then reserves nothing).
using PrinterCheck = std::function<bool(const QString& printer, QWidget* parent)>;

// The print job: sends the made PDF to the printer by name. True when the printer printed it (or
// the user left it waiting in the printer's queue, or counted a job of unknown fate as printed);
// false after its own message or one given to TellAfterUndo, and the print run then undoes the print.
using PrintJob = std::function<bool(const MadeDocument& made, const QString& printer, QWidget* parent)>;

// The program's check and job (print_job.h): the printer layer on a thread of its own.
bool CheckPrinter(const QString& printer, QWidget* parent);
bool SendToPrinter(const MadeDocument& made, const QString& printer, QWidget* parent);

// Tells the user why a print failed or was cancelled: once the print run under way has put the
// register and the student's numbers back (RunPrintTransaction shows it then), at once when no run
// is under way. A warning, or an information.
void TellAfterUndo(const QString& text, bool warning, QWidget* parent);

// What the print run calls: CheckPrinter and SendToPrinter unless a test put stand-ins in their place.
PrinterCheck& CurrentPrinterCheck();
PrintJob& CurrentPrintJob();

}  // namespace print
