#pragma once
// The document-output step: a student's document filled from a template, saved under
// "Документы" (the document and a PDF beside it), then printed or shown.
#include "print/output.h"

#include <QString>
#include <QStringList>

namespace print {

class TemplateDocumentOutput final : public DocumentOutput {
public:
    // Reads the student's data, opens the template as a new document, refuses unknown
    // placeholders, fills the fields and the grade tables, leaves out the page background unless
    // it is to be kept, saves "<ФИО> <kind>.odt" (.doc for Microsoft Office) and the PDF, prints
    // on the workstation's printer or opens the document for preview. Every failure shows its
    // message, removes the files of this attempt and returns false.
    bool Produce(const PrintRequest& request, QWidget* parent) override;

    // The files the last successful call saved (the document, then the PDF).
    const QStringList& SavedFiles() const { return saved_; }

private:
    QStringList saved_;
};

// The caption of a kind (index 0 to 15) as saved document names end with it.
QString KindCaption(int kindIndex);

// The printer of this workstation (User/sPrinter); empty: the document is shown, not printed.
QString WorkstationPrinter();
void SetWorkstationPrinter(const QString& printer);
// The caption of the preview choice and the printers of the system, for the printer list.
extern const QString kPreviewChoice;   // "Просмотр (не печатать)"
QStringList PrinterChoices();

// Installs the program's document output (the dialog's OK then goes live).
void InstallDocumentOutput();

}  // namespace print
