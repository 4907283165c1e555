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

const QString kAskDelete = QStringLiteral("Do You want to Delete the Current Record  ?");
const QString kAskDeleteNamed = QStringLiteral("Do You want to Delete the Current Record ");

bool HasValue(TClientTable &t, const char *field) { return !t.FieldByName(QLatin1String(field)).IsNull(); }
QString Text(TClientTable &t, const char *field) { return t.FieldByName(QLatin1String(field)).AsString(); }

void ShowWindow(QWidget *win)
{
    if (!win)
        return;
    win->show();
    win->raise();
    win->activateWindow();
}

}   // namespace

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
        const auto handler = b.handler;
        connect(b.button, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
    }
    connect(w.TabControl1, &QTabWidget::currentChanged, this, [this] { Guarded([this] { TabControl1Change(); }); });

    // The photo menu and the planner menu belong to their pages; the help-only menu is ours.
    PopupMenu1 = w.Contacts->PopupMenu1;
    mnuHelp = w.Contacts->mnuHelp;
    PopupMenu3 = w.Schedule->PopupMenu3;
    PopupMenu2 = new QMenu(&w);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    mnuHelp2 = PopupMenu2->addAction(QStringLiteral("Help"));
    mnuHelp2->setObjectName(QStringLiteral("mnuHelp2"));
    for (QAction *a : {mnuHelp, mnuHelp2})
        connect(a, &QAction::triggered, this, [this] { mnuHelpClick(); });

    QWidget *const helpMenuOwners[] = {w.Notes ? w.Notes->Splitter4 : nullptr, w.Letters ? w.Letters->Splitter2 : nullptr,
                                       w.ListBox1};
    for (QWidget *owner : helpMenuOwners) {
        if (!owner)
            continue;
        owner->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(owner, &QWidget::customContextMenuRequested, this,
                [this, owner](const QPoint &pos) { PopupMenu2->popup(owner->mapToGlobal(pos)); });
    }
}

void TToolbar::ConnectCloseUp(TTextVew1 *closeUp)
{
    closeUp->OnWriteBack = [this](std::optional<int> id, const QString &text) { WriteBackComments(id, text); };
    connect(w.Contacts, &TContactsPage::NewContactStored, closeUp, &TTextVew1::NewContactStored);
    connect(closeUp, &TTextVew1::HelpAsked, this, [this] { w.ShowHelpWindow(); });
}

TToolbar::Page TToolbar::Shown() const
{
    QWidget *page = w.TabControl1->currentWidget();
    if (page == w.Contacts)
        return Page::Contacts;
    if (page == w.Schedule)
        return Page::Schedule;
    if (page == w.Notes)
        return Page::Notes;
    if (page == w.Letters)
        return Page::Letters;
    return Page::Options;
}

TRecordPage *TToolbar::ShownRecordPage() const { return dynamic_cast<TRecordPage *>(w.TabControl1->currentWidget()); }

TClientTable *TToolbar::ShownTable() const
{
    TRecordPage *page = ShownRecordPage();
    return page ? &page->Table() : nullptr;
}

void TToolbar::Command(const std::function<void()> &body)
{
    w.CommitFocusedField();
    Guarded(body);
}

bool TToolbar::Ask(const QString &question) { return AskMessageWin(w, &w, question); }

// ---------------------------------------------------------------- page change

void TToolbar::TabControl1Change()
{
    QWidget *const recordButtons[] = {w.TAddBtn, w.TEditBtn, w.TSaveBtn, w.TPreviousBtn, w.TNextBtn};
    if (w.Schedule)
        w.Schedule->SetCalendarVisible(false);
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

    const Page page = Shown();
    if (page == Page::Schedule) {
        w.Schedule->SetCalendarVisible(true);
        w.Label11->setVisible(true);
        w.Label11->raise();
        for (QWidget *b : recordButtons)
            b->setVisible(false);
        w.PlaceToolButton(w.TDeleteBtn, w.ToolButtonPlace(w.TMenuBtn) + w.TMenuBtn->width() + 4);
    } else if (page == Page::Options && w.ADDRCHANGE_FLG && w.Share) {
        w.Share->LoadAddressLists();
    }
}

// ---------------------------------------------------------------- record commands

