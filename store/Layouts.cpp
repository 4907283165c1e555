#include "store/Layouts.h"

namespace layouts {

namespace {

FieldDef F(const char *name, FieldType type, int size = 0, bool required = false, bool readOnly = false)
{
    FieldDef d;
    d.name = QString::fromLatin1(name);
    d.type = type;
    d.size = size;
    d.required = required;
    d.readOnly = readOnly;
    return d;
}

FieldDef Text(const char *name, int size, bool required = false) { return F(name, FieldType::Text, size, required); }

} // namespace

FieldDefList Contacts()
{
    return {
        F("ID", FieldType::AutoInc),          // 0
        Text("LastName", 50),                 // 1
        Text("FirstName", 50),                // 2
        Text("MiddleName", 30),               // 3
        Text("Salutation", 5),                // 4
        Text("Address", 50),                  // 5
        Text("Address2", 50),                 // 6
        Text("City", 50),                     // 7
        Text("StateProv", 20),                // 8
        Text("ZipCode", 10),                  // 9
        Text("Phone1", 20),                   // 10
        Text("Phone2", 20),                   // 11
        Text("Email1", 40),                   // 12
        Text("Email2", 40),                   // 13
        F("Comments", FieldType::Memo),       // 14
        F("Picture", FieldType::Blob),        // 15
        Text("LastUpdated", 25),              // 16
        F("SndBrthCrd", FieldType::Boolean),  // 17
        F("SndBrthGft", FieldType::Boolean),  // 18
        F("SndXMasCrd", FieldType::Boolean),  // 19
        F("SndXMasGft", FieldType::Boolean),  // 20
        Text("ADBookid", 50),                 // 21
        Text("ADType", 20),                   // 22
        Text("BirthDate", 20),                // 23
        Text("Country", 50),                  // 24
        Text("DateCreated", 30),              // 25
    };
}

FieldDefList Schedule()
{
    return {
        F("ID", FieldType::AutoInc, 0, false, true),  // 0
        Text("Date", 10, true),                       // 1
        Text("DispDate", 10),                         // 2
        Text("BTime", 15),                            // 3
        Text("ETime", 15),                            // 4
        Text("EventDescription", 20),                 // 5
        F("Event", FieldType::Memo),                  // 6
        F("TitleBkClr", FieldType::Int64),            // 7
        F("TitleFntClr", FieldType::Int64),           // 8
        F("SchdBkClr", FieldType::Int64),             // 9
        F("SchdFntClr", FieldType::Int64),            // 10
        Text("LastUpdated", 25),                      // 11
    };
}

FieldDefList Notes()
{
    return {
        F("ID", FieldType::AutoInc),        // 0
        Text("NoteName", 20, true),         // 1
        Text("NoteDescription", 150),       // 2
        F("Note", FieldType::Memo),         // 3
        Text("URL1", 150),                  // 4
        Text("URL2", 150),                  // 5
        Text("URL3", 150),                  // 6
        F("Picture1", FieldType::Blob),     // 7
        Text("LastUpdated", 26),            // 8
    };
}

FieldDefList Letters()
{
    return {
        F("ID", FieldType::AutoInc),            // 0
        Text("LetterName", 20, true),           // 1
        Text("LetterDesc", 150),                // 2
        F("LetterBody", FieldType::Memo),       // 3
        Text("FrmLtrName", 50),                 // 4
        Text("FrmLtrPunc", 1),                  // 5
        Text("frmLtrSalFmt", 25),               // 6
        Text("FrmLtrGrt", 25),                  // 7: holds "To Whom it may concern"
        Text("FrmLtAName", 25),                 // 8
        Text("FrmLtrAddress", 50),              // 9
        Text("FrmLtrCity", 50),                 // 10
        Text("FrmLtrState", 25),                // 11
        Text("FrmLtrZip", 9),                   // 12
        Text("FrmLtrSingtre", 25),              // 13
        Text("FrmLtrClose", 25),                // 14
        Text("DateCreated", 26),                // 15
        F("LastUpdated", FieldType::DateTime),  // 16
    };
}

FieldDefList AddrBooks()
{
    return {
        F("ID", FieldType::AutoInc),            // 0
        Text("AddrBookName", 50),               // 1
        Text("AddrBookDesc", 150),              // 2
        F("AddrBookIcon", FieldType::Blob),     // 3
        F("Comments", FieldType::Memo),         // 4
        F("DateCreated", FieldType::DateTime),  // 5
        F("DateUpdated", FieldType::DateTime),  // 6
    };
}

FieldDefList ContactTypes()
{
    return {
        F("ID", FieldType::AutoInc),            // 0
        Text("TypeName", 25),                   // 1
        F("DateCreated", FieldType::DateTime),  // 2
    };
}

FieldDefList Options()
{
    return {
        F("ID", FieldType::AutoInc),             // 0
        Text("Style", OptionsStyleSize),         // 1
        F("UseHGrid", FieldType::Boolean),       // 2
        F("UseVGrid", FieldType::Boolean),       // 3
        Text("LastUpdated", 25),                 // 4
        F("Left", FieldType::Int32),             // 5
        F("Top", FieldType::Int32),              // 6
        F("Height", FieldType::Int32),           // 7
        F("Width", FieldType::Int32),            // 8
        Text("UserID", 50),                      // 9
        F("SchTitleBkClr", FieldType::Int64),    // 10
        F("SchtitleFntClt", FieldType::Int64),   // 11
        F("SchItmBkClr", FieldType::Int64),      // 12
        F("SchItmFntClr", FieldType::Int64),     // 13
        F("GridFontClr", FieldType::Int64),      // 14
        F("GridBands", FieldType::Boolean),      // 15
        F("FmLtrAdrID", FieldType::Int64),       // 16
        F("QuickStart", FieldType::Boolean),     // 17
    };
}

QList<TableFile> DataFolderTables()
{
    return {
        {OptionsFile, &Options},   {AddrBookFile, &AddrBooks}, {AddressFile, &Contacts},
        {ScheduleFile, &Schedule}, {NoteFile, &Notes},         {LetterFile, &Letters},
        {TypeFile, &ContactTypes},
    };
}

} // namespace layouts
