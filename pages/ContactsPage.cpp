/*
 * Builds the contacts page: a grid and a scrolling form panel side by side, every field control
 * bound to the workspace's contacts table ws.ClientDataSet1, and the handlers for the toolbar,
 * photo, type list and sort menu. TRecordRules calls the page's three record hooks: new record
 * fills defaults, before post writes the book, time and any loaded picture, after post marks the
 * picture stored and emits the new ID. The keys shownKey and loadedFor tie the photo to one
 * record. ShowPictureIfMoved reloads the photo only when the key changes, and a loaded file is
 * posted only while its record is still current. Contact types live in ws.ClientDataSet11 and are
 * added through Edit52 and deleted with the Delete key in CMBTYPE.
 */
#include "pages/ContactsPage.h"

#include "pages/FormPanel.h"

#include "pages/PageUtil.h"
#include "pages/PictureControl.h"
#include "pages/Workspace.h"
#include "platform/DateEdit.h"
#include "platform/Dialogs.h"
#include "platform/FieldBinding.h"
#include "platform/MemoEdit.h"
#include "platform/TableGrid.h"
#include "store/DateText.h"
#include "store/FilterText.h"
#include "store/Rounding.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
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

using layouts::ContactField;

namespace {

// Fill handed to ClearPicture whenever the control shows no stored photo of a record.
const QRgb kNoPhotoFill = 0xFFF0FFFF;

// True in Edit or Insert, the two states in which a field may be written or the record posted; any
// other state needs Edit() first.
bool Editing(const TClientTable &t)
{
    const DataSetState s = t.State();
    return s == DataSetState::Edit || s == DataSetState::Insert;
}

}   // namespace

