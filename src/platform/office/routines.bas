' Our routines inside LibreOffice, in its Basic: work that would take a call over the bridge per
' text range or cell is done by one of them in one call. The program installs this module as
' Blankor.Batch, an application library of its private office profile (libreoffice_routines.cpp).
' They take and return only what the caller hands over and keep nothing between calls.
'
' Every routine the program calls answers Done(result) as its last statement, and Failed(...) when
' it stops at an error: where, and the office's message. A routine that stops without either
' answers nothing, which the program takes as a failure too. The helpers they share have no error
' handler of their own: an error in one of them stops the routine that called it.
Option Explicit

' The answer of a routine that ran to its end.
Function Done(ByVal result As Variant) As Variant
    Done = Array("Blankor.Done", result)
End Function

' The answer of a routine that stopped at an error: the line and the office's message.
Function Failed(ByVal lineNumber As Long, ByVal message As String) As Variant
    Failed = Array("Blankor.Failed", lineNumber, message)
End Function

' Answers when the module has compiled: a module that does not compile answers nothing at all.
Function Ready() As Variant
    Ready = "Blankor.Batch"
End Function

' Starts a run of changes to a document: its views wait until the run ends, and no undo steps are
' kept (nobody undoes anything in a document the program fills).
Function BeginChanges(ByVal doc As Object) As Variant
    On Error GoTo Stopped
    StartChanges(doc)
    BeginChanges = Done(True)
    Exit Function
Stopped:
    BeginChanges = Failed(Erl, Error$)
End Function

Sub StartChanges(ByVal doc As Object)
    doc.getUndoManager().lock()
    doc.lockControllers()
End Sub

' Every match of a regular expression in a text document (body, tables, frames, headers and
' footers), case-sensitive: the list of found ranges and their texts; with the drawing shapes and
' their implementation names (the search does not reach the texts of drawing shapes), the tables
' as TableList gives them with the texts of their cells, and the filter the document was read with.
Function FindAll(ByVal doc As Object, ByVal pattern As String) As Variant
    Dim d As Object, found As Object, n As Long, i As Long, shapes, tables, items, args
    Dim texts() As String, cells(), filter As String
    On Error GoTo Stopped
    d = doc.createSearchDescriptor()
    d.SearchString = pattern
    d.SearchRegularExpression = True
    d.SearchCaseSensitive = True
    found = doc.findAll(d)
    n = found.getCount()
    If n > 0 Then ReDim texts(n - 1)
    For i = 0 To n - 1
        texts(i) = found.getByIndex(i).getString()
    Next
    shapes = ShapesOf(doc)
    tables = TablesOf(doc)
    items = tables(0)
    n = UBound(items) + 1
    If n > 0 Then ReDim cells(n - 1)
    For i = 0 To n - 1
        cells(i) = CellData(items(i))
    Next
    args = doc.getArgs()
    For i = LBound(args) To UBound(args)
        If args(i).Name = "FilterName" Then filter = args(i).Value
    Next
    FindAll = Done(Array(found, texts, shapes(0), shapes(1), items, tables(1), tables(2), tables(3), cells, filter))
    Exit Function
Stopped:
    FindAll = Failed(Erl, Error$)
End Function

' The texts of a text table's cells, row by row (getDataArray); Empty for a table whose cells are
' merged or split, which has no such array (the office refuses the array of such a table, and the
' program then reads its cells another way).
Function CellData(ByVal table As Object) As Variant
    On Error GoTo NoArray
    CellData = table.getDataArray()
    Exit Function
NoArray:
    CellData = Empty
End Function

' Sets the texts of ranges of a list: texts(k) into the range at indices(k), in that order. Given
' a document, its run of changes starts first (BeginChanges). The number of texts set.
Function SetTexts(ByVal doc As Object, ByVal ranges As Object, ByVal indices As Variant, ByVal texts As Variant) As Variant
    Dim k As Long
    On Error GoTo Stopped
    If Not IsNull(doc) Then StartChanges(doc)
    For k = LBound(indices) To UBound(indices)
        ranges.getByIndex(indices(k)).setString(texts(k))
    Next
    SetTexts = Done(UBound(indices) - LBound(indices) + 1)
    Exit Function
Stopped:
    SetTexts = Failed(Erl, Error$)
End Function

' The drawing shapes of a text document in their order, with their implementation names.
Function DrawShapes(ByVal doc As Object) As Variant
    On Error GoTo Stopped
    DrawShapes = Done(ShapesOf(doc))
    Exit Function
Stopped:
    DrawShapes = Failed(Erl, Error$)
