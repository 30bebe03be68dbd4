/*
 * Pins the table descriptors that shape each reference-book window: columns, sort column,
 * referring fields, export widths and list source. The first test walks a table of expected shapes
 * by kind and document family, then the kinds that have no window. The second checks single
 * settings that other code depends on, such as the placeholder in a list source or a field that
 * varies with the chosen office program.
 */
#include "refbook/descriptors.h"

#include <gtest/gtest.h>

using namespace refbook;

TEST(Descriptors, ShapePerKind)
{
    // One expected shape; the column counts leave out the hidden key column at index 0.
    struct Case {
        int kind;
        int family;
        int columns;      // visible columns of the upper list
        int detail;       // visible columns of the lower list
        int sortColumn;
        const char* references;  // "TABLE.FIELD,..."; "" for the single empty entry
        double firstExportWidth;
    };
    const Case cases[] = {
        {0, 0, 7, 6, 1, "EXAM.ID", 7},   {0, 2, 7, 6, 1, "EXAM.ID", 7},    {0, 3, 6, 6, 1, "EXAM.ID", 7},
        {0, 4, 4, 6, 1, "EXAM.ID", 7},   {1, 0, 8, 0, 2, "SPGRUP.IDO", 6}, {2, 0, 3, 0, 2, "SPNAGR.IDD,EXAM.IDD", 8.43},
        {3, -1, 61, 0, 2, "EXAM.ID", 6.71}, {4, 0, 34, 0, 2, "SPSTUD.IDG,SPNAGR.IDG", 6.14}, {5, 0, 6, 0, 1, "", 6},
        {6, 0, 4, 0, 2, "EXAM.IDB", 8.43}, {7, 0, 4, 0, 2, "SPSTUD.PosOU,SPSTUD.ZavOU,SPSTUD.PosOUDok,SPSTUD.ZavOUDok,EXAM.IDZ,SPNAGR.IDZ", 6.57},
        {8, 0, 4, 0, 2, "SPGRUP.IDF", 8.43}, {9, 0, 2, 0, 2, "SPGRUP.IDX", 8.43}, {10, 0, 2, 0, 2, "SPSTUD.IDV", 8.43},
        {11, 0, 22, 0, 2, "INF.IDT,BLANK_DOC.idt", 6.43}, {12, 0, 2, 0, 2, "", 8.43}, {16, 0, 2, 0, 2, "SPGRUP.IDM", 8.43},
        {17, 0, 2, 0, 2, "SPOTD.IDSH", 8.43}, {19, 0, 2, 0, 2, "SPSTUD.IDRVI", 8.43}, {21, 0, 5, 3, 2, "", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " family " << c.family);
        const TableDescriptor d = FillTableDescriptor(c.kind, c.family, false);
        // The index of the last column equals the number of visible ones, because index 0 is the
        // hidden key.
        EXPECT_EQ(d.lastColumn(), c.columns);
        // A kind without a lower list may give a negative index, which counts as 0 here.
        EXPECT_EQ(std::max(0, d.lastDetailColumn()), c.detail);
        EXPECT_EQ(d.sortColumn, c.sortColumn);
        // Tables and fields are two parallel lists paired by index. An empty table name stands for
        // no reference and adds an empty string instead of a lone dot.
        QStringList refs;
        for (int j = 0; j < d.referringTables.size(); ++j)
            refs << (d.referringTables[j].isEmpty() ? QString() : d.referringTables[j] + "." + d.referringFields[j]);
        EXPECT_EQ(refs.join(","), QString::fromLatin1(c.references));
        // Must stop the test when it fails, since the next check reads element 0.
        ASSERT_FALSE(d.exportColumnWidths.empty());
        EXPECT_DOUBLE_EQ(d.exportColumnWidths[0], c.firstExportWidth);
        // The export takes the lower list where there is one, otherwise the upper. Kind 0 shows 7
        // columns above and 6 below, so it needs 7 widths: the 6 and the hidden key.
        const auto& exported = d.detailColumns.empty() ? d.columns : d.detailColumns;
        EXPECT_EQ(d.exportColumnWidths.size(), exported.size());
        // The hidden key column.
        EXPECT_TRUE(d.columns[0].caption.isEmpty());
        EXPECT_TRUE(d.columns[0].field.isEmpty());
        EXPECT_EQ(d.columns[0].divisor, 0);
    }
    // These numbers give an empty descriptor and no error, so callers test hasColumns() before
    // they use one.
    for (int kind : {13, 14, 15, 18, 20, 22}) {
        const TableDescriptor d = FillTableDescriptor(kind, 0, false);
        EXPECT_FALSE(d.hasColumns()) << kind;
        EXPECT_TRUE(d.listSource.isEmpty()) << kind;
    }
}

TEST(Descriptors, WindowSettings)
{
    const TableDescriptor f0 = FillTableDescriptor(0, 0, false);
    EXPECT_EQ(f0.upperListTag, "3");
    EXPECT_TRUE(f0.showImportSheet);
    EXPECT_TRUE(f0.upperMultiSelectOff);
    EXPECT_TRUE(f0.showDocTypeFilter);
    // Family 0 has no ready source: its statement is built only once a document type is chosen,
    // whereas family 2 has a fixed one.
    EXPECT_TRUE(f0.listSource.isEmpty());
    EXPECT_FALSE(FillTableDescriptor(0, 2, false).showDocTypeFilter);
    EXPECT_TRUE(FillTableDescriptor(0, 2, false).listSource.contains("not SPSTUD.regnomdoc is null"));
    EXPECT_EQ(FillTableDescriptor(5, 0, false).copyToTooltip, "Скопировать в группы");
    // The mark @id@ is where the chosen group goes; students are listed by group, the groups
    // themselves are not.
    EXPECT_TRUE(FillTableDescriptor(3, -1, false).listSource.contains("@id@"));
    EXPECT_FALSE(FillTableDescriptor(4, 0, false).listSource.contains("@id@"));

    // Students: two pairs of columns share a caption.
    const TableDescriptor st = FillTableDescriptor(3, -1, false);
    // A caption is therefore no unique name for a column; look a column up by its field.
    EXPECT_EQ(st.columns[40].caption, st.columns[43].caption);
    EXPECT_EQ(st.columns[41].caption, st.columns[45].caption);
    EXPECT_EQ(st.columns[43].field, "PosOUS");

    // Print shops follow the office choice of the moment the window opens.
    const TableDescriptor ms = FillTableDescriptor(11, 0, false);
    const TableDescriptor oo = FillTableDescriptor(11, 0, true);
    EXPECT_EQ(ms.columns[6].field, "Tmp11");
    EXPECT_EQ(oo.columns[6].field, "oTmp11");
    EXPECT_EQ(oo.columns[22].caption, "Шаблон приложения диплома CПО");
    EXPECT_EQ(oo.columns[22].field, "oTmp19");

    // Disciplines: the two name columns are each two thirds of the list.
    EXPECT_DOUBLE_EQ(FillTableDescriptor(2, 0, false).columns[1].divisor, 1.5);
}
