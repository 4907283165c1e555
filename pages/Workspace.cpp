/*
 * Opens the workspace's table files in the data folder: a missing file becomes an empty table
 * built from its layout, and an empty book or type table is seeded with defaults. Each open
 * routine then sets the table's index order and, for contacts, the filter on the current book
 * (SCBOOKID), and refills the toolbar book selector or the contacts page's type list.
 * CheckTableFiles is meant to run before the opens. ShowExistingBook repairs SCBOOKID when its
 * book is gone. A second contacts cursor answers whether any contact uses a type or book, and
 * CloseTables closes every table, gathering the errors into one.
 */
#include "pages/Workspace.h"

#include "pages/ContactsPage.h"
#include "pages/NotesPage.h"
#include "pages/SchedulePage.h"
#include "platform/Dialogs.h"
#include "platform/FieldBinding.h"
#include "store/FileCheck.h"
#include "store/FilterText.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {
// Property under which SetFontColorOf keeps the chosen ARGB value, so FontColorOf returns exactly
// that value rather than a palette colour a style may have altered.
const char *const kOwnColor = "larkdexFontColor";
// The orders the open routines put the large tables in.
const QString kContactsOrder = QStringLiteral("LastName;FirstName;Phone1");
const QString kScheduleOrder = QStringLiteral("Date;BTime;ETime");
const QString kNotesOrder = QStringLiteral("NoteName");
}   // namespace

// The paths are joined with '/' directly, and the order strings are the ones OpenAddressFile,
// OpenScheduleFile and OpenNoteFile pass to SetIndexFieldNames.
QList<TablePreload::File> TWorkspace::StartTables(const QString &folder)
{
    const QString at = folder + QLatin1Char('/');
    return {{at + layouts::AddressFile, layouts::Contacts(), kContactsOrder},
            {at + layouts::ScheduleFile, layouts::Schedule(), kScheduleOrder},
            {at + layouts::NoteFile, layouts::Notes(), kNotesOrder}};
}

// A colour set through SetFontColorOf comes back from the property; a field never given one falls
// back to its palette's Text colour.
QRgb FontColorOf(const QLineEdit *edit)
{
    const QVariant own = edit->property(kOwnColor);
    if (own.isValid())
        return static_cast<QRgb>(own.toUInt());
    return edit->palette().color(QPalette::Text).rgba();
}

void SetFontColorOf(QLineEdit *edit, QRgb argb)
{
    // Kept as uint so the alpha byte survives; FontColorOf casts it back to QRgb.
    edit->setProperty(kOwnColor, static_cast<uint>(argb));
    QPalette pal = edit->palette();
    const QColor c = QColor::fromRgba(argb);
    pal.setColor(QPalette::Text, c);
    pal.setColor(QPalette::WindowText, c);
    edit->setPalette(pal);
    // The field's own sheet outranks the application's style, so the colour shows under
    // every style; a mid-grey ground keeps black and white readable.
    edit->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background-color: #808080; }").arg(c.name(QColor::HexRgb)));
}

// The contacts table is filtered from construction on, so the book filter that OpenAddressFile and
// ShowExistingBook set takes effect at once.
TWorkspace::TWorkspace() { ClientDataSet1.SetFiltered(true); }

TWorkspace::~TWorkspace() = default;

