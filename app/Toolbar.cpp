/*
 * Wires the main window's toolbar buttons, its page tabs and the help menu items to handlers that
 * act on the main window held in `w`. Each button handler goes through Command, which first
 * commits the focused field and then runs the body through Guarded. The record commands (add,
 * edit, delete, prior, next) go to the TRecordPage shown in TabControl1, which is null on a tab
 * that is not a record page. TabControl1Change tells the pages which one is shown and rearranges
 * the toolbar for it. WriteBackComments puts a close-up's text into a contact, either on
 * ClientDataSet1 or through the look-up cursor ClientDataSet1b.
 */
#include "app/Toolbar.h"

#include "app/HelpWin.h"
#include "app/LarkdexM.h"
#include "app/MessageWin.h"
#include "app/TextView.h"
#include "pages/ContactsPage.h"
#include "pages/LettersPage.h"
#include "pages/NotesPage.h"
#include "pages/PictureControl.h"
#include "pages/SchedulePage.h"
#include "pages/SharePage.h"
#include "platform/Dialogs.h"
#include "platform/MonthCalendar.h"
#include "printing/PrntPrmpt.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>

namespace {

// A null window is ignored; show, raise and activate in that order bring a window to the front
// even when it is already open.
void ShowWindow(QWidget *win)
{
    if (!win)
        return;
    win->show();
    win->raise();
    win->activateWindow();
}

}   // namespace

