#pragma once
// Address-book window: create, edit and delete address books (name, description, icon,
// comments) in a table of its own over the address-book file. Closing it writes the file
// and has the main window re-read it and refill its book selector.

#include "store/ClientTable.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class Navigator;
class TableGrid;
class TPictureControl;
class TWorkspace;

class TAddrBook1 : public QWidget {
    Q_OBJECT
public:
    TAddrBook1(TWorkspace &workspace, QWidget *parent = nullptr);
    ~TAddrBook1() override;

    // The window's own table over "AddrBook.cds".
    TClientTable ClientDataSet0;

    TableGrid *StringGrid1 = nullptr;
    QSplitter *Splitter1 = nullptr;
    Navigator *BindNavigator1 = nullptr;
    QPushButton *DeleteBtn = nullptr;
    QPushButton *HelpBtn = nullptr;
    QPushButton *CloseBtn = nullptr;
    QLineEdit *Edit1 = nullptr;          // AddrBookName, typed only while a book is new
    QLineEdit *Edit2 = nullptr;          // AddrBookDesc
    TPictureControl *Image1 = nullptr;   // icon, not bound
    QPushButton *OpenBtn = nullptr;
    QPlainTextEdit *Memo1 = nullptr;   // Comments
    QLabel *Label4 = nullptr;          // DateUpdated

    void FormShow();
    void LoadBookTable();
    void ClientDataSet0NewRecord();
    void ClientDataSet0BeforePost();
    void ClientDataSet0AfterPost();
    void Image1DblClick();
    void DeleteBtnClick();
    void HelpBtnClick();
    void CloseBtnClick();
    void FormClose();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<TRecordRules> rules;   // the window's record rules on ClientDataSet0
    // Before the window closes: the book being typed is stored; one the rules refuse is said
    // once, and the user goes back to it (false) or closes and drops it (true).
    bool StoreOrDropBeforeClose();
    void FitButtons();
    // Shows the icon of the current book (none while a book is new).
    void ShowCurrentIcon();
    void UpdateNameEditable();
    TWorkspace &ws;
    QString loadedKey;   // record an icon was loaded from a file for, until it is posted
};
