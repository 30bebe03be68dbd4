#include "print/output.h"

namespace print {

namespace {
DocumentOutput* g_output = nullptr;
}

bool IsPreview(const QString& printer)
{
    return printer.isEmpty() || printer == kPreviewPrinter;
}

DocumentOutput* CurrentDocumentOutput()
{
    return g_output;
}

void SetDocumentOutput(DocumentOutput* output)
{
    g_output = output;
}

PrinterCheck& CurrentPrinterCheck()
{
    static PrinterCheck check = &CheckPrinter;
    return check;
}

PrintJob& CurrentPrintJob()
{
    static PrintJob job = &SendToPrinter;
    return job;
}

}  // namespace print
