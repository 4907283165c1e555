#include "pages/ContactsPage.h"

#include "pages/PageUtil.h"
#include "pages/PictureControl.h"
#include "pages/SharePage.h"
#include "pages/Workspace.h"
#include "platform/DateEdit.h"
#include "platform/Dialogs.h"
#include "platform/FieldBinding.h"
#include "platform/TableGrid.h"
#include "store/DateText.h"
#include "store/FilterText.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QRgb kNoPhotoFill = 0xFFF0FFFF;

bool Editing(const TClientTable &t)
{
    const DataSetState s = t.State();
    return s == DataSetState::Edit || s == DataSetState::Insert;
}

} // namespace

TContactsPage::TContactsPage(TWorkspace &workspace, QWidget *parent) : QWidget(parent), ws(workspace)
{
    setObjectName("TabAddress");
    TClientTable *t = &ws.ClientDataSet1;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Splitter1 = Named(new QSplitter(Qt::Horizontal, this), "Splitter1");
    outer->addWidget(Splitter1);

    StringGrid1 = Named(new TableGrid(Splitter1), "StringGrid1");
    StringGrid1->SetTable(t);
    // Cells are edited through this page's own field bindings.
    StringGrid1->SetBindingRoot(this);
    Panel1 = Named(new QWidget(Splitter1), "Panel1");
    Splitter1->addWidget(StringGrid1);
    Splitter1->addWidget(Panel1);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);

    auto *g = new QGridLayout(Panel1);
    int row = 0;
    auto edit = [&](const char *name, const char *field, const QString &caption, const QString &hint = {}) {
        auto *e = Named(new QLineEdit(Panel1), name);
        if (!hint.isEmpty())
            e->setToolTip(hint);
        FieldBinding::Bind(e, t, QString::fromLatin1(field), WriteMoment::OnLeaving);
        AddCaption(g, row, 0, caption, e);
        return e;
    };
    // The second edit of a row shares the row's caption and is named for screen readers.
    auto second = [&](const char *name, const char *field, const char *accessible) {
        auto *e = Named(new QLineEdit(Panel1), name);
        e->setAccessibleName(QString::fromLatin1(accessible));
        FieldBinding::Bind(e, t, QString::fromLatin1(field), WriteMoment::OnLeaving);
        g->addWidget(e, row++, 2);
        return e;
    };

    Edit1 = edit("Edit1", "LastName", "Last Name:", "Enter Lastname or Organization Name");
    g->addWidget(Edit1, row, 1, 1, 2);
    CMBSALT = Named(new QComboBox(Panel1), "CMBSALT");
    CMBSALT->addItems({"Mr.", "Mrs.", "Ms.", "none"});
    CMBSALT->setAccessibleName("Salutation");
    FieldBinding::Bind(CMBSALT, t, "Salutation", WriteMoment::AtOnce);
    g->addWidget(CMBSALT, row++, 3);

    Edit2 = edit("Edit2", "FirstName", "First Name:");
    g->addWidget(Edit2, row, 1, 1, 2);
    CMBTYPE = Named(new QComboBox(Panel1), "CMBTYPE");
    CMBTYPE->setEditable(true);
    CMBTYPE->setInsertPolicy(QComboBox::NoInsert);
    CMBTYPE->setToolTip("Select Type - Press Delete Key to remove from List.");
    CMBTYPE->setAccessibleName("Type");
    FieldBinding::Bind(CMBTYPE, t, "ADType", WriteMoment::OnLeaving);
    g->addWidget(CMBTYPE, row++, 3);

    Edit3 = edit("Edit3", "MiddleName", "Middle Name:");
    g->addWidget(Edit3, row, 1, 1, 2);
    Edit52 = Named(new QLineEdit(Panel1), "Edit52");
    Edit52->setToolTip("Enter New Type and Double Click or press Enter Key to Add to Types above.");
    Edit52->setAccessibleName("New Type");
    g->addWidget(Edit52, row++, 3);

    Edit4 = edit("Edit4", "Address", "Address:");
    g->addWidget(Edit4, row++, 1, 1, 3);
    Edit33 = edit("Edit33", "Address2", "Address 2:");
    g->addWidget(Edit33, row++, 1, 1, 3);
    Edit5 = edit("Edit5", "City", "City:");
    g->addWidget(Edit5, row++, 1, 1, 3);
    Edit6 = edit("Edit6", "StateProv", "State, Zip:");
    g->addWidget(Edit6, row, 1);
    Edit7 = second("Edit7", "ZipCode", "Zip Code");
    Edit51 = edit("Edit51", "Country", "Country:");
    g->addWidget(Edit51, row++, 1, 1, 3);
    Edit8 = edit("Edit8", "Phone1", "Phone 1, 2:");
    g->addWidget(Edit8, row, 1);
    Edit9 = second("Edit9", "Phone2", "Phone 2");
    Edit10 = edit("Edit10", "Email1", "Email 1, 2:");
    g->addWidget(Edit10, row, 1);
    Edit11 = second("Edit11", "Email2", "Email 2");

    Memo1 = Named(new QPlainTextEdit(Panel1), "Memo1");
    Memo1->setToolTip("Enter Comments - Double Click for Larger View");
    FieldBinding::Bind(Memo1, t, "Comments", WriteMoment::OnLeaving);
    AddCaption(g, row, 0, "Comments:", Memo1);
    g->addWidget(Memo1, row, 1, 3, 2);
    Label16 = Named(new QLabel("BirthDate:", Panel1), "Label16");
    g->addWidget(Label16, row, 3);
    DateEdit1 = Named(new DateEdit(Panel1), "DateEdit1");
    Label16->setBuddy(DateEdit1);
    FieldBinding::Bind(DateEdit1, t, "BirthDate", WriteMoment::OnLeaving);
    g->addWidget(DateEdit1, row + 1, 3);
    row += 3;

    auto check = [&](const char *name, const char *field, const QString &caption) {
        auto *c = Named(new QCheckBox(caption, Panel1), name);
        FieldBinding::Bind(c, t, QString::fromLatin1(field), WriteMoment::AtOnce);
        return c;
    };
    CHKBRTHCRD = check("CHKBRTHCRD", "SndBrthCrd", "Birthday Card");
    CHKBRTHGFT = check("CHKBRTHGFT", "SndBrthGft", "Birthday Gift");
    CHKXMASCRD = check("CHKXMASCRD", "SndXMasCrd", "Christmas Card");
    CHKXMASGFT = check("CHKXMASGFT", "SndXMasGft", "Christmas Gift");
    g->addWidget(CHKBRTHCRD, row, 1);
    g->addWidget(CHKBRTHGFT, row++, 2);
    g->addWidget(CHKXMASCRD, row, 1);
    g->addWidget(CHKXMASGFT, row++, 2);

    ImageControl1 = Named(new TPictureControl(Panel1), "ImageControl1");
    ImageControl1->setToolTip("Photo or Picture Here");
    ImageControl1->setMinimumSize(160, 140);
    ImageControl1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    ImageControl1->setVisible(false);
    g->addWidget(ImageControl1, row - 2, 3, 3, 1);
    OpenBtn = Named(new QPushButton("Open", Panel1), "OpenBtn");
    OpenBtn->setToolTip("Open Photo to attach to Contact Record");
    ViewPhotoBtn = Named(new QPushButton("View", Panel1), "ViewPhotoBtn");
    ViewPhotoBtn->setToolTip("View Photo Larger");
    auto *btns = new QHBoxLayout;
    btns->addWidget(OpenBtn);
    btns->addWidget(ViewPhotoBtn);
    g->addLayout(btns, row + 1, 3);

    Label10 = Named(new QLabel(Panel1), "Label10");
    Label10->setTextFormat(Qt::PlainText);
    Label10->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FieldBinding::Bind(Label10, t, "LastUpdated");
    g->addWidget(Label10, row, 1, 1, 2);
    g->setRowStretch(row + 2, 1);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(2, 1);

    t->OnNewRecord = [this](TClientTable &) { ClientDataSet1NewRecord(); };
    t->BeforePost = [this](TClientTable &) { ClientDataSet1BeforePost(); };
    t->AfterPost = [this](TClientTable &) { ClientDataSet1AfterPost(); };
    // The photo follows the current record: the last-name binding tells of every move,
    // also to a neighbour with the same last name.
    connect(Edit1, &QLineEdit::textChanged, this, [this] { ShowPictureIfMoved(); });
    connect(FieldBinding::Of(Edit1), &FieldBinding::Shown, this, [this] { ShowPictureIfMoved(); });
    connect(t, &TClientTable::RecordChanged, this, [this] { ShowPictureIfMoved(); });
    connect(t, &TClientTable::StateChanged, this, [this] { ShowPictureIfMoved(); });

    // Contact types: picking, typing and the binding showing another contact's type.
    connect(CMBTYPE, &QComboBox::currentTextChanged, this, [this] { CMBTYPEChangeTracking(); });
    connect(FieldBinding::Of(CMBTYPE), &FieldBinding::Shown, this, [this] { CMBTYPEChangeTracking(); });
    CMBTYPE->installEventFilter(this);
    if (CMBTYPE->lineEdit())
        CMBTYPE->lineEdit()->installEventFilter(this);
    Edit52->installEventFilter(this);
    connect(Edit52, &QLineEdit::returnPressed, this, [this] { Edit52KeyDown(Qt::Key_Return); });

    Memo1->viewport()->installEventFilter(this);
    connect(ImageControl1, &TPictureControl::doubleClicked, this, [this] { ImageControl1DblClick(); });
    connect(OpenBtn, &QPushButton::clicked, this, [this] { ImageControl1DblClick(); });
    connect(ViewPhotoBtn, &QPushButton::clicked, this, [this] { ViewPhotoBtnClick(); });
    BuildMenus();
}

