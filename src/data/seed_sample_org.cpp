// The sample institution of a new database (steps 11 to 22 of the seeding): a college with its
// parameters, three educational organisations, seven specialities, seven groups, nine students,
// the curricula and final grades of the built-in sample data, and a register of six received
// batches of blank forms with eighteen blanks. Names of people, places and organisations are
// invented.
#include "data/seed_steps.h"

#include "data/sample/sample_rows.h"

using dao::FieldValue;
using seed::D;
using seed::I;
using seed::kMissing;

namespace {

// Step 11.
SeedStep Organisations() {
    // Long texts are split into adjacent literals that the compiler joins. A comma lost between
    // two values would join them as well and shift the rest of the list by one column, without a
    // compile error. The full names go into MEMO because NAIM holds only 50 characters in SPUCH.
    return {11, "SPUCH", {"NAIM", "NAIMKZ", "MEMO", "MEMOKZ", "IZ"},
            {
                "Наш колледж (до переименования)", "(Қайта атау дейін) Біздің колледж",
                "Государственное образовательное учреждение среднего профессионального образования "
                "\"Сарыжольский колледж экономики и информатики\", г. Сарыжол, Восточная область",
                "\"Сарыжол экономика және информатика колледжі\" орта кәсіптік білім беру мемлекеттік "
                "білім беру мекемесі, Сарыжол қ., Шығыс облысы",
                I(0),
                "Наш колледж (после переименования)", "(Қайта атау кейін) Біздің колледж",
                "Областное государственное бюджетное образовательное учреждение среднего профессионального "
                "образования \"Сарыжольский колледж информационных технологий\", г. Сарыжол, Восточная область",
                "\"Сарыжол ақпараттық технологиялар колледжі\" орта кәсіптік білім беру облыстық мемлекеттік "
                "бюджеттік білім беру мекемесі, Сарыжол қ., Шығыс облысы",
                I(0),
                "С филиалом", "С филиалом",
                "Частное учреждение \"Университет Жібек Жолы\", Сарыжольский региональный филиал",
                "\"Жібек Жолы университеті\" жеке мекемесі, Сарыжол өңірлік филиалы",
                I(0),
            },
            "IDZ", 3};
}

// Step 12: the one INF row that the schema created is edited in place.
SeedStep OrganisationParameters() {
    // The 23 columns are drawn from the base step and both added steps of INF, so the values below
    // must be counted against this list and not against the schema. IDT 1 is the print shop of
    // step 8. The version columns appMajor, appMinor and appRevision are absent because they are
    // written after a successful schema check. NAIMMED is no copy of NAIM: it has the same name in
    // the prepositional case, for use inside a sentence.
    return {12, "INF",
            {"IDT", "NAIM", "NAIMKZ", "Change", "ChangeKZ", "FIORUK", "FIORUKKZ", "FIOZAMRUK",
             "FIOZAMRUKKZ", "REF", "AREF", "ASEC", "OOo", "TopPronter", "TaimOut", "isIO", "DRUO",
             "DRUOKZ", "NAIMMED", "NAIMMEDKZ", "GORODMED", "GORODMEDKZ", "reestr"},
            {
                I(1),
                "Областное государственное бюджетное образовательное учреждение среднего "
                "профессионального образования \"Сарыжольский колледж информационных технологий\"",
                "\"Сарыжол ақпараттық технологиялар колледжі\" орта кәсіптік білім беру облыстық "
                "мемлекеттік бюджеттік білім беру мекемесі",
                "Образовательное учреждение переименовано в 2011 году;\r\n"
                "прежнее наименование: Государственное образовательное учреждение среднего "
                "профессионального образования \"Сарыжольский колледж экономики и информатики\"\r\n",
                "Білім беру мекемесі 2011 жылы қайта аталды; бұрынғы атауы: \"Сарыжол экономика және "
                "информатика колледжі\" орта кәсіптік білім беру мемлекеттік білім беру мекемесі",
                "Абенов К.С.", "Абенов К.С.",
                "Ильина Т.В.", "Ильина Т.В.",
                I(0), I(0), I(0),
                I(1),  // Microsoft Office
                I(0), I(0), I(0),
                kMissing, kMissing,
                "Областном государственном бюджетном образовательном учреждении среднего "
                "профессионального образования \"Сарыжольский колледж информационных технологий\"",
                "\"Сарыжол ақпараттық технологиялар колледжі\" орта кәсіптік білім беру облыстық "
                "мемлекеттік бюджеттік білім беру мекемесінде",
                "Сарыжол", "Сарыжол",
                I(1),  // the blank register is kept
            },
            "IDLU", 1};
}

// Step 13: specialities and the two school years.
SeedStep Specialities() {
    // The step starts with an empty value list, and the loop at the end appends 14 values for each
    // of the seven rows, 98 in all. NAIM and NAIMKZ stand last, as they do in the SPOTD list of
    // AllColumns.
    SeedStep s{13, "SPOTD",
               {"KVAL", "KVALKZ", "NormTime", "NormTimeKZ", "IDX", "IDXKZ", "IDF", "IDFKZ", "MEMO",
                "MEMOKZ", "prof", "IDSH", "NAIM", "NAIMKZ"},
               {}, "IDO", 7};
    // Holds only what differs between rows; the loop supplies the values they share.
    struct Row {
        const char *kval, *kvalKz, *normTime, *normTimeKz, *memo, *memoKz, *naim, *naimKz;
    };
    // The position of a row is the number by which a group refers to it in IDO. Groups use 1, 2,
    // 5, 6 and 7, so inserting a row anywhere but at the end would move groups to another
    // speciality. The last two rows are the school years and have no qualification.
    const Row rows[] = {
        {"Бухгалтер", "Бухгалтер", "1 год 10 месяцев", "1 жыл 10 ай",
         "080114 \"Экономика и бухгалтерский учет (по отраслям)\"",
         "080114 «Экономика және бухгалтерлік есеп (салалар бойынша)»",
         "Экономика и бух.учет", "Экономика және бухгалтерлік есеп"},
        {"Техник-землеустроитель", "Техник-жерге орналастырушы", "2 года 6 месяцев", "2 жыл 6 ай",
         "120701 \"Землеустройство\"", "120701 «Жерге орналастыру»",
         "Землеустройство", "Жерге орналастыру"},
        {"Менеджер", "Менеджер", "2 года 10 месяцев", "2 жыл 10 ай",
         "080201 \"Менеджмент (по отраслям)\"", "080201 «Менеджмент (салалар бойынша)»",
         "Менеджмент", "Менеджмент"},
        {"Юрист", "Заңгер", "1 год 10 месяцев", "1 жыл 10 ай",
         "030612 \"Право и организация социального обеспечения\"",
         "030612 «Құқық және әлеуметтік қамсыздандыруды ұйымдастыру»",
         "Право", "Құқық"},
        {"Техник-программист", "Техник-бағдарламашы", "2 года 10 месяцев", "2 жыл 10 ай",
         "230115 \"Программирование в компьютерных системах\"",
         "230115 «Компьютерлік жүйелерде бағдарламалау»",
         "Программирование", "Бағдарламалау"},
        {"", "", "9 лет", "9 жыл", "9 класс", "9 сынып", "9 класс", "9 сынып"},
        {"", "", "11 лет", "11 жыл", "11 класс", "11 сынып", "11 класс", "11 сынып"},
    };
    for (const Row& r : rows) {
        // The list must name one value per column in the order given above. IDX, IDF, their twins,
        // prof and IDSH are 0 for each row, which leaves level and form of study to the groups.
        s.values.insert(s.values.end(),
                        {r.kval, r.kvalKz, r.normTime, r.normTimeKz, I(0), I(0), I(0), I(0), r.memo,
                         r.memoKz, I(0), I(0), r.naim, r.naimKz});
    }
    return s;
}

// Step 14: the seven groups.
SeedStep Groups() {
    // Forty columns, filled by seven rows of forty values. A column added here needs a value at
    // the same place in the loop below, otherwise each value after it slides into the wrong
    // column.
    SeedStep s{14, "SPGRUP",
               {"IDO", "IDOKZ", "NAIM", "NAIMKZ", "IDF", "IDFKZ", "Dat", "DatGAK", "MEMO", "MEMOKZ",
                "KVAL", "KVALKZ", "Spec", "SpecKZ", "FIOGAK", "FIOGAKKZ", "FIOSEK", "FIOSEKKZ",
                "NormTime", "NormTimeKZ", "IDX", "IDXKZ", "DOPOL", "DOPOLKZ", "PRGAK", "PRIKAZNOM",
                "PRIKAZNOMKZ", "PRIKAZDAT", "DatMed", "DatGAKMed", "PRGAKMed", "IDM", "IDMKZ",
                "date_S", "date_Po", "FIORUKGR", "FIORUKGRKZ", "NormTimeMED", "NormTimeMEDKZ",
                "gosyaz"},
               {}, "IDG", 7};
    struct Row {
        // The 1-based position of a row in Specialities.
        int ido;
        const char* naim;
        FieldValue dat, datGak;
        const char *kval, *kvalKz, *spec, *specKz, *fioGak, *fioSek, *normTime, *normTimeKz, *prGak;
        FieldValue prikazDat, datMed, datGakMed;
        const char* prGakMed;
        // Only the first group sets this, to 9; the others have 0.
        int idm;
        // Set only for group 5, whose training runs from 1 to 28 February 2020 and is measured in
        // hours; the other groups pass kMissing.
        FieldValue dateS, datePo;
        const char* fioRukGr;
    };
    // These texts repeat the MEMO values of specialities 1, 2 and 5. They are separate copies, so
    // a change of wording has to be made in both functions.
    const char* kAcc = "080114 \"Экономика и бухгалтерский учет (по отраслям)\"";
    const char* kAccKz = "080114 «Экономика және бухгалтерлік есеп (салалар бойынша)»";
    const char* kLand = "120701 \"Землеустройство\"";
    const char* kLandKz = "120701 «Жерге орналастыру»";
    const char* kProg = "230115 \"Программирование в компьютерных системах\"";
    const char* kProgKz = "230115 «Компьютерлік жүйелерде бағдарламалау»";
    // Row order gives the keys 1 to 7, and the students refer to them in idg: the student with idg
    // 3 belongs to "Пр 41" and the one with idg 5 to "П 31". Add new groups at the end to keep
    // these references intact.
    const Row rows[] = {
        {1, "Б 31", D(2020, 6, 28), D(2020, 6, 27), "Бухгалтер", "Бухгалтер", kAcc, kAccKz,
         "Сейтказина Г.М.", "Лукина А.В.", "1 год 10 месяцев", "1 жыл 10 ай", "№125",
         D(2020, 5, 17), D(2020, 6, 28), D(2020, 6, 27), "198", 9, kMissing, kMissing, "Орлова Н.И."},
        {2, "З 41", D(2018, 3, 4), D(2018, 3, 1), "Техник-землеустроитель", "Техник-жерге орналастырушы",
         kLand, kLandKz, "Иманбаев Т.К.", "Зайцева О.Н.", "2 года 6 месяцев", "2 жыл 6 ай", "№110",
         D(2020, 12, 17), D(2020, 5, 6), D(2020, 5, 6), "", 0, kMissing, kMissing, "Кравец Л.П."},
        {5, "Пр 41", D(2020, 6, 28), D(2020, 6, 27), "Техник-программист", "Техник-бағдарламашы",
         kProg, kProgKz, "Нургалиев Б.С.", "Волкова Е.А.", "2 года 10 месяцев", "2 жыл 10 ай", "№128",
         D(2020, 12, 17), D(2020, 5, 6), D(2020, 5, 6), "", 0, kMissing, kMissing, "Садыков Р.А."},
        {2, "З 31", D(2020, 6, 28), D(2020, 6, 27), "Техник-землеустроитель", "Техник-жерге орналастырушы",
         kLand, kLandKz, "Иманбаев Т.К.", "Зайцева О.Н.", "2 года 6 месяцев", "2 жыл 6 ай", "№210",
         D(2020, 12, 17), D(2020, 5, 6), D(2020, 5, 6), "", 0, kMissing, kMissing, "Кравец Л.П."},
        {5, "П 31", D(2020, 6, 28), D(2020, 6, 27), "Техник-программист", "Техник-бағдарламашы",
         kProg, kProgKz, "Нургалиев Б.С.", "Волкова Е.А.", "500 часов", "500 сағат", "№250",
         D(2020, 12, 17), D(2020, 5, 6), D(2020, 5, 6), "", 0, D(2020, 2, 1), D(2020, 2, 28),
         "Садыков Р.А."},
        {6, "9 \"А\"", D(2020, 6, 25), D(2020, 6, 25), "ученик", "оқушы", "9 класс", "9 сынып", "", "",
         "9 лет", "9 жыл", "", D(2020, 6, 25), D(2020, 7, 16), D(2020, 7, 16), "", 0, kMissing, kMissing,
         "Исаева З.Т."},
        {7, "11 \"А\"", D(2020, 6, 25), D(2020, 6, 25), "ученик", "оқушы", "11 класс", "11 сынып", "", "",
         "11 лет", "11 жыл", "", D(2020, 6, 25), D(2020, 7, 16), D(2020, 7, 16), "", 0, kMissing, kMissing,
         "Мухамедова С.Б."},
    };
    for (const Row& r : rows) {
        // Several fields are written more than once. The group name and the names of people go
        // unchanged into the Kazakh twin, and normTime fills both NormTime and NormTimeMED. The
        // twins of number columns get 0. IDF 1 and IDX 1 are the first rows of SPFORM and SPUR,
        // full-time study and the basic level. MEMO, DOPOL and PRIKAZNOM stay unset together with
        // their twins.
        s.values.insert(s.values.end(),
                        {I(r.ido), I(0), r.naim, r.naim, I(1), I(0), r.dat, r.datGak, kMissing, kMissing,
                         r.kval, r.kvalKz, r.spec, r.specKz, r.fioGak, r.fioGak, r.fioSek, r.fioSek,
                         r.normTime, r.normTimeKz, I(1), I(0), kMissing, kMissing, r.prGak, kMissing,
                         kMissing, r.prikazDat, r.datMed, r.datGakMed, r.prGakMed, I(r.idm), I(0),
                         r.dateS, r.datePo, r.fioRukGr, r.fioRukGr, r.normTime, r.normTimeKz, I(1)});
    }
    return s;
}

// Step 15: the nine students. Their commission date (DatGAK) is left unset.
SeedStep Students() {
    // Sixty columns for nine rows, 540 values in all. The column order is that of this list and
    // not of the schema, where for instance pol belongs to the added columns and comes after the
    // base ones. Only the match between this list and the loop below matters.
    SeedStep s{15, "SPSTUD",
               {"IDG", "FAM", "FAMKZ", "IM", "IMKZ", "OTCH", "OTCHKZ", "FamD", "FamDKZ", "ImD", "ImDKZ",
                "OtchD", "OtchDKZ", "pol", "D_R", "M_R", "M_RKZ", "IDV", "DocYr", "DocS", "DocN",
                "PosYr", "PosOU", "ZavYr", "ZavOU", "PosOUDok", "PosOUDokKZ", "ZavOUDok", "ZavOUDokKZ",
                "typeDoc", "REGNOM", "REGNOMF", "DIPL", "PRIL", "Dat", "Otl", "OtlKZ", "DUBL", "isForm",
                "isSokr", "PROTCH", "DOPOL", "DOPOLKZ", "IDUR", "IDURKZ", "PCodSpec", "polF", "IDRVI",
                "REGNOMMED", "NOMMED", "REGNOMMEDF", "DUBLMED", "regnomDoc", "regnomSvid", "spravser",
                "datePostA", "dateZavA", "dsSvid", "dpoSvid", "DatGAK"},
               {}, "ID", 9};
    struct Row {
        int idg;
        // The second three are the same names in the dative case, as a phrase such as "issued to"
        // needs them.
        const char *fam, *im, *otch, *famD, *imD, *otchD;
        // In these rows 1 goes with the men and 0 with the women.
        int pol;
        FieldValue dr;
        const char *mr, *mrKz;
        int idv;
        // A FieldValue and not an int, because the four school pupils have no year here and pass
        // kMissing, while the others wrap theirs in I().
        FieldValue docYr;
        const char *docS, *docN;
        int posYr, posOU, zavYr, zavOU, posOUDok, zavOUDok;
        // Follows the group: 0 in groups 1 to 5, 4 in group 6 and 3 in group 7.
        int typeDoc;
        // The diploma number ties a student to the blank register. Six of the nine numbers are
        // exactly the six blanks that Blanks marks as issued: "ТКБ 4000002" of the first student,
        // for example, is the second blank of batch 3. Rows 5, 8 and 9 have numbers that are not
        // in the register. A change of such a number must be made in both places, or the register
        // shows an issued blank that no student holds.
        const char *regnom, *dipl, *pril;
        FieldValue dat;
        int otl, isForm, isSokr;
        const char *protch, *dopol, *dopolKz;
        const char *regnomMed, *nomMed, *regnomMedF;
        const char *regnomDoc, *regnomSvid, *spravser;
        // The last two are set only for the students in rows 4 and 5.
        FieldValue datePostA, dateZavA, dsSvid, dpoSvid;
    };
    const char* kTown = "г. Сарыжол, Восточная область";
    const char* kTownKz = "Сарыжол қ., Шығыс облысы";
    // Row order decides the key ID, which the sample grades of steps 18 to 20 refer to, so moving
    // a row would hand its grades to another student. The rows are not sorted by group: row 4 is
    // in group 5 and row 5 in group 4.
    const Row rows[] = {
        {1, "Ахметова", "Динара", "Сериковна", "Ахметовой", "Динаре", "Сериковне", 0, D(2000, 3, 14),
         kTown, kTownKz, 2, I(2017), "АБ", "0456781", 2018, 1, 2020, 2, 1, 2, 0, "17972", "ТКБ 4000002", "",
         D(2020, 3, 11), 0, 0, 0, "Приказ № 125-к от 28.06.2020", "", "", "17", "МС 0000017", "17", "", "",
         "СП 0000101", D(2018, 9, 1), D(2020, 6, 28), kMissing, kMissing},
        {2, "Белова", "Ольга", "Петровна", "Беловой", "Ольге", "Петровне", 0, D(1997, 11, 2), kTown,
         kTownKz, 1, I(2014), "НОБ", "0231457", 2014, 1, 2018, 2, 1, 2, 0, "17819", "ТКБ 6000001", "",
         D(2018, 3, 11), 1, 0, 0, "Приказ № 110-к от 04.03.2018", "", "", "", "", "0", "", "", "",
         D(2014, 9, 1), D(2018, 3, 4), kMissing, kMissing},
        {3, "Жумабеков", "Арман", "Нурланович", "Жумабекову", "Арману", "Нурлановичу", 1, D(1998, 7, 21),
         "с. Акжар, Восточная область", "Ақжар а., Шығыс облысы", 2, I(2016), "АБ", "0398812", 2016, 1,
         2018, 2, 1, 1, 0, "17910", "ТКБ 4000001", "", D(2018, 3, 11), 0, 1, 1,
         "Приказ № 128-к от 28.02.2018", "", "", "", "", "0", "", "", "", D(2016, 9, 1), D(2018, 2, 28),
         kMissing, kMissing},
        {5, "Ким", "Елена", "Викторовна", "Ким", "Елене", "Викторовне", 0, D(1985, 5, 9), kTown, kTownKz, 4,
         I(2005), "СБ", "1203344", 2017, 0, 2018, 0, 1, 2, 0, "17911", "111 0000001", "43 0008905",
         D(2018, 3, 11), 0, 0, 0, "Приказ № 250-к от 28.02.2018",
         "Прошла стажировку в отделе информационных технологий",
         "Ақпараттық технологиялар бөлімінде тағылымдамадан өтті", "", "", "0", "501", "", "",
         D(2017, 9, 1), D(2018, 2, 28), D(2018, 2, 1), D(2018, 2, 28)},
        {4, "Савченко", "Ирина", "Андреевна", "Савченко", "Ирине", "Андреевне", 0, D(1999, 1, 30), kTown,
         kTownKz, 2, I(2016), "АБ", "0417720", 2017, 1, 2020, 1, 0, 0, 0, "17926", "123456 789123",
         "123456 789124", D(2020, 3, 11), 0, 0, 0, "Приказ № 210-к от 28.06.2020", "", "", "", "", "0", "",
         "302", "", D(2017, 9, 1), D(2020, 6, 28), D(2020, 2, 1), D(2020, 2, 28)},
        {6, "Оспанова", "Айгерим", "Маратовна", "Оспановой", "Айгерим", "Маратовне", 0, D(2003, 9, 12), "",
         "", 0, kMissing, "", "", 2009, 0, 2018, 0, 1, 1, 4, "17973", "НОБ 5000001", "", D(2018, 7, 16), 0,
         0, 0, "Приказ № 45 от 25.06.2018", "", "", "", "", "0", "", "", "", kMissing, kMissing, kMissing,
         kMissing},
        {7, "Петров", "Илья", "Сергеевич", "Петрову", "Илье", "Сергеевичу", 1, D(2001, 4, 5), "", "", 0,
         kMissing, "", "", 2007, 0, 2018, 0, 1, 2, 3, "17974", "НОБ 0000001", "", D(2018, 7, 16), 0, 0, 0,
         "Приказ № 46 от 25.06.2018", "", "", "", "", "0", "", "", "", kMissing, kMissing, kMissing,
         kMissing},
        {7, "Тулегенов", "Данияр", "Ерланович", "Тулегенову", "Данияру", "Ерлановичу", 1, D(2001, 12, 17),
         "", "", 0, kMissing, "", "", 2007, 0, 2018, 0, 1, 1, 3, "12456", "43 СПА 0008945", "",
         D(2018, 7, 16), 0, 0, 0, "Приказ № 46 от 25.06.2018", "", "", "", "", "0", "", "", "", kMissing,
         kMissing, kMissing, kMissing},
        {6, "Никитина", "Мария", "Олеговна", "Никитиной", "Марии", "Олеговне", 0, D(2003, 2, 26), "", "", 2,
         kMissing, "", "", 2009, 0, 2018, 0, 1, 1, 4, "17974", "43 СПА 0008906", "", D(2018, 1, 31), 0, 0,
         0, "Приказ № 45 от 25.06.2018", "", "", "", "", "0", "", "", "", kMissing, kMissing, kMissing,
         kMissing},
    };
    for (const Row& r : rows) {
        // The Russian form of each name is written to its twin as well, whereas the birthplace and
        // DOPOL have Kazakh texts of their own. One regnom fills both REGNOM and REGNOMF. The
        // plain I(0) entries stand for columns that no sample student uses, such as OtlKZ, DUBL,
        // IDUR and IDRVI; since they look alike, count them against the column list when changing
        // either. The closing kMissing is DatGAK.
        s.values.insert(
            s.values.end(),
            {I(r.idg), r.fam, r.fam, r.im, r.im, r.otch, r.otch, r.famD, r.famD, r.imD, r.imD, r.otchD,
             r.otchD, I(r.pol), r.dr, r.mr, r.mrKz, I(r.idv), r.docYr, r.docS, r.docN, I(r.posYr),
             I(r.posOU), I(r.zavYr), I(r.zavOU), I(r.posOUDok), I(0), I(r.zavOUDok), I(0), I(r.typeDoc),
             r.regnom, r.regnom, r.dipl, r.pril, r.dat, I(r.otl), I(0), I(0), I(r.isForm), I(r.isSokr),
             r.protch, r.dopol, r.dopolKz, I(0), I(0), I(0), I(0), I(0), r.regnomMed, r.nomMed,
             r.regnomMedF, I(0), r.regnomDoc, r.regnomSvid, r.spravser, r.datePostA, r.dateZavA, r.dsSvid,
             r.dpoSvid, kMissing});
    }
    return s;
}

// Append for WorkloadRow writes its eleven fields in this order; the names here and the order
// there have to change together.
const QStringList kWorkloadColumns = {"SORT", "IDG", "IDD", "NAIM", "NAIMKZ", "CH",
                                      "CHKZ", "IDZ", "kursovaya", "OcPONagr", "VidDokum"};
// The same rule for the fourteen fields of GradeRow. The order differs from the workload towards
// the end: LINE stands before kursovaya, and VidDokum comes before OcPO.
const QStringList kGradeColumns = {"SORT", "ID", "IDD", "NAIM", "NAIMKZ", "CH", "CHKZ",
                                   "IDB", "IDZ", "LINE", "kursovaya", "VidDokum", "OcPO", "IzCHOr"};

// Step 21: the blanks, written before their batches. An issued blank has status 1 and the issue
// date; a free one status 0 and no date.
SeedStep Blanks() {
    // The idbl key is not listed, so it comes from the counter of the table. The batch goes into
    // IDBD as a plain number, although the batch rows do not exist yet when this step runs; the
    // numbers 1 to 6 hold only if BlankBatches then creates its rows in the expected order.
    SeedStep s{21, "BLANK", {"IDBD", "nomser", "status", "comment", "dateVid"}, {}, "idbl", 18};
    struct Row {
        int batch;
        const char* nomser;
        bool issued;
    };
    // Eighteen blanks in batches of 5, 2, 3, 3, 2 and 3. Six are issued, each under the number
    // found in DIPL of a sample student; batch 6 has none issued.
    const Row rows[] = {
        {1, "НОБ 0000001", true},  {1, "НОБ 0000002", false}, {1, "НОБ 0000003", false},
        {1, "НОБ 0000004", false}, {1, "НОБ 0000005", false}, {2, "НОБ 5000001", true},
        {2, "НОБ 5000002", false}, {3, "ТКБ 4000001", true},  {3, "ТКБ 4000002", true},
        {3, "ТКБ 4000003", false}, {4, "ТКБ 6000001", true},  {4, "ТКБ 6000002", false},
        {4, "ТКБ 6000003", false}, {5, "111 0000001", true},  {5, "111 0000002", false},
        {6, "222 0000001", false}, {6, "222 0000002", false}, {6, "222 0000003", false},
    };
    for (const Row& r : rows) {
        // Five values per blank in column order. The comment column stays unset for each blank,
        // and the issue date depends on the same flag as the status, so the two cannot disagree.
        s.values.insert(s.values.end(), {I(r.batch), r.nomser, I(r.issued ? 1 : 0), kMissing,
                                         r.issued ? D(2021, 6, 17) : kMissing});
    }
    // Works only after the loop and only while dateVid is the last column, because back() is then
    // the issue date of the last row, "222 0000003". Adding a column after dateVid or a row after
    // that one would make this line overwrite a different value.
    s.values.back() = FieldValue(QString());  // the last free blank carries an empty text instead
    return s;
}

// Step 22: the six batches, all received on 17.06.2021 from print shop 1, titles only.
SeedStep BlankBatches() {
    // The rows must come out with the keys 1 to 6 that Blanks has already used. IDT 1 in each row
    // is the default print shop from step 8.
    SeedStep s{22, "BLANK_DOC", {"dateDoc", "idt", "vidDoc", "tipDoc", "nom_doc", "nom_act"}, {}, "IDBD", 6};
    // One vidDoc per batch, in batch order; its length, the loop limit and the closing 6 of the
    // step have to agree.
    const int kinds[] = {12, 7, 0, 1, 5, 4};
    for (int i = 0; i < 6; ++i) {
        // Counts from 1 so that the document and act numbers equal the batch key: i = 2 gives "3"
        // for the third batch, which holds the three blanks from "ТКБ 4000001" on.
        const QString n = QString::number(i + 1);
        s.values.insert(s.values.end(), {D(2021, 6, 17), I(1), I(kinds[i]), I(1), n, n});
    }
    return s;
}

}  // namespace

