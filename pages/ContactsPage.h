#pragma once
// "Contacts" page: the contacts grid and the bound fields of the current contact,
// the contact record rules and the page's "Save".

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class DateEdit;
class TableGrid;
class TPictureControl;
class TWorkspace;

class TContactsPage : public QWidget {
    Q_OBJECT
public:
    TContactsPage(TWorkspace &workspace, QWidget *parent = nullptr);

    TableGrid *StringGrid1 = nullptr;
    QSplitter *Splitter1 = nullptr;
    QWidget *Panel1 = nullptr;
    QLineEdit *Edit1 = nullptr;   // LastName
    QComboBox *CMBSALT = nullptr; // Salutation
    QLineEdit *Edit2 = nullptr;   // FirstName
    QComboBox *CMBTYPE = nullptr; // ADType
    QLineEdit *Edit3 = nullptr;   // MiddleName
    QLineEdit *Edit52 = nullptr;  // new type
    QLineEdit *Edit4 = nullptr;   // Address
    QLineEdit *Edit33 = nullptr;  // Address2
    QLineEdit *Edit5 = nullptr;   // City
    QLineEdit *Edit6 = nullptr;   // StateProv
    QLineEdit *Edit7 = nullptr;   // ZipCode
    QLineEdit *Edit51 = nullptr;  // Country
    QLineEdit *Edit8 = nullptr;   // Phone1
    QLineEdit *Edit9 = nullptr;   // Phone2
    QLineEdit *Edit10 = nullptr;  // Email1
    QLineEdit *Edit11 = nullptr;  // Email2
    QPlainTextEdit *Memo1 = nullptr; // Comments
    QLabel *Label16 = nullptr;
    DateEdit *DateEdit1 = nullptr;   // BirthDate
    QCheckBox *CHKBRTHCRD = nullptr;
    QCheckBox *CHKBRTHGFT = nullptr;
    QCheckBox *CHKXMASCRD = nullptr;
    QCheckBox *CHKXMASGFT = nullptr;
    TPictureControl *ImageControl1 = nullptr;
    QPushButton *OpenBtn = nullptr;
    QPushButton *ViewPhotoBtn = nullptr;
    QLabel *Label10 = nullptr;       // LastUpdated

    // Record rules of the contacts table.
    void ClientDataSet1NewRecord();
    void ClientDataSet1BeforePost();
    void ClientDataSet1AfterPost();
    // "Save" while this page is shown.
    void TSaveBtnClick();
    // Shows the photo of the current contact; runs when the current record changes.
    void Edit1ChangeTracking();
    void FocusField(const QString &name);

private:
    void ShowPictureIfMoved();
    TWorkspace &ws;
    QString shownKey;  // record whose photo the control shows
};
