/*
 * Lists address books in a grid and edits the current one through bound fields, an icon control
 * and a memo, all over the window's own table ClientDataSet0. Record rules hooked into that table
 * run on a new record, before a post and after a post. The table's state, record and data signals
 * keep the name edit's read-only state and the shown icon in step. Showing the window opens or
 * creates the table and leaves it browsing. Closing posts or drops a pending edit, writes the
 * table to its file and has the workspace's book table reopen from that file. An icon picked from
 * a file is tied to its record through loadedKey until a post stores it.
 */
#include "app/AddrBook.h"

#include "app/HelpWin.h"
#include "app/LarkdexM.h"
#include "pages/ContactsPage.h"
#include "pages/PageUtil.h"
#include "pages/PictureControl.h"
#include "pages/Workspace.h"
#include "platform/Dialogs.h"
#include "platform/FieldBinding.h"
#include "platform/MemoEdit.h"
#include "platform/Navigator.h"
#include "platform/TableGrid.h"
#include "store/Layouts.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// True only while the table holds an unposted edit or insert; browsing and every other state give
// false.
bool Editing(const TClientTable &t)
{
    const DataSetState s = t.State();
    return s == DataSetState::Edit || s == DataSetState::Insert;
}

}   // namespace

// The record rules and signal connections are set up last, after every control exists, because
// their handlers reach Edit1, Edit2 and Image1.
TAddrBook1::TAddrBook1(TWorkspace &workspace, QWidget *parent)
    : QWidget(parent, Qt::Window), ClientDataSet0(layouts::AddrBooks()), ws(workspace)
{
    setObjectName("AddrBook1");
    setWindowTitle("Create and Maintain Address Books");
    resize(824, 437);
    TClientTable *t = &ClientDataSet0;

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Splitter1 = Named(new QSplitter(Qt::Horizontal, this), "Splitter1");
    outer->addWidget(Splitter1);

    StringGrid1 = Named(new TableGrid(Splitter1), "StringGrid1");
    StringGrid1->SetTable(t);
    using B = layouts::AddrBookField;
    const int shownColumns[] = {B::AddrBookName, B::AddrBookDesc, B::DateUpdated};
    const char *titles[] = {"Book Name", "Description", "Date Updated"};
    const int widths[] = {100, 150, 100};
    // Every column starts hidden at width 0, and only the three listed below get a title and a
    // width, so a field added to the layout stays hidden unless it is named here.
    for (int c = 0; c < t->FieldCount(); ++c)
        StringGrid1->SetColumnWidth(c, 0);
    for (int i = 0; i < 3; ++i) {
        StringGrid1->SetColumnTitle(shownColumns[i], QString::fromLatin1(titles[i]));
        StringGrid1->SetColumnWidth(shownColumns[i], widths[i]);
    }

    auto *panel = Named(new QWidget(Splitter1), "Panel1");
    // 560 wide, wider where a style's buttons need more to be shown whole.
    panel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    Splitter1->addWidget(StringGrid1);
    Splitter1->addWidget(panel);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    auto *right = new QVBoxLayout(panel);
    right->setContentsMargins(4, 0, 4, 4);
    right->addStrut(560 - 8);

    auto *bar = Named(new QWidget(panel), "ToolBar1");
    bar->setFixedHeight(40);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    BindNavigator1 = Named(new Navigator(bar), "BindNavigator1");
    BindNavigator1->SetTable(t);
    barLayout->addWidget(BindNavigator1);
    DeleteBtn = Named(new QPushButton("Delete", bar), "DeleteBtn");
    DeleteBtn->setToolTip("Delete Current Address Book");
    HelpBtn = Named(new QPushButton("Help", bar), "HelpBtn");
    CloseBtn = Named(new QPushButton("Close", bar), "CloseBtn");
    // Widths are fixed now and fixed again on each showing and on style or font changes.
    FitButtons();
    barLayout->addWidget(DeleteBtn);
    barLayout->addWidget(HelpBtn);
    barLayout->addWidget(CloseBtn);
    right->addWidget(bar);

    auto *g = new QGridLayout;
    right->addLayout(g, 1);
    int row = 0;
    Edit1 = Named(new QLineEdit(panel), "Edit1");
    FieldBinding::Bind(Edit1, t, "AddrBookName", WriteMoment::OnLeaving);
    AddCaption(g, row, 0, "Address Book Name:", Edit1);
    g->addWidget(Edit1, row++, 1, 1, 2);
    Edit2 = Named(new QLineEdit(panel), "Edit2");
    FieldBinding::Bind(Edit2, t, "AddrBookDesc", WriteMoment::OnLeaving);
    AddCaption(g, row, 0, "Address Book Description:", Edit2);
    g->addWidget(Edit2, row++, 1, 1, 2);
    Image1 = Named(new TPictureControl(panel), "Image1");
    Image1->setToolTip("Double Click Here to Open Photo to attach to Address Book Record");
    Image1->setFixedSize(96, 96);
    Image1->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Image1->setFrameShape(QFrame::StyledPanel);
    AddCaption(g, row, 0, "Address Book Icon:", Image1);
    g->addWidget(Image1, row, 1);
    OpenBtn = Named(new QPushButton("Open", panel), "OpenBtn");
    OpenBtn->setToolTip("Open Photo to attach to Address Book Record");
    g->addWidget(OpenBtn, row++, 2, Qt::AlignLeft | Qt::AlignBottom);
    Memo1 = Named(new TMemoEdit(panel), "Memo1");
    FieldBinding::Bind(Memo1, t, "Comments", WriteMoment::OnLeaving);
    AddCaption(g, row, 0, "Address Book Comments:", Memo1);
    g->addWidget(Memo1, row++, 1, 1, 2);
    Label4 = Named(new QLabel(panel), "Label4");
    Label4->setTextFormat(Qt::PlainText);
    FieldBinding::Bind(Label4, t, "DateUpdated");
    g->addWidget(Label4, row++, 1, 1, 2);
    // Column 2 holds the Open button and the right part of the spanned edits, so it takes the
    // spare width while the icon column stays 96 wide.
    g->setColumnStretch(2, 1);
    // Rows run 0 name, 1 description, 2 icon, 3 comments, 4 date, so the comments memo takes the
    // spare height.
    g->setRowStretch(3, 1);
    // UpdateNameEditable lifts this only while the table is in Insert.
    Edit1->setReadOnly(true);

    // The three handlers are passed in the order new record, before post, after post.
    rules = std::make_unique<TRecordRules>(
        *t, [this](TClientTable &) { ClientDataSet0NewRecord(); }, [this](TClientTable &) { ClientDataSet0BeforePost(); },
        [this](TClientTable &) { ClientDataSet0AfterPost(); });
    // A state change can start or end an insert, which decides both whether the name can be typed
    // and whether an icon is shown.
    connect(t, &TClientTable::StateChanged, this, [this] {
        UpdateNameEditable();
        ShowCurrentIcon();
    });
    connect(t, &TClientTable::RecordChanged, this, [this] { ShowCurrentIcon(); });
    connect(t, &TClientTable::DataChanged, this, [this] { ShowCurrentIcon(); });

    // A double-click on the icon and the Open button run the same handler.
    connect(Image1, &TPictureControl::doubleClicked, this, [this] { Image1DblClick(); });
    connect(OpenBtn, &QPushButton::clicked, this, [this] { Image1DblClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { CloseBtnClick(); });
}

TAddrBook1::~TAddrBook1()
{
    rules.reset();   // no rule runs on the closing table
    // Without this, signals the table sends while it closes would reach ShowCurrentIcon and
    // UpdateNameEditable on controls that are about to be deleted.
    disconnect(&ClientDataSet0, nullptr, this, nullptr);
    // The controls go first, while the table they show is still there.
    qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    // No exception may leave a destructor, so a failed close is shown in a box instead.
    try {
        ClientDataSet0.Close();   // posted changes reach the file
    } catch (const std::exception &e) {
        ShowErrorBox(QString::fromStdString(e.what()));
    }
}

void TAddrBook1::FitButtons()
{
    // 60 wide, or as wide as the style's letters, border and padding need.
    for (QPushButton *b : {DeleteBtn, HelpBtn, CloseBtn}) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        opt.rect = QRect(0, 0, 60, b->sizeHint().height());
        const QRect inner = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
        // Width is max(60, text advance + 6 + the part of 60 the style spends on border and
        // padding). If contents at 60 are 48 wide, 12 px is spent: "Delete" measuring 40 px gives
        // 40 + 6 + 12 = 58, so 60 stays; text measuring 50 px gives 68.
        b->setFixedWidth(qMax(60, b->fontMetrics().horizontalAdvance(b->text()) + 6 + 60 - inner.width()));
    }
}