// Returns the steps 11 to 22 in ascending order. Most steps refer by number to rows of earlier
// ones: groups to specialities, students to groups, and the curricula and grades to groups,
// students and disciplines. Those numbers come from counters, so a step that is dropped or moved
// leaves later rows pointing at the wrong record. The blanks are the exception, since they come
// before the batches they name.
std::vector<SeedStep> SampleInstitutionSeedSteps() {
    std::vector<SeedStep> steps;
    steps.push_back(Organisations());
    steps.push_back(OrganisationParameters());
    steps.push_back(Specialities());
    steps.push_back(Groups());
    steps.push_back(Students());
    // The workload comes in two parts for one table, and the closing figure carries on from the
    // first to the second: 101, then 250. The second part therefore accounts for the difference,
    // 149.
    steps.push_back({16, "SPNAGR", kWorkloadColumns, seed::FromSample(GetSampleWorkloadRows1()), "IDN", 101});
    steps.push_back({17, "SPNAGR", kWorkloadColumns, seed::FromSample(GetSampleWorkloadRows2()), "IDN", 250});
    // The grades carry on in the same way over three steps: 101, 210 and 296. A row added to the
    // first part raises all three figures.
    steps.push_back({18, "EXAM", kGradeColumns, seed::FromSample(GetSampleGradeRows1()), "IDE", 101});
    steps.push_back({19, "EXAM", kGradeColumns, seed::FromSample(GetSampleGradeRows2()), "IDE", 210});
    steps.push_back({20, "EXAM", kGradeColumns, seed::FromSample(GetSampleGradeRows3()), "IDE", 296});
    steps.push_back(Blanks());
    steps.push_back(BlankBatches());
    return steps;
}