// The controls are made in Tab order and each is bound to its field of ws.ClientDataSet1. Signals
// are wired only after the controls they name exist. BuildMenus comes last because it connects to
// ImageControl1.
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
    auto *panel = Named(new TFormPanel, "Panel1");
    Panel1 = panel;
    Splitter1->addWidget(StringGrid1);
    // The form panel enters the splitter through its scrolling holder, not as itself.
    Splitter1->addWidget(panel->Holder("ScrollBox1"));
    // With factors 1 and 0, the grid takes any width the splitter gains or loses, and the form
    // keeps its own.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    // Neither side of the splitter is dragged out of sight.
    Splitter1->setChildrenCollapsible(false);
    StringGrid1->setMinimumWidth(100);

    // The controls in the order Tab visits them; ResizeContactPanel places them.
    auto caption = [&](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, Panel1);
        l->setBuddy(buddy);
        buddy->setAccessibleName(QString(text).remove(QLatin1Char(':')).trimmed());
        captions << l;
    };
    // Text fields write their field when focus leaves them. An empty caption text makes no label,
    // so the field shares a row's caption.
    auto edit = [&](const char *name, const char *field, const QString &text, const QString &hint = {}) {
        auto *e = Named(new QLineEdit(Panel1), name);
        if (!hint.isEmpty())
            e->setToolTip(hint);
        FieldBinding::Bind(e, t, QString::fromLatin1(field), WriteMoment::OnLeaving);
        if (!text.isEmpty())
            caption(text, e);
        return e;
    };
    // The second edit of a row shares the row's caption and is named for screen readers.
    auto second = [&](const char *name, const char *field, const char *accessible) {
        // An empty caption text keeps this edit out of captions; the row's one label stays with
        // the first edit.
        QLineEdit *e = edit(name, field, QString());
        e->setAccessibleName(QString::fromLatin1(accessible));
        return e;
    };

    Edit1 = edit("Edit1", "LastName", "Last Name:", "Enter Lastname or Organization Name");
    // The salutation list has no caption of its own; it sits right of the last name on row 0.
    CMBSALT = Named(new QComboBox(Panel1), "CMBSALT");
    CMBSALT->addItems({"Mr.", "Mrs.", "Ms.", "none"});
    CMBSALT->setAccessibleName("Salutation");
    // The salutation is written as soon as an item is picked, not when focus leaves.
    FieldBinding::Bind(CMBSALT, t, "Salutation", WriteMoment::AtOnce);
    Edit2 = edit("Edit2", "FirstName", "First Name:");
    CMBTYPE = Named(new QComboBox(Panel1), "CMBTYPE");
    CMBTYPE->setEditable(true);
    // Typed text never adds an item here; new types enter the list only through Edit52 and
    // AddTypedType.
    CMBTYPE->setInsertPolicy(QComboBox::NoInsert);
    CMBTYPE->setToolTip("Select Type - Press Delete Key to remove from List.");
    CMBTYPE->setAccessibleName("Type");
    FieldBinding::Bind(CMBTYPE, t, "ADType", WriteMoment::OnLeaving);
    Edit3 = edit("Edit3", "MiddleName", "Middle Name:");
    // Edit52 is bound to no field: its text only names a type to add to the type table.
    Edit52 = Named(new QLineEdit(Panel1), "Edit52");
    Edit52->setToolTip("Enter New Type and Double Click or press Enter Key to Add to Types above.");
    Edit52->setAccessibleName("New Type");
    Edit4 = edit("Edit4", "Address", "Address:");
    Edit33 = edit("Edit33", "Address2", "Address 2:");
    Edit5 = edit("Edit5", "City", "City:");
    // Its caption "State, Zip:" serves Edit7 too, which second() leaves without a label.
    Edit6 = edit("Edit6", "StateProv", "State, Zip:");
    Edit7 = second("Edit7", "ZipCode", "Zip Code");
    Edit51 = edit("Edit51", "Country", "Country:");
    Edit8 = edit("Edit8", "Phone1", "Phone 1, 2:");
    Edit9 = second("Edit9", "Phone2", "Phone 2");
    Edit10 = edit("Edit10", "Email1", "Email 1, 2:");
    Edit11 = second("Edit11", "Email2", "Email 2");

    Memo1 = Named(new TMemoEdit(Panel1), "Memo1");
    Memo1->setToolTip("Enter Comments - Double Click for Larger View");
    FieldBinding::Bind(Memo1, t, "Comments", WriteMoment::OnLeaving);
    caption("Comments:", Memo1);
    // Label16 is not in captions: it is placed right of the comments, not in the caption column.
    Label16 = Named(new QLabel("BirthDate:", Panel1), "Label16");
    DateEdit1 = Named(new DateEdit(Panel1), "DateEdit1");
    Label16->setBuddy(DateEdit1);
    FieldBinding::Bind(DateEdit1, t, "BirthDate", WriteMoment::OnLeaving);

    // Check boxes write their field as soon as they are toggled.
    auto check = [&](const char *name, const char *field, const QString &text) {
        auto *c = Named(new QCheckBox(text, Panel1), name);
        FieldBinding::Bind(c, t, QString::fromLatin1(field), WriteMoment::AtOnce);
        return c;
    };
    CHKBRTHCRD = check("CHKBRTHCRD", "SndBrthCrd", "Birthday Card");
    CHKBRTHGFT = check("CHKBRTHGFT", "SndBrthGft", "Birthday Gift");
    CHKXMASCRD = check("CHKXMASCRD", "SndXMasCrd", "Christmas Card");
    CHKXMASGFT = check("CHKXMASGFT", "SndXMasGft", "Christmas Gift");

    ImageControl1 = Named(new TPictureControl(Panel1), "ImageControl1");
    ImageControl1->setToolTip("Photo or Picture Here");
    // The photo stays hidden until Edit1ChangeTracking finds a readable picture or a file is
    // loaded.
    ImageControl1->setVisible(false);
    // The filter catches the photo's resize events so the photo buttons can follow its bottom
    // edge.
    ImageControl1->installEventFilter(this);
    OpenBtn = Named(new QPushButton("Open", Panel1), "OpenBtn");
    OpenBtn->setToolTip("Open Photo to attach to Contact Record");
    ViewPhotoBtn = Named(new QPushButton("View", Panel1), "ViewPhotoBtn");
    ViewPhotoBtn->setToolTip("View Photo Larger");

    Label10 = Named(new QLabel(Panel1), "Label10");
    Label10->setTextFormat(Qt::PlainText);
    Label10->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The last-change time is bound with no write moment given, unlike the other controls.
    FieldBinding::Bind(Label10, t, "LastUpdated");
    // Every resize of the form panel places all its controls again.
    connect(panel, &TFormPanel::Resized, this, [this] { Panel1Resize(); });

    // The rules object gets the three hooks for the contacts table. Holding it in rules keeps the
    // hooks tied to the table for the page's life.
    rules = std::make_unique<TRecordRules>(
        *t, [this](TClientTable &) { ClientDataSet1NewRecord(); }, [this](TClientTable &) { ClientDataSet1BeforePost(); },
        [this](TClientTable &) { ClientDataSet1AfterPost(); });
    // The photo follows the current record: the last-name binding tells of every move,
    // also to a neighbour with the same last name.
    connect(Edit1, &QLineEdit::textChanged, this, [this] { ShowPictureIfMoved(); });
    connect(FieldBinding::Of(Edit1), &FieldBinding::Shown, this, [this] { ShowPictureIfMoved(); });
    // Several of these signals fire for one move. ShowPictureIfMoved compares record keys, so only
    // the first of them reloads the photo.
    connect(t, &TClientTable::RecordChanged, this, [this] { ShowPictureIfMoved(); });
    connect(t, &TClientTable::StateChanged, this, [this] { ShowPictureIfMoved(); });

    // Contact types: picking, typing and the binding showing another contact's type.
    connect(CMBTYPE, &QComboBox::currentTextChanged, this, [this] { CMBTYPEChangeTracking(); });
    // The type last shown or picked is remembered in ws.HLDTYPE, both when the user picks one and
    // when the binding shows a contact's type.
    connect(FieldBinding::Of(CMBTYPE), &FieldBinding::Shown, this, [this] { CMBTYPEChangeTracking(); });
    CMBTYPE->installEventFilter(this);
    // An editable combo hands its key presses to its line edit, so the Delete key is caught there
    // as well.
    if (CMBTYPE->lineEdit())
        CMBTYPE->lineEdit()->installEventFilter(this);
    Edit52->installEventFilter(this);
    // Enter in Edit52 takes the same path as a double click: AddTypedType.
    connect(Edit52, &QLineEdit::returnPressed, this, [this] { Edit52KeyDown(Qt::Key_Return); });

    // A plain text edit receives mouse double clicks on its viewport, not on itself.
    Memo1->viewport()->installEventFilter(this);
    connect(ImageControl1, &TPictureControl::doubleClicked, this, [this] { ImageControl1DblClick(); });
    // The Open button, the photo's double click and the menu's Open share one handler.
    connect(OpenBtn, &QPushButton::clicked, this, [this] { ImageControl1DblClick(); });
    connect(ViewPhotoBtn, &QPushButton::clicked, this, [this] { ViewPhotoBtnClick(); });
    // Once a loaded file is encoded, its record is posted.
    connect(ImageControl1, &TPictureControl::LoadedPictureReady, this, [this] { PostLoadedPicture(); });
    BuildMenus();
}