void TContactsPage::BuildMenus()
{
    PopupMenu1 = Named(new QMenu(this), "PopupMenu1");
    mnuOpen = Named(PopupMenu1->addAction("Open Picture for Name and Address"), "mnuOpen");
    mnuDelete = Named(PopupMenu1->addAction("Delete Picture from Name and Address"), "mnuDelete");
    MenuItem1 = Named(PopupMenu1->addAction("-------------------------------------------------"), "MenuItem1");
    mnuHelp = Named(PopupMenu1->addAction("Help"), "mnuHelp");
    connect(mnuOpen, &QAction::triggered, this, [this] { ImageControl1DblClick(); });
    connect(mnuDelete, &QAction::triggered, this, [this] { mnuDeleteClick(); });
    ImageControl1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ImageControl1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(ImageControl1->mapToGlobal(pos)); });

    PopupMenu4 = Named(new QMenu(this), "PopupMenu4");
    auto item = [this](const char *name, const char *caption, void (TContactsPage::*handler)()) {
        QAction *a = Named(PopupMenu4->addAction(QString::fromLatin1(caption)), name);
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    mnuSortLName = item("mnuSortLName", "Sort By Last Name", &TContactsPage::mnuSortLNameClick);
    mnuSortFName = item("mnuSortFName", "Sort by First Name", &TContactsPage::mnuSortFNameClick);
    mnuSortCity = item("mnuSortCity", "Sort by City", &TContactsPage::mnuSortCityClick);
    mnuSortState = item("mnuSortState", "Sort by State", &TContactsPage::mnuSortStateClick);
    mnuSortZip = item("mnuSortZip", "Sort by Zip", &TContactsPage::mnuSortZipClick);
    mnuSortDate = item("mnuSortDate", "Sort by Date", &TContactsPage::mnuSortDateClick);
    mnuType = item("mnuType", "Sort by Type", &TContactsPage::mnuTypeClick);
}