void TToolbar::TAddBtnClick()
{
    Command([this] {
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
        const Page page = Shown();
        if (page == Page::Schedule)
            return;
        if (TClientTable *t = ShownTable())
            t->Prior();
    });
}

void TToolbar::TNextBtnClick()
{
    Command([this] {
        const Page page = Shown();
        if (page == Page::Schedule)
            return;
        if (TClientTable *t = ShownTable())
            t->Next();
    });
}

QString TToolbar::DeleteQuestion() const
{
    const Page page = Shown();
    TClientTable *t = ShownTable();
    if (!t || !t->Active() || (t->IsEmpty() && t->State() != DataSetState::Insert))
        return kAskDelete;
    switch (page) {
    case Page::Contacts:
        if (HasValue(*t, "FirstName") && HasValue(*t, "LastName"))
            return kAskDeleteNamed + Text(*t, "FirstName") + QLatin1Char(' ') + Text(*t, "LastName") + QStringLiteral(" ?");
        break;
    case Page::Notes:
        if (HasValue(*t, "NoteName"))
            return kAskDeleteNamed + Text(*t, "NoteName") + QStringLiteral(" ?");
        break;
    case Page::Schedule:   // named by the schedule page, after the planner's selected item
    case Page::Letters:
    case Page::Options:
        break;
    }
    return kAskDelete;
}

void TToolbar::DeleteOnSchedule()
{
    // The page asks about the planner's selected item and deletes its record.
    w.Schedule->DeleteSelected([this](const QString &question) { return Ask(question); });
}

void TToolbar::TDeleteBtnClick()
{
    Command([this] {
        const Page page = Shown();
        if (page == Page::Schedule) {
            DeleteOnSchedule();
            return;
        }
        TClientTable *t = ShownTable();
        if (t && (!t->Active() || (t->IsEmpty() && t->State() != DataSetState::Insert)))
            return;   // no record to delete
        // A new record is only discarded, whatever happens while the question is open.
        const bool inserting = t && t->State() == DataSetState::Insert;
        if (!Ask(DeleteQuestion()) || !t)
            return;
        if (inserting)
            t->Cancel();
        else
            t->Delete();
        t->SaveToFile();
        switch (page) {
        case Page::Contacts:
            if (w.ClientDataSet1b.Active())
                w.ClientDataSet1b.Refresh();
            w.ADDRCHANGE_FLG = true;
            break;
        case Page::Notes:
            if (w.Share)
                w.Share->LoadNoteTree();
            break;
        default:
            break;
        }
    });
}

// ---------------------------------------------------------------- windows and menus

void TToolbar::TPrntBtnClick()
{
    Command([this] {
        TPrntPrmpt1 *p = w.PrntPrmpt1();
        if (!p)
            return;
        ShowWindow(p);
        QWidget *tab = nullptr;
        switch (Shown()) {
        case Page::Contacts:
            tab = p->TabItem1;
            break;
        case Page::Schedule:
            tab = p->TabItem2;
            break;
        case Page::Notes:
            tab = p->TabItem3;
            break;
        case Page::Letters:
            tab = p->TabItem4;
            break;
        case Page::Options:
            tab = p->TabItem5;
            break;
        }
        if (tab)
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
        QMenu *menu = Shown() == Page::Schedule ? PopupMenu3 : PopupMenu1;
        if (menu)
            menu->popup(QPoint(100, 100));
    });
}

// ---------------------------------------------------------------- comments close-up

void TToolbar::WriteBackComments(std::optional<int> contactId, const QString &text)
{
    TClientTable &t = w.ClientDataSet1;
    if (!t.Active())
        throw TableError(QStringLiteral("The comments cannot be written back: the contacts are closed."));
    const QString comments = QStringLiteral("Comments");
    // The contact on the page: its comments field takes the text and shows it at once;
    // it is posted like any other edit ("Save", a move, the program's close).
    if (!contactId) {
        if (t.State() != DataSetState::Insert)
            t.Append();   // the new contact is gone: the text starts another one
        t.FieldByName(comments).SetAsString(text);
        return;
    }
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
    if (w.MadeTextVew1() && w.MadeTextVew1()->isVisible())
        w.MadeTextVew1()->close();
}