void TAddrBook1::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The buttons take the new style after the window.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        QTimer::singleShot(0, this, [this] { FitButtons(); });
}

void TAddrBook1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FitButtons();
    // Spontaneous show events come from the window system, such as restoring a minimized window,
    // so FormShow and its reload run only when the program itself shows the window.
    if (!event->spontaneous())
        Guarded([this] { FormShow(); });
}

void TAddrBook1::closeEvent(QCloseEvent *event)
{
    // A value still in the focused control reaches its field first, so Modified() below counts it.
    FieldBinding::CommitFocused(this);
    bool close = true;
    Guarded([&] { close = StoreOrDropBeforeClose(); });
    if (!close) {
        event->ignore();
        return;
    }
    Guarded([this] { FormClose(); });
    event->accept();   // hidden, kept for the next showing
}

bool TAddrBook1::StoreOrDropBeforeClose()
{
    TClientTable &t = ClientDataSet0;
    // Nothing unposted, or an untouched edit, lets the close go on without a question.
    if (!t.Active() || !Editing(t) || !t.Modified())
        return true;
    // Taken before Post, so the message and the focus target match what was being typed.
    const bool inserting = t.State() == DataSetState::Insert;
    QString reason;
    try {
        // ClientDataSet0BeforePost throws TableError for a blank or duplicate name; its text
        // becomes the reason shown.
        t.Post();
        return true;
    } catch (const TableError &e) {
        reason = e.text;
    } catch (const std::exception &e) {
        reason = QString::fromLocal8Bit(e.what());
    }
    const QString what = inserting ? QStringLiteral("the new address book") : QStringLiteral("the changes");
    // When Choose returns true the window stays open with the record still in edit; otherwise the
    // record is cancelled and the close goes on.
    if (Dialogs().Choose(QStringLiteral("%1\n\nGo back to finish it, or close the window and drop %2.").arg(reason, what),
                         QStringLiteral("Go Back"), QStringLiteral("Close Anyway"))) {
        // What was typed stays; the name is what a new book most often lacks.
        (inserting ? Edit1 : Edit2)->setFocus();
        return false;
    }
    t.Cancel();
    return true;
}