End Function

Function ShapesOf(ByVal doc As Object) As Variant
    Dim page As Object, n As Long, i As Long
    Dim shapes(), names() As String
    page = doc.getDrawPage()
    n = page.getCount()
    If n > 0 Then
        ReDim shapes(n - 1)
        ReDim names(n - 1)
    End If
    For i = 0 To n - 1
        shapes(i) = page.getByIndex(i)
        names(i) = shapes(i).getImplementationName()
    Next
    ShapesOf = Array(shapes, names)
End Function

' The text tables of a document in their order: the tables, their names, the texts of their first
' cells and the space above each.
Function TableList(ByVal doc As Object) As Variant
    On Error GoTo Stopped
    TableList = Done(TablesOf(doc))
    Exit Function
Stopped:
    TableList = Failed(Erl, Error$)
End Function

Function TablesOf(ByVal doc As Object) As Variant
    Dim tables As Object, t As Object, a1 As Object, n As Long, i As Long
    Dim items(), names() As String, firsts() As String, tops() As Long
    tables = doc.getTextTables()
    n = tables.getCount()
    If n > 0 Then
        ReDim items(n - 1)
        ReDim names(n - 1)
        ReDim firsts(n - 1)
        ReDim tops(n - 1)
    End If
    For i = 0 To n - 1
        t = tables.getByIndex(i)
        items(i) = t
        names(i) = t.getName()
        a1 = t.getCellByName("A1")
        If Not IsNull(a1) Then firsts(i) = a1.getString()
        tops(i) = t.TopMargin
    Next
    TablesOf = Array(items, names, firsts, tops)
End Function

' Writes a block of texts (rows of cells) over row `row` (1-based) of a text table: the block's
' other rows go in before that row, so that they repeat its formatting. Nothing changes when the
' table has no such row. The number of rows the table had. Given a document, its run of changes
' starts first (BeginChanges).
Function FillRows(ByVal doc As Object, ByVal table As Object, ByVal row As Long, ByVal block As Variant) As Variant
    Dim tableRows As Object, had As Long, n As Long
    On Error GoTo Stopped
    If Not IsNull(doc) Then StartChanges(doc)
    tableRows = table.getRows()
    had = tableRows.getCount()
    If row >= 1 And row <= had Then
        n = UBound(block) + 1
        If n > 1 Then tableRows.insertByIndex(row - 1, n - 1)
        table.getCellRangeByPosition(0, row - 1, UBound(block(0)), row + n - 2).setDataArray(block)
    End If
    FillRows = Done(had)
    Exit Function
Stopped:
    FillRows = Failed(Erl, Error$)
End Function

' The page styles a document uses, in the order of their names.
Function UsedPageStyles(ByVal doc As Object) As Variant
    Dim styles As Object, pageStyle As Object, names, n As Long, i As Long
    Dim used()
    On Error GoTo Stopped
    styles = doc.getStyleFamilies().getByName("PageStyles")
    names = styles.getElementNames()
    n = 0
    For i = LBound(names) To UBound(names)
        pageStyle = styles.getByName(names(i))
        If pageStyle.isInUse() Then
            ReDim Preserve used(n)
            used(n) = pageStyle
            n = n + 1
        End If
    Next
    UsedPageStyles = Done(used)
    Exit Function
Stopped:
    UsedPageStyles = Failed(Erl, Error$)
End Function

' Makes a run of changes to a sheet, in order. Each step is an array whose first item says what it
' does (positions count from 0):
'   "cells" c1, r1, c2, r2, property, value: a property of a block of cells;
'   "ranges" positions, property, value: the same over several blocks, four positions each;
'   "data" c1, r1, c2, r2, rows: the values of a block;
'   "merge" c1, r1, c2, r2: the block merged;
'   "widths" columns, widths: column columns(k) gets widths(k), in hundredths of a millimetre;
'   "rows" r1, r2, properties, values: properties of rows;
'   "delete" column, count: columns deleted;
'   "document" property, value: a property of the document;
'   "page" ...: the page of the sheet (SetPage);
'   "print" ...: how a sheet wider than its page prints (SetPrinting).
' A step the office refuses is left and the run goes on: the answer lists the steps refused (their
' places in the run, from 0) and the office's message for each.
Function RunSteps(ByVal doc As Object, ByVal sheet As Object, ByVal steps As Variant) As Variant
    Dim k As Long, n As Long, message As String
    Dim refused() As Long, messages() As String
    On Error GoTo Stopped
    n = 0
    For k = LBound(steps) To UBound(steps)
        message = RunStep(doc, sheet, steps(k))
        If message <> "" Then
            ReDim Preserve refused(n)
            ReDim Preserve messages(n)
            refused(n) = k
            messages(n) = message
            n = n + 1
        End If
    Next
    RunSteps = Done(Array(refused, messages))
    Exit Function