// Two menus: the photo's context menu pops up where the user clicked, mapped to screen
// coordinates. The sort menu's entries each call a member handler through a member-function
// pointer.
void TContactsPage::BuildMenus()
{
    PopupMenu1 = Named(new QMenu(this), "PopupMenu1");
    mnuOpen = Named(PopupMenu1->addAction("Open Picture for Name and Address"), "mnuOpen");
    mnuDelete = Named(PopupMenu1->addAction("Delete Picture from Name and Address"), "mnuDelete");
    // A line of dashes with no handler; mnuHelp gets no connection here either.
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

// The filter is built once, on first use, as a function-local static. The returned reference stays
// valid for the rest of the program, which OpenDialog1Execute needs since it receives its address.
const QString &TContactsPage::PictureFilter()
{
    static const QString filter = QStringLiteral("Picture Files|*.jpg;*.bmp;*.ico;*.gif;*.tif;*.pct;*.pcx;*.emf;*.wmf");
    return filter;
}

// Each event goes on to QWidget::eventFilter, except a Delete key press on the type list when
// DeleteSelectedType acted.
bool TContactsPage::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Resize && watched == ImageControl1) {
        ImageControl1Resize();
        return QWidget::eventFilter(watched, event);
    }
    // Watching both CMBTYPE and its line edit catches Delete wherever the combo's focus sits.
    if (type == QEvent::KeyPress && (watched == CMBTYPE || watched == CMBTYPE->lineEdit())) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Delete) {
            // acted stays false when no type is selected; the key then goes on and edits the text
            // as usual.
            bool acted = false;
            Guarded([&] { acted = DeleteSelectedType(); });
            // The key deleted the type: it edits no text.
            if (acted)
                return true;
        }
    } else if (type == QEvent::MouseButtonDblClick && watched == Edit52) {
        // The double click adds the typed type and is still passed on.
        Edit52DblClick();
    } else if (type == QEvent::MouseButtonDblClick && watched == Memo1->viewport()) {
        Memo1DblClick();
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

// Design values of the panel where the layout gives none.
constexpr int kMargin = 8;   // around the panel's controls
// A least pitch; a style with taller fields gets a bigger one, e.g. field height 28 gives 34.
constexpr int kPitch = 30;   // from one row of fields to the next
constexpr int kPhotoWidth = 200;
constexpr int kPhotoHeight = 140;
constexpr int kMinMemo = 48;   // the comments keep at least this height

}   // namespace