void TAddrBook1::FormShow()
{
    LoadBookTable();
    Edit1->setReadOnly(true);
    Edit2->setFocus();
}

// Runs on each program-made showing and again after a restore brings back the book file.
void TAddrBook1::LoadBookTable()
{
    TClientTable &t = ClientDataSet0;
    const QString path = ws.TablePath(layouts::AddrBookFile);
    // A table already open is kept as it is, rows and position included.
    if (!t.Active()) {
        t.SetFileName(path);
        // An open file elsewhere is joined, so the window works on the live rows.
        if (QFileInfo::exists(path) || TClientTable::FileIsOpen(path))
            t.Open();
        else
            t.CreateDataSet();
    }
    if (t.RecordCount() == 0)
        t.Append();
    else
        t.Edit();
    // Indexing on AddrBookName orders the grid by name, and First then selects the first book in
    // that order.
    t.SetIndexFieldNames(QStringLiteral("AddrBookName"));
    t.First();
    // The window opens browsing; an untouched append or edit leaves nothing behind.
    if (Editing(t) && !t.Modified())
        t.Cancel();
    UpdateNameEditable();
    ShowCurrentIcon();
}

// Clearing the icon and loadedKey keeps an icon loaded for the previous record from being stored
// with the new one.
void TAddrBook1::ClientDataSet0NewRecord()
{
    TClientTable &t = ClientDataSet0;
    Edit1->setReadOnly(false);
    t.FieldByName(QStringLiteral("DateCreated")).SetAsDateTime(QDateTime::currentDateTime());
    Image1->ClearPicture(0);
    loadedKey.clear();
    Edit1->setFocus();
}

void TAddrBook1::ClientDataSet0BeforePost()
{
    TClientTable &t = ClientDataSet0;
    // Contacts refer to their book by its name: one name, one book.
    const QString name = t.FieldByName(QStringLiteral("AddrBookName")).AsString();
    if (name.trimmed().isEmpty())
        throw TableError(QStringLiteral("The address book needs a name. Type one under \"Address Book Name:\"."));
    // The duplicate check is an exact comparison: "Home" and "home" are two names, and " Home"
    // differs from "Home", since only the blank check trims.
    const int nameField = t.FieldIndex(QStringLiteral("AddrBookName"));
    // In Edit the row being edited is skipped, so saving a book under its own name passes; in
    // Insert, -1 means no row is skipped.
    const int own = t.State() == DataSetState::Edit ? t.CurrentRow() : -1;
    for (int row = 0; row < t.RecordCount(); ++row) {
        if (row != own && t.RowValue(row, nameField).toString() == name)
            throw TableError(QStringLiteral("An address book named \"%1\" exists already. Please give this one "
                                            "another name.")
                                 .arg(name));
    }
    // Only an icon loaded for this very record is stored with it.
    if (Image1->HoldsLoadedPicture() && loadedKey == RecordKey(t))
        t.FieldByName(QStringLiteral("AddrBookIcon")).SetAsImage(Image1->Picture());
    // Stamped only once both checks have passed, since a throw above ends the post first.
    t.FieldByName(QStringLiteral("DateUpdated")).SetAsDateTime(QDateTime::currentDateTime());
}