Stopped:
    RunSteps = Failed(Erl, Error$)
End Function

' Makes one step of a run: "" when it is made, else the office's message.
Function RunStep(ByVal doc As Object, ByVal sheet As Object, ByVal s As Variant) As String
    Dim target As Object, list, values, k As Long
    On Error GoTo Refused
    Select Case s(0)
    Case "cells"
        sheet.getCellRangeByPosition(s(1), s(2), s(3), s(4)).setPropertyValue(s(5), s(6))
    Case "ranges"
        target = doc.createInstance("com.sun.star.sheet.SheetCellRanges")
        list = s(1)
        For k = LBound(list) To UBound(list) - 3 Step 4
            target.addRangeAddress(sheet.getCellRangeByPosition(list(k), list(k + 1), list(k + 2), list(k + 3)).getRangeAddress(), False)
        Next
        target.setPropertyValue(s(2), s(3))
    Case "data"
        sheet.getCellRangeByPosition(s(1), s(2), s(3), s(4)).setDataArray(s(5))
    Case "merge"
        sheet.getCellRangeByPosition(s(1), s(2), s(3), s(4)).merge(True)
    Case "widths"
        target = sheet.getColumns()
        list = s(1)
        values = s(2)
        For k = LBound(list) To UBound(list)
            target.getByIndex(list(k)).Width = values(k)
        Next
    Case "rows"
        target = sheet.getCellRangeByPosition(0, s(1), 0, s(2)).getRows()
        list = s(3)
        values = s(4)
        For k = LBound(list) To UBound(list)
            target.setPropertyValue(list(k), values(k))
        Next
    Case "delete"
        sheet.getColumns().removeByIndex(s(1), s(2))
    Case "document"
        doc.setPropertyValue(s(1), s(2))
    Case "page"
        SetPage(doc, sheet, s)
    Case "print"
        SetPrinting(doc, sheet, s)
    Case Else
        RunStep = "unknown step " & s(0)
        Exit Function
    End Select
    RunStep = ""
    Exit Function
Refused:
    RunStep = Error$
    If RunStep = "" Then RunStep = "error " & Err
End Function

