#pragma once
// "Contacts" page: the contacts grid and the bound fields of the current contact,
// the contact record rules and the page's "Save", the address-book and type selectors,
// the photo, the comments close-up and the sort menu.

#include "pages/RecordPage.h"
#include "store/ClientTable.h"

#include <QImage>
#include <QString>
#include <QWidget>
#include <memory>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class DateEdit;
class TableGrid;
class TPictureControl;
class TWorkspace;

class TContactsPage : public QWidget, public TRecordPage {
    Q_OBJECT
public:
    TContactsPage(TWorkspace &workspace, QWidget *parent = nullptr);

    TableGrid *StringGrid1 = nullptr;
    QSplitter *Splitter1 = nullptr;
    QWidget *Panel1 = nullptr;
    QLineEdit *Edit1 = nullptr;        // LastName
    QComboBox *CMBSALT = nullptr;      // Salutation
    QLineEdit *Edit2 = nullptr;        // FirstName
    QComboBox *CMBTYPE = nullptr;      // ADType
    QLineEdit *Edit3 = nullptr;        // MiddleName
    QLineEdit *Edit52 = nullptr;       // new type
    QLineEdit *Edit4 = nullptr;        // Address
    QLineEdit *Edit33 = nullptr;       // Address2
    QLineEdit *Edit5 = nullptr;        // City
    QLineEdit *Edit6 = nullptr;        // StateProv
    QLineEdit *Edit7 = nullptr;        // ZipCode
    QLineEdit *Edit51 = nullptr;       // Country
    QLineEdit *Edit8 = nullptr;        // Phone1
    QLineEdit *Edit9 = nullptr;        // Phone2
    QLineEdit *Edit10 = nullptr;       // Email1
    QLineEdit *Edit11 = nullptr;       // Email2
    QPlainTextEdit *Memo1 = nullptr;   // Comments
    QLabel *Label16 = nullptr;
    DateEdit *DateEdit1 = nullptr;   // BirthDate
    QCheckBox *CHKBRTHCRD = nullptr;
    QCheckBox *CHKBRTHGFT = nullptr;
    QCheckBox *CHKXMASCRD = nullptr;
    QCheckBox *CHKXMASGFT = nullptr;
    TPictureControl *ImageControl1 = nullptr;
    QPushButton *OpenBtn = nullptr;
    QPushButton *ViewPhotoBtn = nullptr;
    QLabel *Label10 = nullptr;   // LastUpdated

    // Photo menu (context menu of the photo; the toolbar's "Menu" pops it up too).
    QMenu *PopupMenu1 = nullptr;
    QAction *mnuOpen = nullptr;
    QAction *mnuDelete = nullptr;
    QAction *MenuItem1 = nullptr;   // separator line, no action
    QAction *mnuHelp = nullptr;     // handled by the toolbar
    // Sort menu of the toolbar's "Sort".
    QMenu *PopupMenu4 = nullptr;
    QAction *mnuSortLName = nullptr;
    QAction *mnuSortFName = nullptr;
    QAction *mnuSortCity = nullptr;
    QAction *mnuSortState = nullptr;
    QAction *mnuSortZip = nullptr;
    QAction *mnuSortDate = nullptr;
    QAction *mnuType = nullptr;

    // Places the controls of Panel1 by its width and height (the window's and the
    // splitter's resize); Panel1Resize is the panel's own resize event.
    void ResizeContactPanel();
    void Panel1Resize();
    // The photo's own resize event: the photo buttons follow its bottom.
    void ImageControl1Resize();

    // Record rules of the contacts table.
    void ClientDataSet1NewRecord();
    void ClientDataSet1BeforePost();
    void ClientDataSet1AfterPost();
    // "Save" while this page is shown.
    // The toolbar's record commands on this page.
    TClientTable &Table() const override;
    void AddRecord() override;
    void EditRecord() override;
    void FocusFirstField() override;
    void TSaveBtnClick() override;
    TPrintTopic PrintTopic() const override { return TPrintTopic::Addresses; }
    int HelpTopic() const override { return 1; }
    QString DeleteQuestion() const override;
    // Shows the photo of the current contact; runs when the current record changes.
    void Edit1ChangeTracking();
    void FocusField(const QString &name);

    // Address-book selector of the toolbar.
    void CMBADDRBOOKChange();
    // Contact types.
    void CMBTYPEChangeTracking();
    void CMBTYPEKeyDown(int key);
    void Edit52DblClick();
    void Edit52KeyDown(int key);
    bool ChkTypeInList(const QString &text) const;
    void AddTypeRecord(const QString &text);
    // Photo and comments.
    void ImageControl1DblClick();
    void mnuDeleteClick();
    void ViewPhotoBtnClick();
    void Memo1DblClick();
    // Toolbar's "Sort" and "Books".
    void SortBtnClick();
    void AdBookBtnClick();
    void mnuSortLNameClick();
    void mnuSortFNameClick();
    void mnuSortCityClick();
    void mnuSortStateClick();
    void mnuSortZipClick();
    void mnuSortDateClick();
    void mnuTypeClick();

    // The filter of the picture files a photo is loaded from.
    static const QString &PictureFilter();

signals:
    // A new contact was stored (its ID is known from here on).
    void NewContactStored(int contactId);
    // Windows of the main window that the page opens.
    void PhotoViewAsked(const QImage &picture);
    void CloseUpAsked(std::optional<int> contactId, const QString &comments);
    void AddrBookAsked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void RecordDeleted() override;

private:
    std::unique_ptr<TRecordRules> rules;   // the page's record rules on its table
    void BuildMenus();
    void SortBy(const QString &field);
    bool PageShown() const;
    // Deleting a type when the Delete key acts; false when it does not apply.
    bool DeleteSelectedType();
    void AddTypedType();
    void ShowPictureIfMoved();
    // A picture loaded from a file is encoded: the contact it was loaded for is posted.
    void PostLoadedPicture();
    QString loadedFor;   // record a picture file was loaded for, until its post
    TWorkspace &ws;
    QString shownKey;           // record whose photo the control shows
    QList<QLabel *> captions;   // of the rows, top to bottom
    bool postingNew = false;
};