// The panel's resize event only hands over to ResizeContactPanel.
void TContactsPage::Panel1Resize() { ResizeContactPanel(); }

// The widths follow the panel as the layout gives them; rows, captions and heights follow
// the letters of the style, so a style with larger letters keeps every text whole. Where
// the panel is too small for them the panel scrolls (its least size is set here).
void TContactsPage::ResizeContactPanel()
{
    const int W = Panel1->width();
    const int H = Panel1->height();
    // M is half of what is left after 185, rounded half to even. W = 602 gives 208.5, which rounds
    // to 208; W = 604 gives 209.5, which rounds to 210.
    const int M = RoundHalfEven((W - 185) / 2.0);
    const int eh = LineHeight(Edit1);
    const int pitch = qMax(kPitch, eh + 6);
    int captionWidth = 0;
    for (QLabel *l : captions)
        captionWidth = qMax(captionWidth, l->sizeHint().width());
    // L is the widest caption plus margins, but never less than 90: a widest caption of 100 gives
    // L = 8 + 100 + 6 = 114.
    const int L = qMax(90, kMargin + captionWidth + 6);   // left edge of the fields
    auto rowTop = [&](int r) { return kMargin + r * pitch; };
    auto right = [](const QWidget *w) { return w->x() + w->width(); };
    auto toEdge = [&](int left) { return W - kMargin - left; };

    // The fields with a list beside them are W - 256 wide. With W = 600 and L = 114, Edit1 spans
    // 114 to 458 and CMBSALT starts at 461, 131 wide, ending 8 before the panel's edge.
    Edit1->setGeometry(L, rowTop(0), W - 256, eh);
    CMBSALT->setGeometry(right(Edit1) + 3, rowTop(0), toEdge(right(Edit1) + 3), eh);
    Edit2->setGeometry(L, rowTop(1), W - 256, eh);
    CMBTYPE->setGeometry(right(Edit2) + 3, rowTop(1), toEdge(right(Edit2) + 3), eh);
    Edit3->setGeometry(L, rowTop(2), W - 256, eh);
    Edit52->setGeometry(right(Edit3) + 1, rowTop(2), toEdge(right(Edit3) + 1), eh);
    Edit4->setGeometry(L, rowTop(3), W - 180, eh);
    Edit33->setGeometry(L, rowTop(4), Edit4->width(), eh);
    Edit5->setGeometry(L, rowTop(5), W - 256, eh);
    // State and zip are each M wide with 5 between them.
    Edit6->setGeometry(L, rowTop(6), M, eh);
    Edit7->setGeometry(right(Edit6) + 5, rowTop(6), Edit6->width(), eh);
    Edit51->setGeometry(L, rowTop(7), W - 180, eh);
    Edit8->setGeometry(L, rowTop(8), M, eh);
    // Phone 2 and email 2 start one state width plus 5 after their row's start, so they line up
    // under the zip field.
    Edit9->setGeometry(Edit8->x() + Edit6->width() + 5, rowTop(8), M, eh);
    Edit10->setGeometry(L, rowTop(9), M, eh);
    Edit11->setGeometry(Edit10->x() + Edit6->width() + 5, rowTop(9), M, eh);

    // Below the comments: the two rows of check boxes, the photo and its buttons, the
    // time of the last change.
    const int chkH = qMax(CHKBRTHCRD->sizeHint().height(), CHKXMASGFT->sizeHint().height());
    const int btnH = LineHeight(OpenBtn);
    const int labelH = Label10->fontMetrics().height() + 4;
    // 43 from the comments to the first check-box row, then a row and 14 more to the second row,
    // where the photo starts.
    const int photoTop = 43 + chkH + 14;   // from the comments' bottom
    // tail is the height below the comments: the taller of the photo column and the check-box
    // column. With chkH 20, btnH 28 and labelH 20 the photo column is 77 + 140 + 22 + 28 = 267 and
    // the check boxes need 147, so tail is 267.
    const int tail = qMax(photoTop + kPhotoHeight + 22 + btnH, 43 + chkH + 14 + chkH + 30 + labelH);
    const int memoTop = rowTop(10);
    // The comments are H - 580 high, less when the rows below would not fit otherwise.
    const int memoH = qMax(kMinMemo, qMin(H - 580, H - kMargin - tail - memoTop));
    Memo1->setGeometry(L, memoTop, W - 306, memoH);
    Label16->setGeometry(right(Memo1) + 3, memoTop, toEdge(right(Memo1) + 3), eh);
    DateEdit1->setGeometry(right(Memo1) + 3, memoTop + eh + 4, toEdge(right(Memo1) + 3), eh);

    const int memoBottom = memoTop + memoH;
    const int col = qMax(CHKBRTHCRD->sizeHint().width(), CHKXMASCRD->sizeHint().width());
    const int col2 = qMax(CHKBRTHGFT->sizeHint().width(), CHKXMASGFT->sizeHint().width());
    CHKBRTHCRD->setGeometry(L, memoBottom + 43, col, chkH);
    CHKBRTHGFT->setGeometry(L + col + 16, memoBottom + 43, col2, chkH);
    const int chk2Top = CHKBRTHCRD->y() + chkH + 14;
    CHKXMASCRD->setGeometry(L, chk2Top, col, chkH);
    CHKXMASGFT->setGeometry(L + col + 16, chk2Top, col2, chkH);
    // The photo shares the second check-box row's top; 200 wide at W - 220, it ends 20 before the
    // panel's edge.
    ImageControl1->setGeometry(W - 220, CHKBRTHCRD->y() + chkH + 14, kPhotoWidth, kPhotoHeight);
    const int photoBottom = ImageControl1->y() + ImageControl1->height();
    const int bw = qMax(66, qMax(OpenBtn->sizeHint().width(), ViewPhotoBtn->sizeHint().width()));
    // Open starts 14 in from the photo's left and View 80 before its right, both 22 below it and
    // at least 66 wide.
    OpenBtn->setGeometry(ImageControl1->x() + 14, photoBottom + 22, bw, btnH);
    ViewPhotoBtn->setGeometry(right(ImageControl1) - 80, photoBottom + 22, bw, btnH);
    // The last-change label runs from the field column to 8 before the photo.
    Label10->setGeometry(L, CHKXMASGFT->y() + chkH + 30, ImageControl1->x() - 8 - L, labelH);

    for (int r = 0; r < captions.size(); ++r) {
        QWidget *buddy = captions[r]->buddy();
        // Each caption takes its buddy's top; rowTop(r) is used only for a caption without a
        // buddy.
        captions[r]->setGeometry(kMargin, buddy ? buddy->y() : rowTop(r), L - kMargin - 4, eh);
    }

    // The least size at which all of it fits; below it the panel scrolls.
    const int minW = std::max({L + col + 16 + col2 + 8 + 220,   // check boxes left of the photo
                               L + 160 + 306,                   // comments at least 160 wide
                               L + 256 - 3 + 8 + 70});          // salutation and type lists
    // The comments at their least height of 48, then everything below them.
    const int minH = memoTop + kMinMemo + tail + kMargin;
    // The cast holds because Panel1 is the TFormPanel made in the constructor.
    static_cast<TFormPanel *>(Panel1)->SetLeastSize(QSize(minW, minH));
}