// Clearing loadedKey lets the next ShowCurrentIcon show the stored field again instead of keeping
// the loaded picture.
void TAddrBook1::ClientDataSet0AfterPost()
{
    Image1->MarkStored();
    loadedKey.clear();
    Edit1->setReadOnly(true);
    Edit2->setFocus();
}

void TAddrBook1::UpdateNameEditable()
{
    // A book's name is typed only while the book is new.
    Edit1->setReadOnly(!(ClientDataSet0.Active() && ClientDataSet0.State() == DataSetState::Insert));
}

void TAddrBook1::ShowCurrentIcon()
{
    TClientTable &t = ClientDataSet0;
    // Without this, a record or data signal during the edit would replace a picture not yet posted
    // with the field's old one.
    if (Image1->HoldsLoadedPicture() && !loadedKey.isEmpty() && loadedKey == RecordKey(t) && Editing(t))
        return;   // a loaded icon waits for its post
    loadedKey.clear();
    try {
        // A new book, an empty table or a closed table shows no icon.
        if (!t.Active() || t.State() == DataSetState::Insert || t.IsEmpty()) {
            Image1->ClearPicture(0);
            return;
        }
        // An icon that cannot be read is said, naming the file; the control stays empty.
        Image1->ShowFieldPicture(t.FieldByName(QStringLiteral("AddrBookIcon")), 0);
    } catch (const std::exception &e) {
        Image1->ClearPicture(0);
        qWarning().noquote() << "showing the icon:" << e.what();
    }
}

// Loads a picture file into the control and posts it at once. Post runs ClientDataSet0BeforePost,
// which stores the picture because loadedKey was just set to this record; ClientDataSet0AfterPost
// then clears the key. Edit puts the record back into editing. On a new book with no name yet,
// Post throws the name error and the steps after it are skipped.
void TAddrBook1::Image1DblClick()
{
    Guarded([this] {
        const QString path = ws.OpenDialog1Execute(&TContactsPage::PictureFilter());
        if (path.isEmpty())
            return;
        TClientTable &t = ClientDataSet0;
        if (!t.Active())
            return;
        if (!Editing(t))
            t.Edit();
        Image1->LoadFromFile(path);   // a file that is no picture stops here, still editing
        loadedKey = RecordKey(t);
        Image1->setVisible(true);
        Image1->update();
        t.Post();
        t.Edit();
    });
}

void TAddrBook1::DeleteBtnClick()
{
    Guarded([this] {
        TClientTable &t = ClientDataSet0;
        if (!t.Active())
            return;
        // A value still in the focused control reaches the field before the name is read.
        FieldBinding::CommitFocused(this);
        // A new unposted book can still be deleted on an empty table; browsing an empty table has
        // nothing to delete.
        if (t.State() != DataSetState::Insert && t.IsEmpty())
            return;
        // The book's name as stored, blanks and all: that is what contacts refer to.
        const QString name = t.FieldByName(QStringLiteral("AddrBookName")).AsString();
        // A book still holding contacts is refused before any question is asked.
        if (ws.ChkAddressesforBook(name)) {
            Dialogs().Warning(QStringLiteral("Contacts Present in Address Book. Cannot Delete Address Book"));
            return;
        }
        if (!Dialogs().Question(QStringLiteral("Do You want to Delete - ") + name))
            return;
        t.Delete();
        // The contacts page never stays on a book that is gone.
        ws.ShowExistingBook();
    });
}

void TAddrBook1::HelpBtnClick()
{
    Guarded([this] {
        ws.FRMBOOK_FLG = true;
        ws.ShowHelpWindow();
    });
}

void TAddrBook1::CloseBtnClick() { close(); }

// The book table is written and closed, the workspace's own book table is reopened from the file
// when the file exists, and the contacts page then selects a book that exists.
void TAddrBook1::FormClose()
{
    TClientTable &t = ClientDataSet0;
    if (t.Active()) {
        // The live rows go to the file: books another table object added meanwhile stay.
        t.SaveToFile();
        t.Close();
    }
    TClientTable &books = ws.ClientDataSet0;
    const QString path = ws.TablePath(layouts::AddrBookFile);
    if (QFileInfo::exists(path)) {
        if (books.Active())
            books.Close();
        books.SetFileName(path);
        books.Open();
    }
    ws.ShowExistingBook();
}
