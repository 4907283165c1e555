/*
 * Declares each table's fields as a constexpr array of rows and builds a FieldDefList from an
 * array on request. F and Text fill rows with defaults. InOrder is checked by static_assert and
 * ties each array to its enum, so a missing, extra or moved row fails the build. Build copies the
 * rows in order, and that order is the field position that records use. DataFolderTables pairs
 * each data-folder file with the function that builds its layout.
 */
#include "store/Layouts.h"

#include <cstddef>
#include <string_view>

namespace layouts {

namespace {

// One field of a layout: its number (a name of the layout's enum) and how it is stored.
struct FieldRow {
    // The field's position in the record; InOrder requires it to equal the row's index.
    int no;
    const char *name;
    FieldType type;
    // Width for text fields; 0 for types that have no width.
    int size = 0;
    bool required = false;
    bool readOnly = false;
};

constexpr FieldRow F(int no, const char *name, FieldType type, int size = 0, bool required = false, bool readOnly = false)
{
    return {no, name, type, size, required, readOnly};
}

// Text rows are never read-only; required defaults to false. For example, Text(N::NoteName,
// "NoteName", 20, true) gives a required text field of width 20.
constexpr FieldRow Text(int no, const char *name, int size, bool required = false)
{
    return F(no, name, FieldType::Text, size, required);
}

// The rows stand in the order of their numbers, one for each name, the ID first.
template <std::size_t Size> constexpr bool InOrder(const FieldRow (&rows)[Size], int count)
{
    // Rejects an array whose row count differs from the enum's Count, or whose first row is not
    // named ID. The loop then requires row i to carry number i, so ContactRows with rows 3 and 4
    // swapped fails at row 3.
    if (int(Size) != count || std::string_view(rows[0].name) != "ID")
        return false;
    for (std::size_t i = 0; i < Size; ++i)
        if (rows[i].no != int(i))
            return false;
    return true;
}

template <std::size_t Size> FieldDefList Build(const FieldRow (&rows)[Size])
{
    FieldDefList list;
    list.reserve(int(Size));
    for (const FieldRow &r : rows) {
        FieldDef d;
        // Names are Latin-1 literals and are copied into the FieldDef as they stand.
        d.name = QString::fromLatin1(r.name);
        d.type = r.type;
        d.size = r.size;
        d.required = r.required;
        d.readOnly = r.readOnly;
        list << d;
    }
    return list;
}

using C = ContactField;
constexpr FieldRow ContactRows[] = {
    F(C::ID, "ID", FieldType::AutoInc),
    Text(C::LastName, "LastName", 50),
    Text(C::FirstName, "FirstName", 50),
    Text(C::MiddleName, "MiddleName", 30),
    Text(C::Salutation, "Salutation", 5),
    Text(C::Address, "Address", 50),
    Text(C::Address2, "Address2", 50),
    Text(C::City, "City", 50),
    Text(C::StateProv, "StateProv", 20),
    Text(C::ZipCode, "ZipCode", 10),
    Text(C::Phone1, "Phone1", 20),
    Text(C::Phone2, "Phone2", 20),
    Text(C::Email1, "Email1", 40),
    Text(C::Email2, "Email2", 40),
    F(C::Comments, "Comments", FieldType::Memo),
    F(C::Picture, "Picture", FieldType::Blob),
    Text(C::LastUpdated, "LastUpdated", 25),
    F(C::SndBrthCrd, "SndBrthCrd", FieldType::Boolean),
    F(C::SndBrthGft, "SndBrthGft", FieldType::Boolean),
    F(C::SndXMasCrd, "SndXMasCrd", FieldType::Boolean),
    F(C::SndXMasGft, "SndXMasGft", FieldType::Boolean),
    Text(C::ADBookid, "ADBookid", 50),
    Text(C::ADType, "ADType", 20),
    Text(C::BirthDate, "BirthDate", 20),
    Text(C::Country, "Country", 50),
    Text(C::DateCreated, "DateCreated", 30),
};
// Does not compile unless ContactRows has exactly C::Count rows, with ID first and all rows in
// number order.
static_assert(InOrder(ContactRows, C::Count));

using S = ScheduleField;
// This is the only layout whose ID is read-only, and its Date is required.
constexpr FieldRow ScheduleRows[] = {
    F(S::ID, "ID", FieldType::AutoInc, 0, false, true),
    Text(S::Date, "Date", 10, true),
    Text(S::DispDate, "DispDate", 10),
    Text(S::BTime, "BTime", 15),
    Text(S::ETime, "ETime", 15),
    Text(S::EventDescription, "EventDescription", 20),
    F(S::Event, "Event", FieldType::Memo),
    F(S::TitleBkClr, "TitleBkClr", FieldType::Int64),
    F(S::TitleFntClr, "TitleFntClr", FieldType::Int64),
    F(S::SchdBkClr, "SchdBkClr", FieldType::Int64),
    F(S::SchdFntClr, "SchdFntClr", FieldType::Int64),
    Text(S::LastUpdated, "LastUpdated", 25),
};
static_assert(InOrder(ScheduleRows, S::Count));

using N = NoteField;
constexpr FieldRow NoteRows[] = {
    F(N::ID, "ID", FieldType::AutoInc),
    Text(N::NoteName, "NoteName", 20, true),
    Text(N::NoteDescription, "NoteDescription", 150),
    F(N::Note, "Note", FieldType::Memo),
    Text(N::URL1, "URL1", 150),
    Text(N::URL2, "URL2", 150),
    Text(N::URL3, "URL3", 150),
    F(N::Picture1, "Picture1", FieldType::Blob),
    Text(N::LastUpdated, "LastUpdated", 26),
};
static_assert(InOrder(NoteRows, N::Count));

using L = LetterField;
// DateCreated is text here while LastUpdated is a DateTime. The types differ from table to table,
// so each field's type has to be read from its own row.
constexpr FieldRow LetterRows[] = {
    F(L::ID, "ID", FieldType::AutoInc),
    Text(L::LetterName, "LetterName", 20, true),
    Text(L::LetterDesc, "LetterDesc", 150),
    F(L::LetterBody, "LetterBody", FieldType::Memo),
    Text(L::FrmLtrName, "FrmLtrName", 50),
    Text(L::FrmLtrPunc, "FrmLtrPunc", 1),
    Text(L::frmLtrSalFmt, "frmLtrSalFmt", 25),
    Text(L::FrmLtrGrt, "FrmLtrGrt", 25),   // holds "To Whom it may concern"
    Text(L::FrmLtAName, "FrmLtAName", 25),
    Text(L::FrmLtrAddress, "FrmLtrAddress", 50),
    Text(L::FrmLtrCity, "FrmLtrCity", 50),
    Text(L::FrmLtrState, "FrmLtrState", 25),
    Text(L::FrmLtrZip, "FrmLtrZip", 9),
    Text(L::FrmLtrSingtre, "FrmLtrSingtre", 25),
    Text(L::FrmLtrClose, "FrmLtrClose", 25),
    Text(L::DateCreated, "DateCreated", 26),
    F(L::LastUpdated, "LastUpdated", FieldType::DateTime),
};
static_assert(InOrder(LetterRows, L::Count));

using B = AddrBookField;
constexpr FieldRow AddrBookRows[] = {
    F(B::ID, "ID", FieldType::AutoInc),
    Text(B::AddrBookName, "AddrBookName", 50),
    Text(B::AddrBookDesc, "AddrBookDesc", 150),
    F(B::AddrBookIcon, "AddrBookIcon", FieldType::Blob),
    F(B::Comments, "Comments", FieldType::Memo),
    F(B::DateCreated, "DateCreated", FieldType::DateTime),
    F(B::DateUpdated, "DateUpdated", FieldType::DateTime),
};
static_assert(InOrder(AddrBookRows, B::Count));

using T = ContactTypeField;
constexpr FieldRow ContactTypeRows[] = {
    F(T::ID, "ID", FieldType::AutoInc),
    Text(T::TypeName, "TypeName", 25),
    F(T::DateCreated, "DateCreated", FieldType::DateTime),
};
static_assert(InOrder(ContactTypeRows, T::Count));

using O = OptionField;
constexpr FieldRow OptionRows[] = {
    F(O::ID, "ID", FieldType::AutoInc),
    Text(O::Style, "Style", OptionsStyleSize),
    F(O::UseHGrid, "UseHGrid", FieldType::Boolean),
    F(O::UseVGrid, "UseVGrid", FieldType::Boolean),
    Text(O::LastUpdated, "LastUpdated", 25),
    F(O::Left, "Left", FieldType::Int32),
    F(O::Top, "Top", FieldType::Int32),
    F(O::Height, "Height", FieldType::Int32),
    F(O::Width, "Width", FieldType::Int32),
    Text(O::UserID, "UserID", 50),
    F(O::SchTitleBkClr, "SchTitleBkClr", FieldType::Int64),
    F(O::SchtitleFntClt, "SchtitleFntClt", FieldType::Int64),
    F(O::SchItmBkClr, "SchItmBkClr", FieldType::Int64),
    F(O::SchItmFntClr, "SchItmFntClr", FieldType::Int64),
    F(O::GridFontClr, "GridFontClr", FieldType::Int64),
    F(O::GridBands, "GridBands", FieldType::Boolean),
    F(O::FmLtrAdrID, "FmLtrAdrID", FieldType::Int64),
    F(O::QuickStart, "QuickStart", FieldType::Boolean),
};
static_assert(InOrder(OptionRows, O::Count));

}   // namespace

FieldDefList Contacts() { return Build(ContactRows); }
FieldDefList Schedule() { return Build(ScheduleRows); }
FieldDefList Notes() { return Build(NoteRows); }
FieldDefList Letters() { return Build(LetterRows); }
FieldDefList AddrBooks() { return Build(AddrBookRows); }
FieldDefList ContactTypes() { return Build(ContactTypeRows); }
FieldDefList Options() { return Build(OptionRows); }

// Layouts are given as function pointers, so a list is built only when a caller asks for it.
// Options comes first, and the Tran transfer files are not included.
QList<TableFile> DataFolderTables()
{
    return {
        {OptionsFile, &Options}, {AddrBookFile, &AddrBooks}, {AddressFile, &Contacts},  {ScheduleFile, &Schedule},
        {NoteFile, &Notes},      {LetterFile, &Letters},     {TypeFile, &ContactTypes},
    };
}

}   // namespace layouts