' The page of a sheet: s(1) landscape, s(2) and s(3) the pages across and down it is scaled to
' (0: not scaled that way), s(4) and s(5) the rows printed on every page (none when s(4) is below
' 0), s(6) and s(7) the parts of the header's centre, s(8) and s(9) those of the footer's
' (SetCentreText); no parts: no header or footer; s(10) every margin in hundredths of a millimetre
' (0: the page's own); s(11) the size of the header's and footer's text in points (0: the page's own).
Sub SetPage(ByVal doc As Object, ByVal sheet As Object, ByVal s As Variant)
    Dim pageStyle As Object, headerShared As Boolean, footerShared As Boolean, side As Long
    Dim size As New com.sun.star.awt.Size, rows As New com.sun.star.table.CellRangeAddress
    pageStyle = doc.getStyleFamilies().getByName("PageStyles").getByName(sheet.PageStyle)
    headerShared = pageStyle.HeaderIsShared
    footerShared = pageStyle.FooterIsShared
    size = pageStyle.Size
    pageStyle.FooterIsOn = UBound(s(8)) >= 0
    pageStyle.HeaderIsOn = UBound(s(6)) >= 0
    pageStyle.IsLandscape = s(1)
    pageStyle.ScaleToPagesX = s(2)
    pageStyle.ScaleToPagesY = s(3)
    If UBound(s) >= 10 Then
        If s(10) > 0 Then
            pageStyle.LeftMargin = s(10)
            pageStyle.RightMargin = s(10)
            pageStyle.TopMargin = s(10)
            pageStyle.BottomMargin = s(10)
        End If
    End If
    If (size.Width > size.Height) <> s(1) Then
        side = size.Width
        size.Width = size.Height
        size.Height = side
        pageStyle.Size = size
    End If
    Dim points As Double
    points = 0
    If UBound(s) >= 11 Then points = s(11)
    SetPageTexts(doc, pageStyle, "RightPageHeaderContent", "LeftPageHeaderContent", headerShared, s(6), s(7), points)
    SetPageTexts(doc, pageStyle, "RightPageFooterContent", "LeftPageFooterContent", footerShared, s(8), s(9), points)
    ' The rows printed on every page last: setting them lays out the pages, and after that every
    ' change of the page lays them out again.
    If s(4) >= 0 And s(5) >= s(4) Then
        rows.Sheet = sheet.getRangeAddress().Sheet
        rows.StartRow = s(4)
        rows.EndRow = s(5)
        sheet.setTitleRows(rows)
        sheet.setPrintTitleRows(True)
    ElseIf sheet.getPrintTitleRows() Then
        sheet.setPrintTitleRows(False)
    End If
End Sub

' A header or footer of a page style: the right page's, and the left page's unless it shares the
' right page's. Nothing without parts.
Sub SetPageTexts(ByVal doc As Object, ByVal pageStyle As Object, ByVal rightName As String, ByVal leftName As String, _
                 ByVal leftShared As Boolean, ByVal kinds As Variant, ByVal texts As Variant, ByVal points As Double)
    Dim content As Object
    If UBound(kinds) < 0 Then Exit Sub
    content = pageStyle.getPropertyValue(rightName)
    SetCentreText(doc, content, kinds, texts, points)
    pageStyle.setPropertyValue(rightName, content)
    If leftShared Then Exit Sub
    content = pageStyle.getPropertyValue(leftName)
    SetCentreText(doc, content, kinds, texts, points)
    pageStyle.setPropertyValue(leftName, content)
End Sub

' The centre of a header or footer made of parts, its left and right emptied: part k is the text
' texts(k) when kinds(k) is empty, else a field of the service kinds(k); its text `points` high
' (0: as it is).
Sub SetCentreText(ByVal doc As Object, ByVal content As Object, ByVal kinds As Variant, ByVal texts As Variant, _
                  ByVal points As Double)
    Dim centre As Object, cursor As Object, k As Long
    content.getLeftText().setString("")
    content.getRightText().setString("")
    centre = content.getCenterText()
    centre.setString("")
    cursor = centre.createTextCursor()
    cursor.gotoEnd(False)
    For k = LBound(kinds) To UBound(kinds)
        If kinds(k) = "" Then
            centre.insertString(cursor, texts(k), False)
        Else
            centre.insertTextContent(cursor, doc.createInstance(kinds(k)), False)
        End If
    Next
    If points > 0 Then
        cursor.gotoStart(False)
        cursor.gotoEnd(True)
        cursor.CharHeight = points
    End If
End Sub

' How a wide sheet prints: s(1) the scale in percent, unless the page is scaled to pages; s(2) and
' s(3) the columns printed at the left of every page (none when s(2) is below 0); s(4) True when
' the pages run across the sheet, then down; s(5) to s(8) the print area c1, r1, c2, r2 (none when
' s(5) is below 0: every used cell prints).
Sub SetPrinting(ByVal doc As Object, ByVal sheet As Object, ByVal s As Variant)
    Dim pageStyle As Object, none()
    Dim columns As New com.sun.star.table.CellRangeAddress
    pageStyle = doc.getStyleFamilies().getByName("PageStyles").getByName(sheet.PageStyle)
    ' A scale of its own would end the page's scaling to pages.
    ' Each change here lays out the pages again: what already is as asked is left as it is.
    If pageStyle.ScaleToPagesX = 0 And pageStyle.ScaleToPagesY = 0 And pageStyle.ScaleToPages = 0 Then
        If pageStyle.PageScale <> s(1) Then pageStyle.PageScale = s(1)
    End If
    If pageStyle.PrintDownFirst <> Not s(4) Then pageStyle.PrintDownFirst = Not s(4)
    If s(2) >= 0 And s(3) >= s(2) Then
        columns.Sheet = sheet.getRangeAddress().Sheet
        columns.StartColumn = s(2)
        columns.EndColumn = s(3)
        sheet.setTitleColumns(columns)
        sheet.setPrintTitleColumns(True)
    ElseIf sheet.getPrintTitleColumns() Then
        sheet.setPrintTitleColumns(False)
    End If
    If s(5) >= 0 Then
        sheet.setPrintAreas(Array(sheet.getCellRangeByPosition(s(5), s(6), s(7), s(8)).getRangeAddress()))
    Else
        sheet.setPrintAreas(none)
    End If
End Sub

' The number of pages of a text document, counted by its view once it has laid out the whole
' document (also while the view waits for a run of changes to end).
Function PageCount(ByVal doc As Object) As Variant
    On Error GoTo Stopped
    PageCount = Done(doc.getCurrentController().PageCount)
    Exit Function
Stopped:
    PageCount = Failed(Erl, Error$)
End Function