// Runs on each resize event of the photo: the two buttons move to 5 below its new bottom and keep
// their x.
void TContactsPage::ImageControl1Resize()
{
    const int photoBottom = ImageControl1->y() + ImageControl1->height();
    OpenBtn->move(OpenBtn->x(), photoBottom + 5);
    ViewPhotoBtn->move(ViewPhotoBtn->x(), photoBottom + 5);
}

// Looks up a child by the object name Named gave it, e.g. "Edit5"; an unknown name does nothing.
void TContactsPage::FocusField(const QString &name)
{
    if (auto *w = findChild<QWidget *>(name))
        w->setFocus();
}

// Setting shownKey to the new record's key keeps ShowPictureIfMoved from reloading for the append.
// With SKIP_FLG set no defaults are filled. Otherwise the salutation gets the list's first item
// and the type gets the one last picked in CMBTYPE.
void TContactsPage::ClientDataSet1NewRecord()
{
    TClientTable &t = ws.ClientDataSet1;
    ImageControl1->ClearPicture(0);
    shownKey = RecordKey(t);
    if (ws.SKIP_FLG)
        return;
    CMBSALT->setCurrentIndex(0);
    t.Fields(ContactField::Salutation).SetAsString(CMBSALT->itemText(0));
    t.Fields(ContactField::ADType).SetAsString(ws.HLDTYPE);
}