const QString &TContactsPage::PictureFilter()
{
    static const QString filter =
        QStringLiteral("Picture Files|*.jpg;*.bmp;*.ico;*.gif;*.tif;*.pct;*.pcx;*.emf;*.wmf");
    return filter;
}

bool TContactsPage::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress && (watched == CMBTYPE || watched == CMBTYPE->lineEdit())) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Delete) {
            bool acted = false;
            Guarded([&] { acted = DeleteSelectedType(); });
            // The key deleted the type: it edits no text.
            if (acted)
                return true;
        }
    } else if (type == QEvent::MouseButtonDblClick && watched == Edit52) {
        Edit52DblClick();
    } else if (type == QEvent::MouseButtonDblClick && watched == Memo1->viewport()) {
        Memo1DblClick();
    }
    return QWidget::eventFilter(watched, event);
}

void TContactsPage::FocusField(const QString &name)
{
    if (auto *w = findChild<QWidget *>(name))
        w->setFocus();
}

void TContactsPage::ClientDataSet1NewRecord()
{
    TClientTable &t = ws.ClientDataSet1;
    ImageControl1->ClearPicture(0);
    shownKey = RecordKey(t);
    if (ws.SKIP_FLG)
        return;
    CMBSALT->setCurrentIndex(0);
    t.Fields(4).SetAsString(CMBSALT->itemText(0));
    t.Fields(22).SetAsString(ws.HLDTYPE);
}

