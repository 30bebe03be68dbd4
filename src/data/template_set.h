#pragma once
// The default print shop, "Типография Rovaduzar", and the template columns of SPTPGR: the
// Word (.dot, TmpN) and Writer (.ott, oTmpN) template file names of every printed document.
#include <QStringList>

// The 43 columns of a print-shop row in seeding order: NAIM, then the template columns.
QStringList GetTemplateSetFields();
// The 43 values of the default print shop, paired by position with GetTemplateSetFields().
QStringList GetDefaultTemplateSetRow();