void TContactsPage::ClientDataSet1BeforePost()
{
    // postingNew is read before the SKIP_FLG return, so AfterPost emits NewContactStored for every
    // inserted record.
    postingNew = ws.ClientDataSet1.State() == DataSetState::Insert;
    if (ws.SKIP_FLG)
        return;
    TClientTable &t = ws.ClientDataSet1;
    // Picture bytes are written only for a picture loaded from a file; a shown stored picture is
    // left in its field.
    if (ImageControl1->HoldsLoadedPicture())
        t.Fields(ContactField::Picture).SetAsBytes(ImageControl1->StoredForm());
    // Writing the current book keeps the record inside the table's book filter.
    t.Fields(ContactField::ADBookid).SetAsString(ws.SCBOOKID);
    t.Fields(ContactField::LastUpdated).SetAsString(datetext::NowText());
}

void TContactsPage::ClientDataSet1AfterPost()
{
    TClientTable &t = ws.ClientDataSet1;
    // After the post the control's picture counts as stored, and shownKey follows the posted
    // record, so the signals of the post do not reload the photo.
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
    if (postingNew) {
        postingNew = false;
        // Emitted once per inserted record; postingNew is cleared first.
        emit NewContactStored(t.Fields(ContactField::ID).AsInteger());
    }
}

TClientTable &TContactsPage::Table() const { return ws.ClientDataSet1; }

QString TContactsPage::DeleteQuestion() const
{
    TClientTable &t = Table();
    // Without a current record or with either name null, the base class's question is asked. "Ann"
    // and "Lee" give the question naming "Ann Lee".
    if (!HasCurrentRecord(t) || t.Fields(ContactField::FirstName).IsNull() || t.Fields(ContactField::LastName).IsNull())
        return TRecordPage::DeleteQuestion();
    return DeleteQuestionNaming(t.Fields(ContactField::FirstName).AsString() + QLatin1Char(' ') +
                                t.Fields(ContactField::LastName).AsString());
}

void TContactsPage::RecordDeleted()
{
    // The look-up cursor drops the deleted contact; ADDRCHANGE_FLG records the change for the
    // workspace.
    if (ws.ClientDataSet1b.Active())
        ws.ClientDataSet1b.Refresh();
    ws.ADDRCHANGE_FLG = true;
}

void TContactsPage::AddRecord()
{
    // A new record starts at the last name, an edit (below) at the first name.
    ws.ClientDataSet1.Append();
    FocusFirstField();
}

void TContactsPage::EditRecord()
{
    ws.ClientDataSet1.Edit();
    Edit2->setFocus(Qt::OtherFocusReason);
}

void TContactsPage::FocusFirstField() { Edit1->setFocus(Qt::OtherFocusReason); }

void TContactsPage::TSaveBtnClick()
{
    TClientTable &t = ws.ClientDataSet1;
    const DataSetState st = t.State();
    // The loaded picture is written only while the table can take it; Post follows, then
    // SaveToFile, so the file receives the posted record.
    if ((st == DataSetState::Edit || st == DataSetState::Insert) && ImageControl1->HoldsLoadedPicture())
        t.Fields(ContactField::Picture).SetAsBytes(ImageControl1->StoredForm());
    t.Post();
    t.SaveToFile();
    ws.ADDRCHANGE_FLG = true;
}