void TContactsPage::ClientDataSet1BeforePost()
{
    postingNew = ws.ClientDataSet1.State() == DataSetState::Insert;
    if (ws.SKIP_FLG)
        return;
    TClientTable &t = ws.ClientDataSet1;
    if (ImageControl1->HoldsLoadedPicture())
        t.Fields(15).SetAsImage(ImageControl1->Picture());
    t.Fields(21).SetAsString(ws.SCBOOKID);
    t.Fields(16).SetAsString(datetext::NowText());
}

void TContactsPage::ClientDataSet1AfterPost()
{
    TClientTable &t = ws.ClientDataSet1;
    ImageControl1->MarkStored();
    shownKey = RecordKey(t);
    ws.ADDRESSUPD_FLG = true;
    ws.WKCOUNTER += 1;
    if (ws.ClientDataSet1b.Active()) {
        try {
            ws.ClientDataSet1b.Refresh();
        } catch (const std::exception &) {
            // The post stands; the look-up cursor catches up at its next refresh.
        }
    }
    const QString phone1 = t.Fields(10).AsString();
    const QString phone = phone1.isEmpty() ? QStringLiteral(" ") : phone1;
    if (ws.Share)
        ws.Share->AddAddressTreeItem(t.Fields(1).AsString(), t.Fields(2).AsString(), phone, t.Fields(0).AsInteger());
    if (postingNew) {
        postingNew = false;
        emit NewContactStored(t.Fields(0).AsInteger());
    }
}

void TContactsPage::TSaveBtnClick()
{
    TClientTable &t = ws.ClientDataSet1;
    const DataSetState st = t.State();
    if ((st == DataSetState::Edit || st == DataSetState::Insert) && ImageControl1->HoldsLoadedPicture())
        t.Fields(15).SetAsImage(ImageControl1->Picture());
    t.Post();
    t.SaveToFile();
    ws.ADDRCHANGE_FLG = true;
}

void TContactsPage::ShowPictureIfMoved()
{
    const QString key = RecordKey(ws.ClientDataSet1);
    if (key == shownKey)
        return;
    Edit1ChangeTracking();
}

void TContactsPage::Edit1ChangeTracking()
{
    TClientTable &t = ws.ClientDataSet1;
    ImageControl1->setVisible(false);
    if (ws.SKIP_FLG) {
        shownKey.clear();
        return;
    }
    shownKey = RecordKey(t);
    try {
        if (!t.Active() || (t.IsEmpty() && t.State() != DataSetState::Insert)) {
            ImageControl1->ClearPicture(kNoPhotoFill);
            return;
        }
        TField pic = t.Fields(15);
        if (pic.IsNull() || t.State() == DataSetState::Insert) {
            ImageControl1->ClearPicture(kNoPhotoFill);
            return;
        }
        ImageControl1->ShowRecordPicture(pic.AsImage());
        ImageControl1->setVisible(true);
    } catch (const std::exception &) {
        // A stored picture that cannot be shown leaves the control hidden.
        ImageControl1->ClearPicture(kNoPhotoFill);
        ImageControl1->setVisible(false);
    }
}

