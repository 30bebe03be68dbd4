#pragma once
// The document-output step: fills the chosen template with the student's data through the office
// layer, saves the document in "Документы" (".odt" or ".doc" by the office choice) with a ".pdf"
// beside it, then sends the PDF to the workstation's printer (setting User/sPrinter) or opens it for
// a preview. Every failure shows its message, deletes the attempt's files and returns false, so
// that the print transaction rolls the register back.
#include "print/output.h"

#include <QString>

namespace print {

// The printer choice that only shows the document.
inline const QString kPreviewPrinter = QStringLiteral("Просмотр (не печатать)");

class OfficeDocumentOutput : public DocumentOutput {
public:
    bool Produce(const PrintRequest& request, QWidget* parent) override;
};

// The caption of a kind as the file name carries it ("Титул диплома").
QString DocumentKindCaption(const PrintRequest& request);

// "<folder>/<base><ext>", or with " (2)", " (3)", ... before the extension when that name is
// taken with this extension or with ".pdf" (the PDF goes beside it under the same name).
QString FreeDocumentPath(const QString& folder, const QString& base, const QString& extension);

// Installs the step (app/main.cpp): OK of the print-parameters dialog goes live.
void InstallDocumentOutput();

}  // namespace print