namespace {

// The open pattern: the table file of the data folder, or an empty table from the layout.
void OpenOrCreate(TClientTable &t, const QString &path)
{
    // Only an inactive table gets the path; an active one keeps its file and is simply opened. A
    // missing file on an inactive table gives an empty table from the layout, which is written to
    // disk later.
    if (!t.Active())
        t.SetFileName(path);
    if (!QFileInfo::exists(path) && !t.Active())
        t.CreateDataSet();
    else
        t.Open();
}

// The book "*DEFAULT" of an empty book table, written at once.
void AddDefaultBook(TClientTable &t, const QString &iconFile)
{
    // Appends, posts and saves at once, so the book is on disk even if the program stops before
    // the tables close.
    t.Append();
    t.FieldByName("AddrBookName").SetAsString(QStringLiteral("*DEFAULT"));
    t.FieldByName("AddrBookDesc").SetAsString(QStringLiteral("Default Address Book"));
    // Only a regular file is read: a named pipe there would hold the start.
    QImage img;
    QFile file;
    QString why;
    if (filecheck::OpenPicked(iconFile, &file, &why)) {
        QImageReader icon(&file);
        img = icon.read();
    }
    // A failed or empty read leaves the icon field unset; the book is still created.
    if (!img.isNull() && img.width() > 0 && img.height() > 0)
        t.FieldByName("AddrBookIcon").SetAsImage(img);
    t.FieldByName("Comments").SetAsString(QStringLiteral("Default Address Book"));
    // Creation and update times share one timestamp.
    const QDateTime now = QDateTime::currentDateTime();
    t.FieldByName("DateCreated").SetAsDateTime(now);
    t.FieldByName("DateUpdated").SetAsDateTime(now);
    t.Post();
    t.SaveToFile();
}

}   // namespace

// Only files that already exist are checked; missing ones are created later by the open routines.
void TWorkspace::CheckTableFiles() const
{
    for (const layouts::TableFile &tf : layouts::DataFolderTables()) {
        const QString path = TablePath(tf.file);
        if (QFileInfo::exists(path))
            TClientTable::CheckOwnFile(path, tf.layout());
    }
}

void TWorkspace::OpenAddrBookFile()
{
    TClientTable &t = ClientDataSet0;
    OpenOrCreate(t, TablePath(layouts::AddrBookFile));
    // An empty book table gets the "*DEFAULT" book; otherwise the current record goes into edit.
    if (t.RecordCount() == 0) {
        AddDefaultBook(t, ROOTPATH + FILE_DELIM2 + QStringLiteral("Books.Ico"));
    } else {
        t.Edit();
    }
    t.SetIndexFieldNames(QStringLiteral("AddrBookName"));
    t.First();
    // LoadAddressBooks walks the table with First and Next, so the cursor ends past the last
    // record.
    LoadAddressBooks();
}

void TWorkspace::OpenAddressFile()
{
    TClientTable &t = ClientDataSet1;
    OpenOrCreate(t, TablePath(layouts::AddressFile));
    // An empty contacts table starts a new record with focus on Edit1; otherwise the current
    // record is edited with focus on Edit2.
    if (t.RecordCount() == 0) {
        t.Append();
        if (Contacts)
            Contacts->FocusField(QStringLiteral("Edit1"));
    } else {
        t.Edit();
        if (Contacts)
            Contacts->FocusField(QStringLiteral("Edit2"));
    }
    t.SetIndexFieldNames(kContactsOrder);
    // Only contacts of the current book pass, which relies on SetFiltered(true) in the
    // constructor.
    t.SetFilter(FilterEquals(QStringLiteral("ADBookid"), SCBOOKID));
    t.First();
}

void TWorkspace::OpenScheduleFile()
{
    TClientTable &t = ClientDataSet2;
    OpenOrCreate(t, TablePath(layouts::ScheduleFile));
    // An empty schedule returns right after Append: no index order is set and the schedule page is
    // not reloaded.
    if (t.RecordCount() == 0) {
        t.Append();
        return;
    }
    t.SetIndexFieldNames(kScheduleOrder);
    t.First();
    // The schedule page's reload may move the cursor, so First is called again before Edit.
    if (Schedule) {
        Schedule->ClearEventTimes();
        Schedule->LoadWhenShown();
    }
    t.First();
    t.Edit();
}