// ---- address-book selector ----

void TContactsPage::CMBADDRBOOKChange()
{
    QComboBox *box = ws.CMBADDRBOOK;
    if (!box || box->count() == 0 || ws.SKIP_FLG)
        return;
    const int i = box->currentIndex();
    if (i < 0)
        return;
    const QString name = box->itemText(i);
    if (name.trimmed().isEmpty())
        return;
    Guarded([&] {
        TClientTable &t = ws.ClientDataSet1;
        try {
            // The contact being edited is stored in the book it was opened in, before
            // the new book's filter ends its edit.
            FieldBinding::CommitFocused(window());
            if (t.Active() && Editing(t)) {
                if (t.Modified())
                    t.Post();
                else
                    t.Cancel();
            }
        } catch (...) {
            // The edit stays; so does the book shown.
            const QSignalBlocker block(box);
            box->setCurrentIndex(box->findText(ws.SCBOOKID, Qt::MatchExactly | Qt::MatchCaseSensitive));
            throw;
        }
        ws.SCBOOKID = name;
        t.SetFilter(FilterEquals(QStringLiteral("ADBookid"), ws.SCBOOKID));
        if (ws.Share)
            ws.Share->LoadAddressLists();
    });
}

// ---- contact types ----

void TContactsPage::CMBTYPEChangeTracking()
{
    if (CMBTYPE->count() == 0 || CMBTYPE->currentText().trimmed().isEmpty() || CMBTYPE->currentIndex() < 0)
        return;
    ws.HLDTYPE = CMBTYPE->itemText(CMBTYPE->currentIndex());
}

void TContactsPage::CMBTYPEKeyDown(int key)
{
    if (key != Qt::Key_Delete)
        return;
    Guarded([this] { DeleteSelectedType(); });
}

bool TContactsPage::DeleteSelectedType()
{
    if (CMBTYPE->count() == 0 || CMBTYPE->currentText().trimmed().isEmpty() || CMBTYPE->currentIndex() < 0)
        return false;
    const QString name = CMBTYPE->itemText(CMBTYPE->currentIndex());
    if (!Dialogs().Question(QStringLiteral("Do You want to Delete - ") + name))
        return true;
    if (ws.ChkAddressesforType(name)) {
        Dialogs().Warning(QStringLiteral("You cannot Delete this Type because it is still used in Contacts "
                                         "Addresses. Please change Type in Contacts before deleting Type."));
        return true;
    }
    TClientTable &types = ws.ClientDataSet11;
    if (!types.Locate(QStringLiteral("TypeName"), QVariant(name)))
        return true;
    types.Delete();
    // The refilled list is no user choice: the contact's own type is shown again.
    ws.LoadTypes();
    if (FieldBinding *b = FieldBinding::Of(CMBTYPE))
        b->Reload();
    return true;
}

void TContactsPage::Edit52DblClick()
{
    Guarded([this] { AddTypedType(); });
}

void TContactsPage::Edit52KeyDown(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    Guarded([this] { AddTypedType(); });
}

void TContactsPage::AddTypedType()
{
    if (Edit52->text().isEmpty())
        return;
    // A type is listed as the type table stores it (a longer name is cut there).
    TClientTable &types = ws.ClientDataSet11;
    const int size = types.FieldDefs[types.FieldIndex(QStringLiteral("TypeName"))].size;
    const QString text = size > 0 ? Edit52->text().left(size) : Edit52->text();
    if (ChkTypeInList(text))
        return;
    AddTypeRecord(text);
    const QSignalBlocker block(CMBTYPE);
    const QString shown = CMBTYPE->currentText();
    const int index = CMBTYPE->currentIndex();
    CMBTYPE->addItem(text);
    CMBTYPE->setCurrentIndex(index);
    CMBTYPE->setEditText(shown);
}

