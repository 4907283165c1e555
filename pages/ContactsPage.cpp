#include "pages/ContactsPage.h"

#include "pages/PageUtil.h"
#include "pages/PictureControl.h"
#include "pages/SharePage.h"
#include "pages/Workspace.h"
#include "platform/DateEdit.h"
#include "platform/FieldBinding.h"
#include "platform/TableGrid.h"
#include "store/DateText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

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
    Edit7 = Named(new QLineEdit(Panel1), "Edit7");
    Edit7->setAccessibleName("Zip Code");
    FieldBinding::Bind(Edit7, t, "ZipCode", WriteMoment::OnLeaving);
    g->addWidget(Edit7, row++, 2);
    Edit51 = edit("Edit51", "Country", "Country:");
    g->addWidget(Edit51, row++, 1, 1, 3);
    Edit8 = edit("Edit8", "Phone1", "Phone 1, 2:");
    g->addWidget(Edit8, row, 1);
    Edit9 = Named(new QLineEdit(Panel1), "Edit9");
    Edit9->setAccessibleName("Phone 2");
    FieldBinding::Bind(Edit9, t, "Phone2", WriteMoment::OnLeaving);
    g->addWidget(Edit9, row++, 2);
    Edit10 = edit("Edit10", "Email1", "Email 1, 2:");
    g->addWidget(Edit10, row, 1);
    Edit11 = Named(new QLineEdit(Panel1), "Edit11");
    Edit11->setAccessibleName("Email 2");
    FieldBinding::Bind(Edit11, t, "Email2", WriteMoment::OnLeaving);
    g->addWidget(Edit11, row++, 2);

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
    FieldBinding::Bind(Label10, t, "LastUpdated");
    g->addWidget(Label10, row, 1, 1, 2);
    g->setRowStretch(row + 2, 1);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(2, 1);

    t->OnNewRecord = [this](TClientTable &) { ClientDataSet1NewRecord(); };
    t->BeforePost = [this](TClientTable &) { ClientDataSet1BeforePost(); };
    t->AfterPost = [this](TClientTable &) { ClientDataSet1AfterPost(); };
    connect(Edit1, &QLineEdit::textChanged, this, [this] { ShowPictureIfMoved(); });
    connect(t, &TClientTable::RecordChanged, this, [this] { ShowPictureIfMoved(); });
    connect(t, &TClientTable::StateChanged, this, [this] { ShowPictureIfMoved(); });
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
            ImageControl1->ClearPicture(0xFFF0FFFF);
            return;
        }
        TField pic = t.Fields(15);
        if (pic.IsNull() || t.State() == DataSetState::Insert) {
            ImageControl1->ClearPicture(0xFFF0FFFF);
            return;
        }
        ImageControl1->ShowRecordPicture(pic.AsImage());
        ImageControl1->setVisible(true);
    } catch (const std::exception &) {
        // A stored picture that cannot be shown leaves the control hidden.
        ImageControl1->ClearPicture(0xFFF0FFFF);
        ImageControl1->setVisible(false);
    }
}