// Toolbar buttons that the window lacks are skipped. A click calls its handler directly, and each
// handler wraps its own work in Command.
TToolbar::TToolbar(TLark1 &mainWindow) : QObject(&mainWindow), w(mainWindow)
{
    setObjectName(QStringLiteral("Toolbar"));
    const struct {
        QToolButton *button;
        void (TToolbar::*handler)();
    } buttons[] = {{w.TAddBtn, &TToolbar::TAddBtnClick},       {w.TEditBtn, &TToolbar::TEditBtnClick},
                   {w.TDeleteBtn, &TToolbar::TDeleteBtnClick}, {w.TPreviousBtn, &TToolbar::TPreviousBtnClick},
                   {w.TNextBtn, &TToolbar::TNextBtnClick},     {w.TPrntBtn, &TToolbar::TPrntBtnClick},
                   {w.HelpBtn, &TToolbar::HelpBtnClick},       {w.TMenuBtn, &TToolbar::TMenuBtnClick}};
    for (const auto &b : buttons) {
        if (!b.button)
            continue;
        // The member pointer is copied out so that the lambda keeps its value after the loop
        // variable is gone.
        const auto handler = b.handler;
        connect(b.button, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
    }
    // A page change goes through Guarded alone; unlike a button command, it does not commit the
    // focused field first.
    connect(w.TabControl1, &QTabWidget::currentChanged, this, [this] { Guarded([this] { TabControl1Change(); }); });

    // The photo menu and the planner menu belong to their pages; the help-only menu is ours.
    PopupMenu1 = w.Contacts->PopupMenu1;
    // This line and the one above dereference w.Contacts and w.Schedule without a check, so both
    // pages must exist before the toolbar is made.
    mnuHelp = w.Contacts->mnuHelp;
    PopupMenu3 = w.Schedule->PopupMenu3;
    // The menu is parented to the main window, so Qt deletes it with the window.
    PopupMenu2 = new QMenu(&w);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    mnuHelp2 = PopupMenu2->addAction(QStringLiteral("Help"));
    mnuHelp2->setObjectName(QStringLiteral("mnuHelp2"));
    for (QAction *a : {mnuHelp, mnuHelp2})
        connect(a, &QAction::triggered, this, [this] { mnuHelpClick(); });

    // A missing Notes or Letters page gives a null entry, and the loop skips any null owner,
    // ListBox1 included.
    QWidget *const helpMenuOwners[] = {w.Notes ? w.Notes->Splitter4 : nullptr, w.Letters ? w.Letters->Splitter2 : nullptr,
                                       w.ListBox1};
    for (QWidget *owner : helpMenuOwners) {
        if (!owner)
            continue;
        // With CustomContextMenu, Qt sends the click position in the owner's own coordinates, so
        // it is mapped to global coordinates before the menu pops up.
        owner->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(owner, &QWidget::customContextMenuRequested, this,
                [this, owner](const QPoint &pos) { PopupMenu2->popup(owner->mapToGlobal(pos)); });
    }
}

void TToolbar::ConnectCloseUp(TTextVew1 *closeUp)
{
    // The close-up hands its text back through this callback rather than writing to the table
    // itself.
    closeUp->OnWriteBack = [this](std::optional<int> id, const QString &text) { WriteBackComments(id, text); };
    connect(w.Contacts, &TContactsPage::NewContactStored, closeUp, &TTextVew1::NewContactStored);
    connect(closeUp, &TTextVew1::HelpAsked, this, [this] { w.ShowHelpWindow(); });
}

// Returns null when no tab is current or the current tab is not a TRecordPage, for example the
// options page.
TRecordPage *TToolbar::ShownRecordPage() const { return dynamic_cast<TRecordPage *>(w.TabControl1->currentWidget()); }

// Committing first makes sure a half-typed value reaches the table before the command moves,
// deletes, prints or edits.
void TToolbar::Command(const std::function<void()> &body)
{
    w.CommitFocusedField();
    Guarded(body);
}

bool TToolbar::Ask(const QString &question) { return AskMessageWin(w, &w, question); }

// ---------------------------------------------------------------- page change

void TToolbar::TabControl1Change()
{
    // These five are hidden on pages without record buttons; TDeleteBtn stays visible but is
    // moved.
    QWidget *const recordButtons[] = {w.TAddBtn, w.TEditBtn, w.TSaveBtn, w.TPreviousBtn, w.TNextBtn};
    TRecordPage *const page = ShownRecordPage();
    // Every other record page is told it is hidden before the shown page is told it is shown.
    for (int i = 0; i < w.TabControl1->count(); ++i)
        if (auto *other = dynamic_cast<TRecordPage *>(w.TabControl1->widget(i)); other && other != page)
            other->PageChanged(false);
    if (page)
        page->PageChanged(true);
    // The full record layout is restored first, so leaving a page without record buttons brings
    // everything back; the branch below then narrows it.
    w.Label11->setVisible(false);
    for (QWidget *b : recordButtons)
        b->setVisible(true);
    w.PlaceToolButton(w.TDeleteBtn, 184);
    w.TAddBtn->setText(QStringLiteral("Add"));
    w.TEditBtn->setText(QStringLiteral("Edit"));
    w.TSaveBtn->setText(QStringLiteral("Save"));
    w.TDeleteBtn->setText(QStringLiteral("Delete"));
    w.TPreviousBtn->setText(QStringLiteral("Prior"));
    w.TNextBtn->setText(QStringLiteral("Next"));

    if (page && !page->HasRecordButtons()) {
        w.Label11->setVisible(true);
        w.Label11->raise();
        for (QWidget *b : recordButtons)
            b->setVisible(false);
        // Delete sits just right of Menu with a gap of 4: Menu placed at 300 and 40 wide puts
        // Delete at 344.
        w.PlaceToolButton(w.TDeleteBtn, w.ToolButtonPlace(w.TMenuBtn) + w.TMenuBtn->width() + 4);
    } else if (!page && w.ADDRCHANGE_FLG && w.Share) {
        w.Share->LoadAddressLists();
    }
}

// ---------------------------------------------------------------- record commands

void TToolbar::TAddBtnClick()
{
    Command([this] {
        // With no record page shown, Add does nothing.
        if (TRecordPage *page = ShownRecordPage())
            page->AddRecord();
    });
}

void TToolbar::TEditBtnClick()
{
    Command([this] {
        if (TRecordPage *page = ShownRecordPage())
            page->EditRecord();
    });
}

void TToolbar::TPreviousBtnClick()
{
    Command([this] {
        // Prior and Next move the page's table only on pages that have record buttons.
        if (TRecordPage *page = ShownRecordPage(); page && page->HasRecordButtons())
            page->Table().Prior();
    });
}

void TToolbar::TNextBtnClick()
{
    Command([this] {
        if (TRecordPage *page = ShownRecordPage(); page && page->HasRecordButtons())
            page->Table().Next();
    });
}

void TToolbar::TDeleteBtnClick()
{
    Command([this] {
        // The page receives Ask as a callback, so the page decides whether and what to confirm.
        if (TRecordPage *page = ShownRecordPage())
            page->DeleteRecord([this](const QString &question) { return Ask(question); });
        else
            Ask(TRecordPage::UnnamedDeleteQuestion());   // asked, and nothing to delete
    });
}

// ---------------------------------------------------------------- windows and menus

void TToolbar::TPrntBtnClick()
{
    Command([this] {
        // If the print window cannot be had, the command ends quietly.
        TPrntPrmpt1 *p = w.PrntPrmpt1();
        if (!p)
            return;
        ShowWindow(p);
        // The print window's tabs in the order of the topics; the "Options" page prints labels.
        QWidget *const tabs[] = {p->TabItem1, p->TabItem2, p->TabItem3, p->TabItem4, p->TabItem5};
        const TRecordPage *page = ShownRecordPage();
        // The topic's integer value indexes the five tabs and must stay within 0..4. A null tab
        // leaves the print window's current tab as it was.
        if (QWidget *tab = tabs[int(page ? page->PrintTopic() : TPrintTopic::Labels)])
            p->TabControl1->setCurrentWidget(tab);
    });
}

void TToolbar::HelpBtnClick()
{
    Command([this] { w.ShowHelpWindow(); });
}

void TToolbar::mnuHelpClick()
{
    Command([this] { w.ShowHelpWindow(); });
}

void TToolbar::TMenuBtnClick()
{
    Command([this] {
        const TRecordPage *page = ShownRecordPage();
        // The page's own command menu is preferred; otherwise the contact photo menu opens, always
        // at the fixed screen point (100, 100).
        QMenu *menu = page && page->CommandMenu() ? page->CommandMenu() : PopupMenu1;
        if (menu)
            menu->popup(QPoint(100, 100));
    });
}

// ---------------------------------------------------------------- comments close-up

void TToolbar::WriteBackComments(std::optional<int> contactId, const QString &text)
{
    TClientTable &t = w.ClientDataSet1;
    // With the contacts table closed, nothing is written and a TableError is thrown.
    if (!t.Active())
        throw TableError(QStringLiteral("The comments cannot be written back: the contacts are closed."));
    const QString comments = QStringLiteral("Comments");
    // The contact on the page: its comments field takes the text and shows it at once;
    // it is posted like any other edit ("Save", a move, the program's close).
    if (!contactId) {
        // If a new record is already being inserted, the text goes into it; otherwise Append
        // starts a fresh record. Nothing is posted here.
        if (t.State() != DataSetState::Insert)
            t.Append();   // the new contact is gone: the text starts another one
        t.FieldByName(comments).SetAsString(text);
        return;
    }
    // IsEmpty is checked before the ID is read. When the current record is the one the text is
    // for, it is edited in place and left unposted so the page shows it.
    if (t.State() != DataSetState::Insert && !t.IsEmpty() && t.FieldByName(QStringLiteral("ID")).AsInteger() == *contactId) {
        t.Edit();
        t.FieldByName(comments).SetAsString(text);
        return;
    }
    // Another contact (or one outside the book shown): through the look-up cursor.
    w.OpenContactsCursor();
    TClientTable &c = w.ClientDataSet1b;
    if (!c.Locate(QStringLiteral("ID"), QVariant(*contactId)))
        throw TableError(QStringLiteral("The comments cannot be written back: the contact they were opened for "
                                        "has been deleted."));
    c.Edit();
    c.FieldByName(comments).SetAsString(text);
    c.Post();
}

void TToolbar::MainWindowClosing()
{
    // A close-up that was made and is still visible is closed; a hidden one, or one never made, is
    // left alone.
    if (w.MadeTextVew1() && w.MadeTextVew1()->isVisible())
        w.MadeTextVew1()->close();
}