bool TContactsPage::ChkTypeInList(const QString &text) const
{
    for (int i = 0; i < CMBTYPE->count(); ++i)
        if (CMBTYPE->itemText(i) == text)
            return true;
    return false;
}

void TContactsPage::AddTypeRecord(const QString &text)
{
    TClientTable &types = ws.ClientDataSet11;
    if (types.Locate(QStringLiteral("TypeName"), QVariant(text)))
        return;
    types.Append();
    types.FieldByName(QStringLiteral("TypeName")).SetAsString(text);
    types.FieldByName(QStringLiteral("DateCreated")).SetAsDateTime(QDateTime::currentDateTime());
    types.Post();
}

// ---- photo and comments ----

void TContactsPage::ImageControl1DblClick()
{
    Guarded([this] {
        const QString path = Dialogs().OpenFile(QStringLiteral("Open"), PictureFilter(), ws.ROOTPATH);
        if (path.isEmpty())
            return;
        TClientTable &t = ws.ClientDataSet1;
        if (!Editing(t))
            t.Edit();
        ImageControl1->LoadFromFile(path);   // a file that is no picture stops here, still editing
        ImageControl1->setVisible(true);
        ImageControl1->update();
        t.Post();   // the before-post rule stores the loaded picture
        t.Edit();
    });
}

void TContactsPage::mnuDeleteClick()
{
    Guarded([this] {
        TClientTable &t = ws.ClientDataSet1;
        if (!t.Active() || (!Editing(t) && t.IsEmpty()))
            return;
        if (!Editing(t))
            t.Edit();
        // The field is null at the next post; the control holds nothing that could be stored.
        t.Fields(15).Clear();
        ImageControl1->ClearPicture(kNoPhotoFill);
        ImageControl1->setVisible(false);
    });
}

void TContactsPage::ViewPhotoBtnClick()
{
    Guarded([this] {
        if (ShowPhotoViewer)
            ShowPhotoViewer(ImageControl1->Picture());   // the picture at its own size
    });
}

void TContactsPage::Memo1DblClick()
{
    Guarded([this] {
        TClientTable &t = ws.ClientDataSet1;
        std::optional<int> id;
        // A contact not yet posted (no ID): the close-up writes into the new record.
        if (t.Active() && t.State() != DataSetState::Insert && !t.IsEmpty())
            id = t.Fields(0).AsInteger();
        if (ShowCloseUp)
            ShowCloseUp(id, Memo1->toPlainText());
    });
}

// ---- sort and books ----

bool TContactsPage::PageShown() const
{
    for (QWidget *p = parentWidget(); p; p = p->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(p))
            return tabs->currentWidget() == this;
    return isVisible();
}

void TContactsPage::SortBtnClick()
{
    Guarded([this] {
        if (PageShown())
            PopupMenu4->popup(QPoint(100, 100));
    });
}

void TContactsPage::AdBookBtnClick()
{
    Guarded([this] {
        if (ShowAddrBook)
            ShowAddrBook();
    });
}

void TContactsPage::SortBy(const QString &field)
{
    Guarded([&] {
        FieldBinding::CommitFocused(window());
        // One field; the book filter stays.
        ws.ClientDataSet1.SetIndexFieldNames(field);
    });
}

void TContactsPage::mnuSortLNameClick() { SortBy(QStringLiteral("LastName")); }
void TContactsPage::mnuSortFNameClick() { SortBy(QStringLiteral("FirstName")); }
void TContactsPage::mnuSortCityClick() { SortBy(QStringLiteral("City")); }
void TContactsPage::mnuSortStateClick() { SortBy(QStringLiteral("StateProv")); }
void TContactsPage::mnuSortZipClick() { SortBy(QStringLiteral("ZipCode")); }
void TContactsPage::mnuSortDateClick() { SortBy(QStringLiteral("ID")); }
void TContactsPage::mnuTypeClick() { SortBy(QStringLiteral("ADType")); }
