#pragma once
// The document-output step: fills the chosen template with the student's data through the office
// layer and saves the document in "Документы" (".odt" or ".doc" by the office choice) with a
// ".pdf" beside it. Every failure deletes the attempt's files and returns false with its message
// left to TellAfterUndo, so that the print run gives the blanks back to the register before the
// user sees why.
#include "platform/settings/part_files.h"
#include "print/output.h"

#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace print {

class OfficeDocumentOutput : public DocumentOutput {
public:
    bool Produce(const PrintRequest& request, MadeDocument& made, QWidget* parent) override;
};

// The caption of a kind as the file name carries it ("Титул диплома").
QString DocumentKindCaption(const PrintRequest& request);

// "<folder>/<base> <kind><ext>" ("<base><ext>" without a kind), or with " (2)", " (3)", ... before
// the extension when that name is taken with this extension or with ".pdf" (the PDF goes beside it
// under the same name). A name too long for the folder's file system is cut at the end of the base,
// between two characters, so that the name with its kind, number and extension fits (with room for
// the copy written first under a longer temporary name and the office's lock file): the kind stays
// whole (a kind too long to fit at all is cut with the rest). nameMax, when given, stands for the
// file system's limit in bytes.
QString FreeDocumentPath(const QString& folder, const QString& base, const QString& extension, int nameMax = 0,
                         const QString& kind = {});
// The bytes FreeDocumentPath keeps free in a name for that temporary name and the lock file
// ".~lock." + it + "#".
constexpr int kTemporaryNameBytes = platform::kPartNameExtraBytes + 8;

// Placeholders joined by ", " in a template ("{SPVDOC.NAIM}, {SPSTUD.DocYr}") make a list: a value
// left empty is printed without its comma, and a list of empty values prints nothing. The lists of
// a text that filling placeholder by placeholder would leave with a comma standing, each once with
// the text it is printed as, longest first; value(placeholder) is a placeholder's text.
std::vector<std::pair<QString, QString>> PlaceholderLists(const QString& text,
                                                          const std::function<QString(const QString&)>& value);

// Installs the step (app/main.cpp): OK of the print-parameters dialog goes live.
void InstallDocumentOutput();

}  // namespace print