void TWorkspace::OpenNoteFile()
{
    TClientTable &t = ClientDataSet3;
    OpenOrCreate(t, TablePath(layouts::NoteFile));
    // Same shape as the schedule: an empty table gets a new record and focus on the name field,
    // and returns before the order is set.
    if (t.RecordCount() == 0) {
        t.Append();
        if (Notes)
            Notes->FocusField(QStringLiteral("Edit12"));
        return;
    }
    t.SetIndexFieldNames(kNotesOrder);
    t.First();
    t.Edit();
    if (Notes)
        Notes->FocusField(QStringLiteral("Memo3"));
}

void TWorkspace::OpenLetterFile()
{
    TClientTable &t = ClientDataSet10;
    OpenOrCreate(t, TablePath(layouts::LetterFile));
    // An empty letters table starts a new record; otherwise the current one is edited.
    if (t.RecordCount() == 0)
        t.Append();
    else
        t.Edit();
    t.SetIndexFieldNames(QStringLiteral("LetterName"));
    t.First();
}

void TWorkspace::OpenTypeFile()
{
    TClientTable &t = ClientDataSet11;
    OpenOrCreate(t, TablePath(layouts::TypeFile));
    // Seeds are posted only into an empty table and are not saved here; they reach the file when
    // the table is next written.
    if (t.RecordCount() == 0) {
        static const char *const seeds[] = {"Father", "Mother", "Daughter", "Son",    "Uncle",  "Aunt",
                                            "Cousin", "Sister", "Brother",  "Doctor", "Lawyer", "Business"};
        for (const char *name : seeds) {
            t.Append();
            t.FieldByName("TypeName").SetAsString(QString::fromLatin1(name));
            t.FieldByName("DateCreated").SetAsDateTime(QDateTime::currentDateTime());
            t.Post();
        }
    }
    t.SetIndexFieldNames(QStringLiteral("TypeName"));
    // The type list is filled after the TypeName order is set, so it comes out alphabetical.
    LoadTypes();
}

void TWorkspace::LoadTypes()
{
    // Before the contacts page exists there is no list to fill.
    if (!Contacts)
        return;
    QComboBox *box = Contacts->CMBTYPE;
    // A refilled list is no pick: neither the contact's type nor HLDTYPE changes.
    const FieldBinding::ComboRefill refill(box);
    box->clear();
    TClientTable &t = ClientDataSet11;
    for (t.First(); !t.Eof(); t.Next())
        box->addItem(t.FieldByName("TypeName").AsString());
}