// Many signals report one move; only a key that differs from shownKey reloads the photo.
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
    // The control is hidden first and shown again only when a picture was read.
    ImageControl1->setVisible(false);
    if (ws.SKIP_FLG) {
        // With SKIP_FLG set, the cleared key makes the first signal after the flag drops reload
        // the photo.
        shownKey.clear();
        return;
    }
    shownKey = RecordKey(t);
    try {
        // An inactive table, or an empty one that is not inserting, has no photo to show.
        if (!t.Active() || (t.IsEmpty() && t.State() != DataSetState::Insert)) {
            ImageControl1->ClearPicture(kNoPhotoFill);
            return;
        }
        // A record being inserted has no stored picture yet.
        if (t.State() == DataSetState::Insert) {
            ImageControl1->ClearPicture(kNoPhotoFill);
            return;
        }
        // A stored picture that cannot be read is said, naming the file; the control stays hidden.
        ImageControl1->setVisible(ImageControl1->ShowFieldPicture(t.Fields(ContactField::Picture), kNoPhotoFill));
    } catch (const std::exception &e) {
        ImageControl1->ClearPicture(kNoPhotoFill);
        ImageControl1->setVisible(false);
        qWarning().noquote() << "showing the photo:" << e.what();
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
    if (name.trimmed().isEmpty()) {
        // Nothing chosen: the selector shows the book shown again.
        const QSignalBlocker block(box);
        box->setCurrentIndex(box->findText(ws.SCBOOKID, Qt::MatchExactly | Qt::MatchCaseSensitive));
        return;
    }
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
            // The failure is passed on to Guarded, and SCBOOKID stays the old book.
            throw;
        }
        ws.SCBOOKID = name;
        // The share page's contact lists follow the new filter; the book starts at its first contact.
        t.SetFilter(FilterEquals(QStringLiteral("ADBookid"), ws.SCBOOKID));
        t.First();
    });
}

// ---- contact types ----

void TContactsPage::CMBTYPEChangeTracking()
{
    // Blank text or no current item keeps the old HLDTYPE. The item's text is used, not the edit
    // text, so a typed name not in the list is never remembered.
    if (CMBTYPE->count() == 0 || CMBTYPE->currentText().trimmed().isEmpty() || CMBTYPE->currentIndex() < 0)
        return;
    ws.HLDTYPE = CMBTYPE->itemText(CMBTYPE->currentIndex());
}

void TContactsPage::CMBTYPEKeyDown(int key)
{
    if (key != Qt::Key_Delete)
        return;
    // The same path as the Delete key in eventFilter; the result is not needed here.
    Guarded([this] { DeleteSelectedType(); });
}

// Returns false only when no type is selected. A declined question, a type still in use or a name
// missing from the type table all return true, so the Delete key is consumed.
bool TContactsPage::DeleteSelectedType()
{
    if (CMBTYPE->count() == 0 || CMBTYPE->currentText().trimmed().isEmpty() || CMBTYPE->currentIndex() < 0)
        return false;
    const QString name = CMBTYPE->itemText(CMBTYPE->currentIndex());
    if (!Dialogs().Question(QStringLiteral("Do You want to Delete - ") + name))
        return true;
    FieldBinding *binding = FieldBinding::Of(CMBTYPE);
    // A type still used by contacts is refused; the warning is the only outcome.
    if (ws.ChkAddressesforType(name)) {
        Dialogs().Warning(QStringLiteral("You cannot Delete this Type because it is still used in Contacts "
                                         "Addresses. Please change Type in Contacts before deleting Type."));
        // The entry was picked to be deleted, not for the contact: its own type shows again.
        if (binding)
            binding->Reload();
        return true;
    }
    TClientTable &types = ws.ClientDataSet11;
    if (!types.Locate(QStringLiteral("TypeName"), QVariant(name)))
        return true;
    types.Delete();
    // LoadTypes fills the list again from the type table; Reload then shows the current contact's
    // own type.
    ws.LoadTypes();
    if (binding)
        binding->Reload();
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
    // An empty text adds nothing.
    if (Edit52->text().isEmpty())
        return;
    // A type is listed as the type table stores it (a longer name is cut there).
    TClientTable &types = ws.ClientDataSet11;
    const int size = types.FieldDefs[types.FieldIndex(QStringLiteral("TypeName"))].size;
    // The name is cut to the field's size: with size 20, a 25-letter text keeps its first 20. A
    // size of 0 or less keeps the whole text.
    const QString text = size > 0 ? Edit52->text().left(size) : Edit52->text();
    // An exact, case-sensitive match already in the list adds nothing.
    if (ChkTypeInList(text))
        return;
    AddTypeRecord(text);
    // With signals blocked, neither the binding nor CMBTYPEChangeTracking sees the new item. Index
    // and edit text are put back because adding to an empty combo selects the new item.
    const QSignalBlocker block(CMBTYPE);
    const QString shown = CMBTYPE->currentText();
    const int index = CMBTYPE->currentIndex();
    CMBTYPE->addItem(text);
    CMBTYPE->setCurrentIndex(index);
    CMBTYPE->setEditText(shown);
}

