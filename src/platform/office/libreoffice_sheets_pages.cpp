// Spreadsheets through the office: a sheet's pages (page setup, headers and footers, print layout).
#include "platform/office/libreoffice_sheets_internal.h"

namespace office::lo {

namespace {

// The parts of a header or footer text written in codes: "&P" the page number, "&N" the number of
// pages, "&A" the sheet's name, "&&" an ampersand. A field's part has the name of the field's
// service, a text's part none.
std::vector<std::pair<const char*, QString>> HeaderFooterParts(const QString& codes)
{
    // Scans the codes once from left to right, gathering ordinary characters in plain and cutting
    // them off as a part whenever a field code turns up. "Page &P of &N" gives four parts: the
    // text "Page ", PageNumber, the text " of ", PageCount. Empty codes give no parts.
    std::vector<std::pair<const char*, QString>> parts;
    QString plain;
    // Skips empty text, so two codes in a row, as in "&P&N", leave no blank part between them.
    auto flush = [&] {
        if (!plain.isEmpty())
            parts.push_back({nullptr, plain});
        plain.clear();
    };
    for (int i = 0; i < codes.size(); ++i) {
        const QChar c = codes[i];
        // At the last character next is a null QChar, which matches none of the codes, so a lone
        // "&" at the end stays as plain text.
        const QChar next = i + 1 < codes.size() ? codes[i + 1] : QChar();
        const char* field = nullptr;
        if (c == QLatin1Char('&') && next == QLatin1Char('P'))
            field = "com.sun.star.text.TextField.PageNumber";
        else if (c == QLatin1Char('&') && next == QLatin1Char('N'))
            field = "com.sun.star.text.TextField.PageCount";
        else if (c == QLatin1Char('&') && next == QLatin1Char('A'))
            field = "com.sun.star.text.TextField.SheetName";
        if (field) {
            flush();
            parts.push_back({field, QString()});
            // The code's letter is used up together with its ampersand; without this step "&P"
            // would also leave a "P" in the text that follows.
            ++i;
        } else if (c == QLatin1Char('&') && next == QLatin1Char('&')) {
            // Both ampersands are consumed and one is kept, so "&&P" becomes the text "&P" and not
            // a page number.
            plain += c;
            ++i;
        } else {
            // An ampersand before any other letter also lands here: "&D" stays in the text as it
            // was written.
            plain += c;
        }
    }
    // The text after the last code has no field behind it to push it out, so it is pushed here.
    flush();
    return parts;
}

}  // namespace

// The sheet keeps only the name of its page style; the style itself is found by that name in the
// document's PageStyles family. What is set on the result therefore holds for each sheet that
// names the same style. A missing interface throws, so callers need not test the result for null.
Reference<beans::XPropertySet> LoSheet::PageStyle()
{
    const OUString name = Reference<beans::XPropertySet>(sheet_, UNO_QUERY_THROW)->getPropertyValue(OUString("PageStyle")).get<OUString>();
    Reference<container::XNameAccess> styles(
        Reference<style::XStyleFamiliesSupplier>(doc_->uno(), UNO_QUERY_THROW)->getStyleFamilies()->getByName(OUString("PageStyles")),
        UNO_QUERY_THROW);
    return Reference<beans::XPropertySet>(styles->getByName(name), UNO_QUERY_THROW);
}

// The text of a header or footer part from codes (HeaderFooterParts).
void LoSheet::SetHeaderFooterText(const Reference<text::XText>& text, const QString& codes)
{
    // The old text goes first, since the parts below are only inserted and never replace anything.
    // Empty codes thus leave an empty text.
    text->setString(OUString());
    Reference<text::XTextCursor> cursor = text->createTextCursor();
    cursor->gotoEnd(false);
    // The parts go in one after another at the same cursor, which keeps them in the order of the
    // codes.
    for (const auto& [field, plain] : HeaderFooterParts(codes)) {
        if (field) {
            // Every field part gets an instance of its own, because a text content can be inserted
            // only once: "&P / &P" needs two PageNumber fields.
            Reference<text::XTextContent> content(doc_->CreateInstance(field), UNO_QUERY_THROW);
            text->insertTextContent(Reference<text::XTextRange>(cursor, UNO_QUERY_THROW), content, false);
        } else {
            text->insertString(Reference<text::XTextRange>(cursor, UNO_QUERY_THROW), U(plain), false);
        }
    }
}

// The reverse of SetHeaderFooterText: walks the paragraphs and the portions within each, turning
// known fields back into their codes and doubling the ampersands of ordinary text. A field without
// a code comes back as the text it currently shows.
QString LoSheet::HeaderFooterCodes(const Reference<text::XText>& text)
{
    QString out;
    Reference<container::XEnumeration> paragraphs =
        Reference<container::XEnumerationAccess>(text, UNO_QUERY_THROW)->createEnumeration();
    bool first = true;
    while (paragraphs->hasMoreElements()) {
        // The line break goes before every paragraph but the first, so a text of one paragraph has
        // none and no break trails at the end.
        if (!first)
            out += QLatin1Char('\n');
        first = false;
        Reference<container::XEnumerationAccess> paragraph(paragraphs->nextElement(), UNO_QUERY);
        if (!paragraph.is())
            continue;
        Reference<container::XEnumeration> portions = paragraph->createEnumeration();
        while (portions->hasMoreElements()) {
            Reference<text::XTextRange> portion(portions->nextElement(), UNO_QUERY_THROW);
            Reference<beans::XPropertySet> props(portion, UNO_QUERY);
            // Stays empty when the portion has no properties, and the portion is then taken as
            // ordinary text. Type can equal "TextField" only if props is set, so props needs no
            // second test below.
            OUString type;
            if (props.is())
                props->getPropertyValue(OUString("TextPortionType")) >>= type;
            if (type == "TextField") {
                Reference<lang::XServiceInfo> field(props->getPropertyValue(OUString("TextField")), UNO_QUERY);
                if (field.is() && field->supportsService(OUString("com.sun.star.text.TextField.PageNumber")))
                    out += QStringLiteral("&P");
                else if (field.is() && field->supportsService(OUString("com.sun.star.text.TextField.PageCount")))
                    out += QStringLiteral("&N");
                else if (field.is() && field->supportsService(OUString("com.sun.star.text.TextField.SheetName")))
                    out += QStringLiteral("&A");
                else
                    out += Q(portion->getString());
            } else {
                // Without the doubling a literal "&P" in the text would turn into a page number
                // when written again. "R&D" is returned as "R&&D", which HeaderFooterParts reads
                // as "R&D".
                out += Q(portion->getString()).replace(QLatin1Char('&'), QStringLiteral("&&"));
            }
        }
    }
    return out;
}

// Hands the setup to Change in two forms: as a "page" step made of plain values, and as a closure
// with its own copy of the setup that runs ApplyPageSetup. A new setting has to be added to both.
void LoSheet::SetPageSetup(const PageSetup& setup)
{
    // The parts of the header and footer as our routine takes them (SetPage).
    auto parts = [](const QString& codes, Sequence<OUString>& kinds, Sequence<OUString>& texts) {
        // Two sequences of equal length stand for the list of pairs, matched by index. "Page &P"
        // gives kinds {"", PageNumber's service name} and texts {"Page ", ""}: an empty kind marks
        // a text.
        const auto list = HeaderFooterParts(codes);
        kinds.realloc(static_cast<sal_Int32>(list.size()));
        texts.realloc(static_cast<sal_Int32>(list.size()));
        for (size_t i = 0; i < list.size(); ++i) {
            kinds.getArray()[i] = list[i].first ? OUString::createFromAscii(list[i].first) : OUString();
            texts.getArray()[i] = U(list[i].second);
        }
    };
    Sequence<OUString> headerKinds, headerTexts, footerKinds, footerTexts;
    parts(setup.header, headerKinds, headerTexts);
    parts(setup.footer, footerKinds, footerTexts);
    // Title rows count from 1 with the last one included, while the step counts from 0 and takes
    // -1 for none. Rows 1 to 2 go out as 0 and 1; first 0, or a last before the first, gives -1
    // and -1. ApplyPageSetup makes the same test.
    const bool titled = setup.titleRowFirst > 0 && setup.titleRowLast >= setup.titleRowFirst;
    // The step's values are known only by their place in the list, so their order matters.
    // Negative page counts, margins and text sizes are sent as 0.
    Change(QStringLiteral("Параметры страницы не заданы"),
           StepOf("page", {Any(setup.landscape), Any(sal_Int16(std::max(0, setup.pagesWide))),
                           Any(sal_Int16(std::max(0, setup.pagesTall))), Any(sal_Int32(titled ? setup.titleRowFirst - 1 : -1)),
                           Any(sal_Int32(titled ? setup.titleRowLast - 1 : -1)), Any(headerKinds), Any(headerTexts),
                           Any(footerKinds), Any(footerTexts), Any(sal_Int32(std::max(0, setup.margins))),
                           Any(double(std::max(0.0, setup.textPoints)))}),
           [this, setup] { ApplyPageSetup(setup); }, kPrinting);
}

void LoSheet::SetPrintLayout(const PrintLayout& layout)
{
    // Columns follow the same rule as title rows: counted from 1, last included, and -1 for both
    // in the step when there are none.
    const bool titleColumns = layout.titleColumnFirst > 0 && layout.titleColumnLast >= layout.titleColumnFirst;
    const Range& area = layout.printArea;
    // When this is false all four bounds go out as -1. ApplyPrintLayout repeats the test, and the
    // two must stay alike for both forms of the change to mean the same.
    const bool areaGiven = !area.empty() && area.firstRow >= 1 && area.firstColumn >= 1;
    // The scale is a percentage held between 10 and 400, so 5 becomes 10 and 500 becomes 400. The
    // area's bounds go column before row: rows 2 to 10 of columns 1 to 4 are sent as 0, 1, 3, 9.
    Change(QStringLiteral("Параметры печати листа не заданы"),
           StepOf("print", {Any(sal_Int16(std::clamp(layout.scale, 10, 400))),
                            Any(sal_Int32(titleColumns ? layout.titleColumnFirst - 1 : -1)),
                            Any(sal_Int32(titleColumns ? layout.titleColumnLast - 1 : -1)), Any(layout.acrossFirst),
                            Any(sal_Int32(areaGiven ? area.firstColumn - 1 : -1)), Any(sal_Int32(areaGiven ? area.firstRow - 1 : -1)),
                            Any(sal_Int32(areaGiven ? area.lastColumn - 1 : -1)), Any(sal_Int32(areaGiven ? area.lastRow - 1 : -1))}),
           [this, layout] { ApplyPrintLayout(layout); }, kPrinting);
}

void LoSheet::ApplyPrintLayout(const PrintLayout& layout)
{
    Reference<beans::XPropertySet> style = PageStyle();
    // A scale of its own would end the page's scaling to pages.
    // Each change here lays out the pages again: what already is as asked is left as it is.
    const sal_Int16 scale = sal_Int16(std::clamp(layout.scale, 10, 400));
    // The scale is written only if all three page-fitting properties are 0. After a page setup
    // with pagesWide 1, for instance, the layout's scale is passed over and the fitting stays in
    // force.
    if (style->getPropertyValue(OUString("ScaleToPagesX")).get<sal_Int16>() == 0 &&
        style->getPropertyValue(OUString("ScaleToPagesY")).get<sal_Int16>() == 0 &&
        style->getPropertyValue(OUString("ScaleToPages")).get<sal_Int16>() == 0 &&
        style->getPropertyValue(OUString("PageScale")).get<sal_Int16>() != scale)
        style->setPropertyValue(OUString("PageScale"), Any(scale));
    // The style holds the opposite of acrossFirst, hence the negation both in the test and in the
    // value.
    if (style->getPropertyValue(OUString("PrintDownFirst")).get<bool>() != !layout.acrossFirst)
        style->setPropertyValue(OUString("PrintDownFirst"), Any(!layout.acrossFirst));
    Reference<sheet::XPrintAreas> areas(sheet_, UNO_QUERY_THROW);
    // A cell range address carries the index of its sheet, so it is asked of the sheet itself for
    // both the title columns and the print area.
    const sal_Int16 sheetIndex = Reference<sheet::XCellRangeAddressable>(sheet_, UNO_QUERY_THROW)->getRangeAddress().Sheet;
    if (layout.titleColumnFirst > 0 && layout.titleColumnLast >= layout.titleColumnFirst) {
        table::CellRangeAddress columns;
        columns.Sheet = sheetIndex;
        // From counting by 1 to counting by 0: columns 1 to 2 become 0 to 1. Only the columns
        // matter here; the rows of the address stay 0.
        columns.StartColumn = layout.titleColumnFirst - 1;
        columns.EndColumn = layout.titleColumnLast - 1;
        areas->setTitleColumns(columns);
        areas->setPrintTitleColumns(true);
    } else if (areas->getPrintTitleColumns()) {
        areas->setPrintTitleColumns(false);
    }
    const Range& a = layout.printArea;
    if (!a.empty() && a.firstRow >= 1 && a.firstColumn >= 1) {
        table::CellRangeAddress area;
        area.Sheet = sheetIndex;
        area.StartColumn = a.firstColumn - 1;
        area.StartRow = a.firstRow - 1;
        area.EndColumn = a.lastColumn - 1;
        area.EndRow = a.lastRow - 1;
        // The one area replaces whatever list of areas the sheet had.
        areas->setPrintAreas(Sequence<table::CellRangeAddress>(&area, 1));
    } else {
        // An empty list takes away the areas set earlier, so a layout without an area does not
        // leave an old one behind.
        areas->setPrintAreas(Sequence<table::CellRangeAddress>());
    }
}

PrintLayout LoSheet::GetPrintLayout()
{
    // Flush comes before any read of the style, here and in the other getters of this group.
    Flush();
    // Reads back what ApplyPrintLayout writes, adding 1 to each bound. Of several print areas only
    // the first is returned; without title columns or areas those fields keep their defaults. The
    // scale is the style's PageScale even while the page is fitted to pages.
    GUARD(QStringLiteral("Параметры печати листа недоступны"), {
        PrintLayout layout;
        Reference<beans::XPropertySet> style = PageStyle();
        layout.scale = style->getPropertyValue(OUString("PageScale")).get<sal_Int16>();
        layout.acrossFirst = !style->getPropertyValue(OUString("PrintDownFirst")).get<bool>();
        Reference<sheet::XPrintAreas> areas(sheet_, UNO_QUERY_THROW);
        if (areas->getPrintTitleColumns()) {
            const table::CellRangeAddress columns = areas->getTitleColumns();
            layout.titleColumnFirst = columns.StartColumn + 1;
            layout.titleColumnLast = columns.EndColumn + 1;
        }
        const Sequence<table::CellRangeAddress> printed = areas->getPrintAreas();
        if (printed.getLength() > 0)
            layout.printArea = Range{printed[0].StartRow + 1, printed[0].StartColumn + 1, printed[0].EndRow + 1, printed[0].EndColumn + 1};
        return layout;
    })
}

// The width between the margins, in hundredths of a millimetre, for the orientation asked about
// and not the one the style has now. A paper of 21000 by 29700 with side margins of 2000 gives
// 17000 upright and 25700 in landscape.
int LoSheet::PrintableWidth(bool landscape)
{
    Flush();
    GUARD(QStringLiteral("Параметры страницы недоступны"), {
        Reference<beans::XPropertySet> style = PageStyle();
        awt::Size size;
        style->getPropertyValue(OUString("Size")) >>= size;
        const sal_Int32 width = landscape ? std::max(size.Width, size.Height) : std::min(size.Width, size.Height);
        return int(width - style->getPropertyValue(OUString("LeftMargin")).get<sal_Int32>() -
                   style->getPropertyValue(OUString("RightMargin")).get<sal_Int32>());
    })
}

void LoSheet::ApplyPageSetup(const PageSetup& setup)
{
    Reference<beans::XPropertySet> style = PageStyle();
    // The page's properties are read and written a few at a time (names in alphabetical order).
    Reference<beans::XMultiPropertySet> multi(style, UNO_QUERY_THROW);
    // The values come back in the order of these names, so had[0], had[1] and had[2] below depend
    // on it.
    Sequence<OUString> present(3);
    present.getArray()[0] = "FooterIsShared";
    present.getArray()[1] = "HeaderIsShared";
    present.getArray()[2] = "Size";
    const Sequence<Any> had = multi->getPropertyValues(present);
    // Both stay false if the values could not be read, and the left page's texts are then written
    // as well.
    bool footerShared = false, headerShared = false;
    awt::Size size;
    const bool sized = had.getLength() == 3 && (had[2] >>= size);
    if (had.getLength() == 3) {
        had[0] >>= footerShared;
        had[1] >>= headerShared;
    }
    std::vector<std::pair<OUString, Any>> changes = {
        {OUString("FooterIsOn"), Any(!setup.footer.isEmpty())},
        {OUString("HeaderIsOn"), Any(!setup.header.isEmpty())},
        {OUString("IsLandscape"), Any(setup.landscape)},
        {OUString("ScaleToPagesX"), Any(sal_Int16(std::max(0, setup.pagesWide)))},
        {OUString("ScaleToPagesY"), Any(sal_Int16(std::max(0, setup.pagesTall)))},
    };
    // The orientation flag and the paper's size are separate properties, so the sides are swapped
    // when they disagree. For 21000 by 29700 and landscape asked, the width is not the greater, so
    // the size becomes 29700 by 21000. If it already fits, Size is not written.
    if (sized && (size.Width > size.Height) != setup.landscape) {
        std::swap(size.Width, size.Height);
        changes.push_back({OUString("Size"), Any(size)});
    }
    // One value serves all four sides; 0 or less leaves the style's margins as they are.
    if (setup.margins > 0)
        for (const char* side : {"BottomMargin", "LeftMargin", "RightMargin", "TopMargin"})
            changes.push_back({OUString::createFromAscii(side), Any(sal_Int32(setup.margins))});
    // setPropertyValues expects the names in ascending order, and Size and the margins were
    // appended behind names that sort after some of them.
    std::sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Sequence<OUString> names(static_cast<sal_Int32>(changes.size()));
    Sequence<Any> values(static_cast<sal_Int32>(changes.size()));
    for (size_t i = 0; i < changes.size(); ++i) {
        names.getArray()[i] = changes[i].first;
        values.getArray()[i] = changes[i].second;
    }
    multi->setPropertyValues(names, values);

    // A left page's text is its own only where the page does not share the right page's.
    auto part = [&](const char* right, const char* left, bool shared, const QString& codes) {
        // With empty codes the header or footer has just been switched off above, so its stored
        // text is left untouched.
        if (codes.isEmpty())
            return;
        for (const char* name : {right, left}) {
            // Compares pointers, not characters: name is a copy of one of the two pointers in the
            // list. The right page must stay first, as the break ends the loop before the left
            // one.
            if (name == left && shared)
                break;
            Reference<sheet::XHeaderFooterContent> content(style->getPropertyValue(OUString::createFromAscii(name)),
                                                           UNO_QUERY_THROW);
            // A header has a left, a centre and a right text. The codes live in the centre, the
            // only one GetPageSetup reads, and the other two are emptied so that no earlier text
            // prints beside it.
            content->getLeftText()->setString(OUString());
            content->getRightText()->setString(OUString());
            SetHeaderFooterText(content->getCenterText(), codes);
            // Comes after the text is filled in, since the size is set on the characters present.
            // A size of 0 leaves the characters as inserted.
            if (setup.textPoints > 0) {
                Reference<text::XTextCursor> all = content->getCenterText()->createTextCursor();
                all->gotoStart(false);
                // True extends the selection from the start to the end, so the size covers fields
                // as well as text.
                all->gotoEnd(true);
                Reference<beans::XPropertySet>(all, UNO_QUERY_THROW)->setPropertyValue(OUString("CharHeight"), Any(float(setup.textPoints)));
            }
            // The edits above were made on the content object taken from the style; they take
            // effect in the style only when it is set back.
            style->setPropertyValue(OUString::createFromAscii(name), Any(content));
        }
    };
    part("RightPageHeaderContent", "LeftPageHeaderContent", headerShared, setup.header);
    part("RightPageFooterContent", "LeftPageFooterContent", footerShared, setup.footer);

    // The rows printed on every page last: setting them lays out the pages, and after that every
    // change of the page lays them out again.
    Reference<sheet::XPrintAreas> areas(sheet_, UNO_QUERY_THROW);
    // The same conversion as in SetPageSetup: rows 1 to 2 become 0 to 1. Without valid rows the
    // repeat is turned off, and only if it was on, to spare a layout of the pages.
    if (setup.titleRowFirst > 0 && setup.titleRowLast >= setup.titleRowFirst) {
        table::CellRangeAddress rows;
        rows.Sheet = Reference<sheet::XCellRangeAddressable>(sheet_, UNO_QUERY_THROW)->getRangeAddress().Sheet;
        rows.StartRow = setup.titleRowFirst - 1;
        rows.EndRow = setup.titleRowLast - 1;
        areas->setTitleRows(rows);
        areas->setPrintTitleRows(true);
    } else if (areas->getPrintTitleRows()) {
        areas->setPrintTitleRows(false);
    }
}

// Reads the setup back from the style and the sheet's print areas. Margins and text size are not
// read, so those two keep the defaults of PageSetup.
PageSetup LoSheet::GetPageSetup()
{
    Flush();
    GUARD(QStringLiteral("Параметры страницы недоступны"), {
        PageSetup setup;
        Reference<beans::XPropertySet> style = PageStyle();
        setup.landscape = style->getPropertyValue(OUString("IsLandscape")).get<bool>();
        setup.pagesWide = style->getPropertyValue(OUString("ScaleToPagesX")).get<sal_Int16>();
        setup.pagesTall = style->getPropertyValue(OUString("ScaleToPagesY")).get<sal_Int16>();
        Reference<sheet::XPrintAreas> areas(sheet_, UNO_QUERY_THROW);
        if (areas->getPrintTitleRows()) {
            const table::CellRangeAddress rows = areas->getTitleRows();
            setup.titleRowFirst = rows.StartRow + 1;
            setup.titleRowLast = rows.EndRow + 1;
        }
        auto part = [&](const char* on, const char* name) {
            // A header that is switched off may still hold a text in the style; it is reported as
            // empty, matching how ApplyPageSetup turns empty codes into "off".
            if (!style->getPropertyValue(OUString::createFromAscii(on)).get<bool>())
                return QString();
            Reference<sheet::XHeaderFooterContent> content(style->getPropertyValue(OUString::createFromAscii(name)),
                                                           UNO_QUERY_THROW);
            // Only the centre text of the right page is read, which ApplyPageSetup writes whether
            // or not the left page shares it.
            return HeaderFooterCodes(content->getCenterText());
        };
        setup.header = part("HeaderIsOn", "RightPageHeaderContent");
        setup.footer = part("FooterIsOn", "RightPageFooterContent");
        return setup;
    })
}

}  // namespace office::lo