void TWorkspace::LoadAddressBooks()
{
    if (!CMBADDRBOOK)
        return;
    // Blocking signals keeps clearing and refilling from firing the selector's change handlers.
    const QSignalBlocker block(CMBADDRBOOK);
    CMBADDRBOOK->clear();
    TClientTable &t = ClientDataSet0;
    for (t.First(); !t.Eof(); t.Next())
        CMBADDRBOOK->addItem(t.FieldByName("AddrBookName").AsString());
    // The match is exact and case-sensitive; when SCBOOKID is not in the table, findText gives -1
    // and the selector shows nothing.
    CMBADDRBOOK->setCurrentIndex(CMBADDRBOOK->findText(SCBOOKID, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void TWorkspace::ShowExistingBook()
{
    TClientTable &books = ClientDataSet0;
    // With the book table closed, SCBOOKID is left as it is.
    if (!books.Active())
        return;
    const int nameField = books.FieldIndex(QStringLiteral("AddrBookName"));
    QString first;
    bool exists = false;
    // Rows are read through RowValue, so the cursor does not move, and the loop stops at the first
    // match. Example: books "Home" and "Work" with SCBOOKID "Old" ends with exists false and first
    // "Home", so SCBOOKID becomes "Home".
    for (int row = 0; row < books.RecordCount() && !exists; ++row) {
        const QString name = books.RowValue(row, nameField).toString();
        if (row == 0)
            first = name;
        exists = name == SCBOOKID;
    }
    if (!exists) {
        // With no book left at all, "*DEFAULT" is created and becomes the current book.
        if (books.RecordCount() == 0) {
            AddDefaultBook(books, ROOTPATH + FILE_DELIM2 + QStringLiteral("Books.Ico"));
            first = QStringLiteral("*DEFAULT");
        }
        SCBOOKID = first;
        // The contacts are filtered to the book that now stands as current.
        if (ClientDataSet1.Active())
            ClientDataSet1.SetFilter(FilterEquals(QStringLiteral("ADBookid"), SCBOOKID));
    }
    LoadAddressBooks();
    // The contacts table returns to its first record only when the book changed.
    if (!exists && ClientDataSet1.Active())
        ClientDataSet1.First();
}

void TWorkspace::OpenContactsCursor(const QString &indexFieldNames)
{
    TClientTable &cursor = ClientDataSet1b;
    // The cursor opens once; later calls only change its index order.
    if (!cursor.Active()) {
        cursor.SetFileName(ClientDataSet1.FileName());
        // Before its first write the contacts file exists only as the live rows.
        if (QFileInfo::exists(ClientDataSet1.FileName()) || TClientTable::FileIsOpen(ClientDataSet1.FileName()))
            cursor.Open();
        else
            cursor.CreateDataSet();
    }
    // An empty order leaves the cursor's order as it was.
    if (!indexFieldNames.isEmpty())
        cursor.SetIndexFieldNames(indexFieldNames);
}

namespace {

// Orders the cursor by the field, then looks for the value in it.
bool ContactsHold(TWorkspace &ws, const QString &field, const QString &value)
{
    ws.OpenContactsCursor(field);
    TClientTable &cursor = ws.ClientDataSet1b;
    // Compared as the contact stores it: a longer name is cut to the field's size.
    const int no = cursor.FieldIndex(field);
    // A field the layout lacks gives size 0, and the value is compared uncut. Example: with a
    // field size of 20, a 25-character name is searched by its first 20 characters.
    const int size = no >= 0 ? cursor.FieldDefs[no].size : 0;
    return cursor.Locate(field, QVariant(size > 0 ? value.left(size) : value));
}

}   // namespace

// Returns whether Locate finds a contact whose ADType equals typeName.
bool TWorkspace::ChkAddressesforType(const QString &typeName) { return ContactsHold(*this, QStringLiteral("ADType"), typeName); }

bool TWorkspace::ChkAddressesforBook(const QString &bookName)
{
    return ContactsHold(*this, QStringLiteral("ADBookid"), bookName);
}

QString TWorkspace::OpenDialog1Execute(const QString *filter)
{
    // A null filter keeps the previous one; a given filter replaces it for this use and later
    // ones.
    if (filter)
        OpenDialog1Filter = *filter;
    // The dialog opens in the data folder.
    return Dialogs().OpenFile(QStringLiteral("Open"), OpenDialog1Filter, ROOTPATH);
}

// The two second cursors come first, then the main tables, options, restore scratch and the
// transfer tables.
QList<TClientTable *> TWorkspace::AllTables()
{
    return {&ClientDataSet1b, &ClientDataSet2b,   &ClientDataSet0,  &ClientDataSet1, &ClientDataSet2,
            &ClientDataSet3,  &ClientDataSet10,   &ClientDataSet11, &ClientDataSet5, &ClientDataSet6,
            &ClientDataSet7,  &ClientDataSet0Trn, &ClientDataSet8,  &ClientDataSet9};
}

void TWorkspace::CloseTables()
{
    QStringList errors;
    // Every table is tried even when an earlier one fails.
    for (TClientTable *t : AllTables()) {
        try {
            t->Close();
        } catch (const TableError &e) {
            errors << e.text;
        } catch (const std::exception &e) {
            errors << QString::fromLocal8Bit(e.what());
        }
    }
    // All the messages go into one TableError, one per line; nothing is thrown when every table
    // closed.
    if (!errors.isEmpty())
        throw TableError(errors.join(QLatin1Char('\n')));
}
