#pragma once
// Record layouts of every table file, and the file names in the data folder.
// Field numbers are part of the contract: transfers between instances carry fields by position.

#include "store/ClientTable.h"

namespace layouts {

inline const QString AddrBookFile = QStringLiteral("AddrBook.cds");
inline const QString AddressFile = QStringLiteral("Addresses.cds");
inline const QString ScheduleFile = QStringLiteral("Schedules.cds");
inline const QString NoteFile = QStringLiteral("Notes.cds");
inline const QString LetterFile = QStringLiteral("Letters.cds");
inline const QString TypeFile = QStringLiteral("Type.cds");
inline const QString OptionsFile = QStringLiteral("Options.cds");
inline const QString TranAddrFile = QStringLiteral("TranAddr.cds");
inline const QString TranBookFile = QStringLiteral("TranBook.cds");
inline const QString TranSchdFile = QStringLiteral("TranSchd.cds");
inline const QString TranNoteFile = QStringLiteral("TranNote.cds");
inline const QString TranAddrArchive = QStringLiteral("TranAddr.zip");
// The transfer files of the data folder: made for one send or receipt, removed after it.
inline QStringList TransferFiles() { return {TranAddrArchive, TranAddrFile, TranBookFile, TranSchdFile, TranNoteFile}; }

// Field numbers of each layout, named as its fields are. The field lists are built in
// this order, and a compile-time check holds each list to its names.
inline constexpr int IdField = 0;   // every layout starts with the record's ID

struct ContactField {   // Addresses.cds
    enum : int {
        ID = 0,
        LastName = 1,
        FirstName = 2,
        MiddleName = 3,
        Salutation = 4,
        Address = 5,
        Address2 = 6,
        City = 7,
        StateProv = 8,
        ZipCode = 9,
        Phone1 = 10,
        Phone2 = 11,
        Email1 = 12,
        Email2 = 13,
        Comments = 14,
        Picture = 15,
        LastUpdated = 16,
        SndBrthCrd = 17,
        SndBrthGft = 18,
        SndXMasCrd = 19,
        SndXMasGft = 20,
        ADBookid = 21,
        ADType = 22,
        BirthDate = 23,
        Country = 24,
        DateCreated = 25,
        Count
    };
};

struct ScheduleField {   // Schedules.cds
    enum : int {
        ID = 0,
        Date = 1,
        DispDate = 2,
        BTime = 3,
        ETime = 4,
        EventDescription = 5,
        Event = 6,
        TitleBkClr = 7,
        TitleFntClr = 8,
        SchdBkClr = 9,
        SchdFntClr = 10,
        LastUpdated = 11,
        Count
    };
};

struct NoteField {   // Notes.cds
    enum : int {
        ID = 0,
        NoteName = 1,
        NoteDescription = 2,
        Note = 3,
        URL1 = 4,
        URL2 = 5,
        URL3 = 6,
        Picture1 = 7,
        LastUpdated = 8,
        Count
    };
};

struct LetterField {   // Letters.cds
    enum : int {
        ID = 0,
        LetterName = 1,
        LetterDesc = 2,
        LetterBody = 3,
        FrmLtrName = 4,
        FrmLtrPunc = 5,
        frmLtrSalFmt = 6,
        FrmLtrGrt = 7,
        FrmLtAName = 8,
        FrmLtrAddress = 9,
        FrmLtrCity = 10,
        FrmLtrState = 11,
        FrmLtrZip = 12,
        FrmLtrSingtre = 13,
        FrmLtrClose = 14,
        DateCreated = 15,
        LastUpdated = 16,
        Count
    };
};

struct AddrBookField {   // AddrBook.cds
    enum : int {
        ID = 0,
        AddrBookName = 1,
        AddrBookDesc = 2,
        AddrBookIcon = 3,
        Comments = 4,
        DateCreated = 5,
        DateUpdated = 6,
        Count
    };
};

struct ContactTypeField {   // Type.cds
    enum : int { ID = 0, TypeName = 1, DateCreated = 2, Count };
};

struct OptionField {   // Options.cds
    enum : int {
        ID = 0,
        Style = 1,
        UseHGrid = 2,
        UseVGrid = 3,
        LastUpdated = 4,
        Left = 5,
        Top = 6,
        Height = 7,
        Width = 8,
        UserID = 9,
        SchTitleBkClr = 10,
        SchtitleFntClt = 11,
        SchItmBkClr = 12,
        SchItmFntClr = 13,
        GridFontClr = 14,
        GridBands = 15,
        FmLtrAdrID = 16,
        QuickStart = 17,
        Count
    };
};

FieldDefList Contacts();       // Addresses.cds
FieldDefList Schedule();       // Schedules.cds
FieldDefList Notes();          // Notes.cds
FieldDefList Letters();        // Letters.cds
FieldDefList AddrBooks();      // AddrBook.cds
FieldDefList ContactTypes();   // Type.cds
FieldDefList Options();        // Options.cds

// Width of the options record's Style field: wide enough for the longest style
// file name ("MaterialOxfordBlueSE.Style", 26 characters).
constexpr int OptionsStyleSize = 30;

// The seven table files of the data folder with their layouts, in start-up order.
struct TableFile {
    QString file;
    FieldDefList (*layout)();
};
QList<TableFile> DataFolderTables();

}   // namespace layouts