bool TContactsPage::ChkTypeInList(const QString &text) const
{
    // An exact, case-sensitive comparison of each item.
    for (int i = 0; i < CMBTYPE->count(); ++i)
        if (CMBTYPE->itemText(i) == text)
            return true;
    return false;
}

void TContactsPage::AddTypeRecord(const QString &text)
{
    TClientTable &types = ws.ClientDataSet11;
    // A name already in the type table adds no second record; the combo item is still added by
    // AddTypedType.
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
    // An empty path means the dialog was cancelled. Otherwise the record enters Edit, the picture
    // is loaded and shown, and loadedFor records the record it belongs to until PostLoadedPicture
    // posts it.
    Guarded([this] {
        const QString path = ws.OpenDialog1Execute(&PictureFilter());
        if (path.isEmpty())
            return;
        TClientTable &t = ws.ClientDataSet1;
        if (!Editing(t))
            t.Edit();
        ImageControl1->LoadFromFile(path);   // a file that is no picture stops here, still editing
        ImageControl1->setVisible(true);
        ImageControl1->update();
        // Shown now; the post (the before-post rule stores the picture) follows once the
        // picture is encoded, unless a move, "Save" or the close posts it first: the
        // record counts as changed from here on.
        t.Fields(ContactField::Picture).Clear();
        loadedFor = RecordKey(t);
    });
}

void TContactsPage::PostLoadedPicture()
{
    Guarded([this] {
        TClientTable &t = ws.ClientDataSet1;
        // Posts only while the same record is still current and editing and the control still
        // holds the loaded picture; after a move the keys differ and nothing happens.
        if (loadedFor.isEmpty() || loadedFor != RecordKey(t) || !Editing(t) || !ImageControl1->HoldsLoadedPicture())
            return;
        // Cleared before Post, so a second ready signal cannot post again.
        loadedFor.clear();
        t.Post();
        // Edit after the post leaves the record editable, as it was while the picture loaded.
        t.Edit();
    });
}

void TContactsPage::mnuDeleteClick()
{
    Guarded([this] {
        TClientTable &t = ws.ClientDataSet1;
        // Nothing to clear on an inactive table, or an empty one not being edited.
        if (!t.Active() || (!Editing(t) && t.IsEmpty()))
            return;
        if (!Editing(t))
            t.Edit();
        // The field is null at the next post; the control holds nothing that could be stored.
        t.Fields(ContactField::Picture).Clear();
        ImageControl1->ClearPicture(kNoPhotoFill);
        ImageControl1->setVisible(false);
    });
}

void TContactsPage::ViewPhotoBtnClick()
{
    Guarded([this] {
        emit PhotoViewAsked(ImageControl1->Picture());   // the picture at its own size
    });
}

void TContactsPage::Memo1DblClick()
{
    Guarded([this] {
        TClientTable &t = ws.ClientDataSet1;
        // id stays empty unless the current record is stored: an inactive or empty table, or an
        // insert, sends none.
        std::optional<int> id;
        // A contact not yet posted (no ID): the close-up writes into the new record.
        if (t.Active() && t.State() != DataSetState::Insert && !t.IsEmpty())
            id = t.Fields(ContactField::ID).AsInteger();
        emit CloseUpAsked(id, MemoText(Memo1));
    });
}

// ---- sort and books ----

bool TContactsPage::PageShown() const
{
    // The nearest tab widget decides: the page counts as shown only when it is that widget's
    // current page; with no tab widget, visibility decides.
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
    Guarded([this] { emit AddrBookAsked(); });
}

void TContactsPage::SortBy(const QString &field)
{
    Guarded([&] {
        // The focused field's typed value is written before the table is ordered again.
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
// The date entry orders by the ID field.
void TContactsPage::mnuSortDateClick() { SortBy(QStringLiteral("ID")); }
void TContactsPage::mnuTypeClick() { SortBy(QStringLiteral("ADType")); }
