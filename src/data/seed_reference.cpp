// The reference vocabulary of a new database (steps 1 to 10 of the seeding).
#include "data/seed_steps.h"

#include "data/sample/sample_rows.h"
#include "data/template_set.h"

using dao::FieldValue;
using seed::I;

namespace {

// Step 1. The mark codes of rows 8 to 11 are Cyrillic letters (о, а, х, е).
SeedStep GradeKinds() {
    // The values run on without row marks, four per row for the four columns. Each code must fit
    // OCEN, a Text column of one character. IDB is a counter and is not in the column list, so the
    // order of the rows decides which key a mark gets; new marks belong at the end.
    return {1, "SPBALL", {"OCEN", "OCENKZ", "NAIM", "NAIMKZ"},
            {
                "1", "1", "не аттестован", "сертификатталған емес",
                "2", "2", "неудовлет-ворительно", "қанағаттанарлықсыз",
                "3", "3", "удовлетво-рительно", "қанағаттанарлық",
                "4", "4", "хорошо", "жақсы",
                "5", "5", "отлично", "үздік",
                "+", "+", "зачтено", "өтті",
                "-", "-", "---", "---",
                "о", "о", "освобожден", "босатылған",
                "а", "а", "освобождена", "босатылған",
                "х", "х", "х", "х",
                "е", "е", "освобожден(а)", "босатылған",
                "0", "0", "не изучался", "оқылмады",
            },
            "IDB", 12};
}

// Step 2.
SeedStep FormsOfStudy() {
    // NAIM2 and its twin come from the added columns of the schema, so the file must have been
    // brought up to that stage before this step can run.
    return {2, "SPFORM", {"NAIM", "NAIMKZ", "NAIM2", "NAIM2KZ"},
            {
                "очное", "толық уақыт", "по очной форме", "толық уақыт",
                "вечернее", "кешкі", "по очно-заочной форме", "кешкі",
                "заочное", "сырттай", "по заочной форме", "сырттай",
                "экстернат", "сыртқы зерттеулер", "по форме экстерната", "сыртқы нысанына",
            },
            "IDF", 4};
}

// Step 3.
SeedStep Levels() {
    return {3, "SPUR", {"NAIM", "NAIMKZ"},
            {
                "базовой", "негізгі",
                "углубленной", "тереңдік",
            },
            "IDX", 2};
}

// Step 4.
SeedStep EarlierDocumentKinds() {
    // The sample students refer to these rows by number in IDV, using 1, 2 and 4, with 0 for none.
    // Reordering the rows would give them a different earlier document.
    return {4, "SPVDOC", {"NAIM", "NAIMKZ"},
            {
                "аттестат об основном общем образовании", "негізгі жалпы білім беру туралы куәлік",
                "аттестат о среднем общем образовании", "(толық) жалпы орта білім туралы куәлік",
                "диплом о начальном профессиональном образовании", "бастапқы кәсіптік білім туралы диплом",
                "диплом о среднем профессиональном образовании", "орта кәсіптік білім туралы диплом",
                "свидетельство о начальном профессиональном образовании", "бастапқы кәсіптік білім туралы куәлік",
                "документ о высшем профессиональном образовании", "жоғары кәсіби білім беру құжат",
            },
            "IDV", 6};
}

// Step 5. No user has a password or a note: the empty texts leave PSSW and MEMO unset.
SeedStep Users() {
    return {5, "USERS", {"NAIM", "ROLE", "PSSW", "MEMO"},
            {
                "Администратор", I(0), "", "",
                "Оператор", I(1), "", "",
                "Пользователь", I(2), "", "",
            },
            "IDU", 3};
}

// Step 6 with the vocabulary alone: the service rows of the discipline list.
SeedStep ServiceDisciplines() {
    // Used only when the database is seeded without the sample data; otherwise the sample subject
    // rows fill SPPRED. The last value of a row goes into the Boolean isNotPred: seven rows have 1
    // and five have 0.
    return {6, "SPPRED", {"NAIM", "NAIMKZ", "isNotPred"},
            {
                "Курсовые проекты (работы)", "Курстық жобаларды (жұмыстарды)", I(1),
                "Практика", "Практика", I(1),
                "Выпускная квалификационная работа на тему", "Тақырыбында қорытынды біліктілік жұмыстары", I(0),
                "Государственный экзамен", "Мемлекеттік емтихан", I(0),
                "Итоговый экзамен по отдельным дисциплинам", "Белгілі бір пәндер Қорытынды емтихан", I(1),
                "ВСЕГО часов теоретического обучения:", "Теориялық оқыту сағаттарының көлемі:", I(1),
                "в том числе аудиторных часов:", "аудиториялық сағат, соның ішінде:", I(1),
                "в том числе:", "оның ішінде:", I(1),
                "Учебная практика", "Оқу практикасы", I(0),
                "Производственная практика (по профилю специальности)", "Өндірістік практика (мамандығы бейіні бойынша)", I(0),
                "Производственная практика (преддипломная)", "Өндірістік практика (бакалавриат)", I(0),
                "Государственная итоговая аттестация", "Мемлекеттік қорытынды емтихан", I(1),
            },
            "IDD", 12};
}

// Must keep the order in which Append writes a SubjectRow: naim, naimKz, isNotPred.
const QStringList kSubjectColumns = {"NAIM", "NAIMKZ", "isNotPred"};

// Step 8: the default print shop, identity 1.
SeedStep DefaultPrintShop() {
    // Columns and values both come from the template set, so the default row must have exactly one
    // text per field, in the same order. The sample parameters and blank batches refer to this
    // print shop as 1.
    SeedStep s{8, "SPTPGR", GetTemplateSetFields(), {}, "IDT", 1};
    for (const QString& v : GetDefaultTemplateSetRow()) s.values.emplace_back(v);
    return s;
}

// Step 9.
SeedStep EntranceTestResults() {
    return {9, "REZVISP", {"NaimRu", "NaimKZ"},
            {
                "прошел", "өтті",
                "не предусмотрены", "жоқ",
            },
            "IDRVI", 2};
}

}  // namespace

// Returns ten steps numbered 1 to 10 in either mode; only steps 6 and 7 differ. The number that
// closes a step is a running figure for its table and not a count of the step's own rows: step 7
// below adds nothing and still carries 12, and step 10 adds nothing and carries 35.
std::vector<SeedStep> ReferenceSeedSteps(bool referenceOnly) {
    std::vector<SeedStep> steps;
    steps.push_back(GradeKinds());
    steps.push_back(FormsOfStudy());
    steps.push_back(Levels());
    steps.push_back(EarlierDocumentKinds());
    steps.push_back(Users());
    if (referenceOnly) {
        steps.push_back(ServiceDisciplines());
        // An empty step that keeps the numbering without a gap when there are no sample subjects.
        steps.push_back({7, "SPPRED", {}, {}, "IDD", 12});
    } else {
        // The sample subjects arrive in two parts for the same table. The figure goes from 80
        // after the first to 174 after the second, so it has to be adjusted in both places if rows
        // are added to the first part.
        steps.push_back({6, "SPPRED", kSubjectColumns, seed::FromSample(GetSampleSubjectRows1()), "IDD", 80});
        steps.push_back({7, "SPPRED", kSubjectColumns, seed::FromSample(GetSampleSubjectRows2()), "IDD", 174});
    }
    steps.push_back(DefaultPrintShop());
    steps.push_back(EntranceTestResults());
    // Step 10: the 35 medical specialities are written by the schema check; nothing to add.
    steps.push_back({10, "SPMED", {}, {}, "IDM", 35});
    return steps;
}
