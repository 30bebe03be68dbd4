#pragma once
// The document-output step as the print-parameters dialog hands a student's document to it. The
// dialog reserves the blanks, calls Produce and records the numbers in one transaction: a false
// from Produce (after its own message) or an exception rolls the register back and keeps the
// dialog open.
#include <QString>

class QWidget;

namespace print {

struct PrintRequest {
    int studentId = 0;          // SPSTUD.ID
    int kindIndex = 0;          // index of the chosen kind button (PrintDocKind = kindIndex + 1)
    int docFamily = 0;          // app::CurDocFamily of the opener
    int studentDocType = 0;     // SPSTUD.typeDoc
    bool honours = false;       // the student graduates with honours
    QString templatePath;       // the template resolved to a full path
    bool keepBackground = false;  // "Сохранить подложку": the blank's scan stays as the page background
    QString blankNumber;        // series and number of the document's blank (first box)
    QString supplementBlankNumber;  // of the supplement's blank (second box)
};

class DocumentOutput {
public:
    virtual ~DocumentOutput() = default;
    // Produces the document: true when it was made; false after the step has shown its message.
    virtual bool Produce(const PrintRequest& request, QWidget* parent) = 0;
};

// The step the dialog uses; null until one is installed (the dialog's OK then stays disabled).
DocumentOutput* CurrentDocumentOutput();
void SetDocumentOutput(DocumentOutput* output);

}  // namespace print
