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

FieldDefList Contacts();     // Addresses.cds
FieldDefList Schedule();     // Schedules.cds
FieldDefList Notes();        // Notes.cds
FieldDefList Letters();      // Letters.cds
FieldDefList AddrBooks();    // AddrBook.cds
FieldDefList ContactTypes(); // Type.cds
FieldDefList Options();      // Options.cds

// Width of the options record's Style field: wide enough for the longest style
// file name ("MaterialOxfordBlueSE.Style", 26 characters).
constexpr int OptionsStyleSize = 30;

// The seven table files of the data folder with their layouts, in start-up order.
struct TableFile {
    QString file;
    FieldDefList (*layout)();
};
QList<TableFile> DataFolderTables();

} // namespace layouts
