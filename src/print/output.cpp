#include "print/output.h"

namespace print {

namespace {
DocumentOutput* g_output = nullptr;
}

DocumentOutput* CurrentDocumentOutput()
{
    return g_output;
}

void SetDocumentOutput(DocumentOutput* output)
{
    g_output = output;
}

}  // namespace print
