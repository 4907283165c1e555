/*
 * Builds the Notes page: a vertical splitter with the notes grid above a scrolling TFormPanel. The
 * panel's edits, memo and last-change label are bound to fields of ClientDataSet3, and it also
 * holds a picture control with Open and View buttons. PlaceNoteControls places the controls at
 * each Resized signal of the panel and sets the panel's least size. The record rules fill in a new
 * note and store a loaded picture before posting. shownKey remembers which record's picture is
 * shown, so ShowPictureIfMoved reloads the picture only after the current record changes. Double
 * clicks on the three URL fields complete and open a web address, and refusals go out through
 * StatusShown.
 */
#include "pages/NotesPage.h"

#include "pages/ContactsPage.h"
#include "pages/FormPanel.h"
#include "pages/PageUtil.h"
#include "pages/PictureControl.h"
#include "pages/Workspace.h"
#include "platform/Dialogs.h"
#include "platform/FieldBinding.h"
#include "platform/MemoEdit.h"
#include "platform/TableGrid.h"
#include "platform/WebOpener.h"
#include "store/DateText.h"
#include "store/TextUtil.h"

#include <QDebug>
#include <QEvent>
#include <QGuiApplication>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <tuple>

using layouts::NoteField;

TNotesPage::TNotesPage(TWorkspace &workspace, QWidget *parent) : QWidget(parent), ws(workspace)
{
    setObjectName("TabNotes");
    TClientTable *t = &ws.ClientDataSet3;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Splitter4 = Named(new QSplitter(Qt::Vertical, this), "Splitter4");
    outer->addWidget(Splitter4);
    StringGrid4 = Named(new TableGrid(Splitter4), "StringGrid4");
    StringGrid4->SetTable(t);
    // Cells are edited through this page's own field bindings.
    StringGrid4->SetBindingRoot(this);
    auto *panel = Named(new TFormPanel, "Panel2");
    Panel2 = panel;
    Splitter4->addWidget(StringGrid4);
    // Holder puts the panel into its scroll area, and the splitter holds that area, not the panel
    // itself.
    Splitter4->addWidget(panel->Holder("ScrollBox2"));
    Splitter4->setStretchFactor(0, 1);
    // Extra height goes to the grid and the panel keeps its size. Neither side can be collapsed,
    // and the grid keeps at least 60 pixels.
    Splitter4->setStretchFactor(1, 0);
    Splitter4->setChildrenCollapsible(false);
    StringGrid4->setMinimumHeight(60);

    // The controls in the order Tab visits them; PlaceNoteControls places them.
    auto caption = [&](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, Panel2);
        l->setBuddy(buddy);
        // The caption text without colons names the control for accessibility; for example, "Note
        // Name:" gives "Note Name".
        buddy->setAccessibleName(QString(text).remove(QLatin1Char(':')).trimmed());
        return l;
    };
    auto edit = [&](const char *name, const char *field, const QString &text) {
        auto *e = Named(new QLineEdit(Panel2), name);
        FieldBinding::Bind(e, t, QString::fromLatin1(field), WriteMoment::OnLeaving);
        return std::make_pair(e, caption(text, e));
    };
    QLabel *nameCaption = nullptr;
    QLabel *descCaption = nullptr;
    std::tie(Edit12, nameCaption) = edit("Edit12", "NoteName", "Note Name:");
    std::tie(Edit13, descCaption) = edit("Edit13", "NoteDescription", "Note Description:");
    Memo3 = Named(new TMemoEdit(Panel2), "Memo3");
    FieldBinding::Bind(Memo3, t, "Note", WriteMoment::OnLeaving);
    memoCaption = caption("Note:", Memo3);
    captions = {nameCaption, descCaption, memoCaption};
    std::tie(Edit19, Label26) = edit("Edit19", "URL1", "URL 1:");
    std::tie(Edit20, Label27) = edit("Edit20", "URL2", "URL 2:");
    std::tie(Edit21, Label28) = edit("Edit21", "URL3", "URL 3:");
    Named(Label26, "Label26");
    Named(Label27, "Label27");
    Named(Label28, "Label28");
    Label12 = Named(new QLabel(Panel2), "Label12");
    Label12->setTextFormat(Qt::PlainText);
    // Bound with no write moment, the label only shows when the note was last changed.
    FieldBinding::Bind(Label12, t, "LastUpdated");

    Image1 = Named(new TPictureControl(Panel2), "Image1");
    // The picture stays hidden until a record with a readable picture is shown.
    Image1->setVisible(false);
    OpenPhtBtn2 = Named(new QPushButton("Open", Panel2), "OpenPhtBtn2");
    ViewPhtBtn2 = Named(new QPushButton("View", Panel2), "ViewPhtBtn2");
    connect(panel, &TFormPanel::Resized, this, [this] { PlaceNoteControls(); });

    rules = std::make_unique<TRecordRules>(
        *t, [this](TClientTable &) { ClientDataSet3NewRecord(); }, [this](TClientTable &) { ClientDataSet3BeforePost(); },
        [this](TClientTable &) {
            Image1->MarkStored();
            shownKey = RecordKey(ws.ClientDataSet3);
        });
    for (QLineEdit *e : {Edit19, Edit20, Edit21})
        e->installEventFilter(this);
    connect(Image1, &TPictureControl::doubleClicked, this, [this] { Image1DblClick(); });
    connect(OpenPhtBtn2, &QPushButton::clicked, this, [this] { Image1DblClick(); });
    connect(ViewPhtBtn2, &QPushButton::clicked, this, [this] { ViewPhtBtn2Click(); });
    // A new name, a record change or a state change may mean another record is current.
    // ShowPictureIfMoved compares keys, so only a real move reloads the picture.
    connect(Edit12, &QLineEdit::textChanged, this, [this] { ShowPictureIfMoved(); });
    connect(t, &TClientTable::RecordChanged, this, [this] { ShowPictureIfMoved(); });
    connect(t, &TClientTable::StateChanged, this, [this] { ShowPictureIfMoved(); });
}

void TNotesPage::FocusField(const QString &name)
{
    if (auto *w = findChild<QWidget *>(name))
        w->setFocus();
}

bool TNotesPage::eventFilter(QObject *watched, QEvent *event)
{
    // Double clicks on the URL fields open their address. The event still reaches the field
    // afterwards.
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == Edit19)
            Edit19DblClick();
        else if (watched == Edit20)
            Edit20DblClick();
        else if (watched == Edit21)
            Edit21DblClick();
    }
    return QWidget::eventFilter(watched, event);
}

void TNotesPage::Image1DblClick()
{
    Guarded([this] {
        const QString path = ws.OpenDialog1Execute(&TContactsPage::PictureFilter());
        if (path.isEmpty())
            return;
        TClientTable &t = ws.ClientDataSet3;
        // A record being inserted stays in Insert; any other record is put into editing.
        if (t.State() != DataSetState::Insert)
            t.Edit();
        // The picture is cleared first, so a file that fails to load does not leave the old
        // picture in the control.
        Image1->ClearPicture(0);
        Image1->LoadFromFile(path);   // a file that is no picture stops here, still editing
        t.Post();                     // the before-post rule stores the loaded picture
        // Editing starts again after the post, so the user goes on editing the same note.
        t.Edit();
        Image1->setVisible(true);
    });
}

void TNotesPage::ViewPhtBtn2Click()
{
    Guarded([this] { emit PhotoViewAsked(Image1->Picture()); });
}

QString TNotesPage::CompletedWebAddress(const QString &text)
{
    QString out = text;
    // Blank text comes back unchanged.
    if (text.trimmed().isEmpty())
        return out;
    if (LastCharPos(out, QLatin1Char('.')) < 0)
        out = text.trimmed() + QStringLiteral(".com");
    const QString trimmed = out.trimmed();
    if (!trimmed.startsWith(QLatin1String("http"), Qt::CaseInsensitive) &&
        !trimmed.startsWith(QLatin1String("www"), Qt::CaseInsensitive))
        out = QStringLiteral("http://") + trimmed;
    return out;
}

void TNotesPage::OpenWebField(QLineEdit *field)
{
    const QString text = field->text();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    // What the user typed decides whether it is a web address at all; one that is not
    // opens nothing and leaves the field as it was.
    const QString typed = LastCharPos(trimmed, QLatin1Char('.')) < 0 ? trimmed + QStringLiteral(".com") : trimmed;
    if (!WebAddressOf(typed).isValid()) {
        RefuseAddress(trimmed);
        return;
    }
    const QString completed = CompletedWebAddress(text);
    // Only a changed text is put back into the field.
    if (completed != text)
        field->setText(completed);
    ShellOpenURL(completed);
}

void TNotesPage::RefuseAddress(const QString &text)
{
    // The message is kept, so a later successful open can withdraw exactly this text.
    refusalShown = QStringLiteral("Not opened: \"%1\" is no http or https web address.").arg(text);
    emit StatusShown(refusalShown);
}

void TNotesPage::Edit19DblClick() { OpenWebField(Edit19); }
void TNotesPage::Edit20DblClick() { OpenWebField(Edit20); }
void TNotesPage::Edit21DblClick() { OpenWebField(Edit21); }

void TNotesPage::ShellOpenURL(const QString &address)
{
    const QUrl url = WebAddressOf(address);
    // The address is checked again here, whatever the caller has already checked.
    if (!url.isValid()) {
        RefuseAddress(address.trimmed());
        return;
    }
    // An earlier refusal no longer stands for what the user does now.
    if (!refusalShown.isEmpty())
        emit StatusWithdrawn(refusalShown);
    refusalShown.clear();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Any exception from opening is swallowed, so the override cursor is always restored.
    try {
        OpenWebAddress(url);   // what the browser makes of it is not looked at
    } catch (...) {}
    QGuiApplication::restoreOverrideCursor();
}

void TNotesPage::ClientDataSet3NewRecord()
{
    TClientTable &t = ws.ClientDataSet3;
    // A new note starts with an empty picture and its key recorded. This happens even when
    // SKIP_FLG stops the default name and time.
    Image1->ClearPicture(0xFFF0F8FF);
    shownKey = RecordKey(t);
    if (ws.SKIP_FLG)
        return;
    t.Fields(NoteField::NoteName).SetAsString(QStringLiteral("New Note"));
    t.Fields(NoteField::LastUpdated).SetAsString(datetext::NowText());
}

void TNotesPage::ClientDataSet3BeforePost()
{
    if (ws.SKIP_FLG)
        return;
    TClientTable &t = ws.ClientDataSet3;
    // Only a picture loaded into the control is stored; otherwise the picture field keeps what it
    // had.
    if (Image1->HoldsLoadedPicture())
        t.Fields(NoteField::Picture1).SetAsImage(Image1->Picture());
    t.Fields(NoteField::LastUpdated).SetAsString(datetext::NowText());
}

TClientTable &TNotesPage::Table() const { return ws.ClientDataSet3; }

QString TNotesPage::DeleteQuestion() const
{
    TClientTable &t = Table();
    // With no current record, or a note with no name, the page's generic question is used.
    if (!HasCurrentRecord(t) || t.Fields(NoteField::NoteName).IsNull())
        return TRecordPage::DeleteQuestion();
    return DeleteQuestionNaming(t.Fields(NoteField::NoteName).AsString());
}

void TNotesPage::RecordDeleted()
{
    // The notes go on from their first note.
    if (ws.ClientDataSet3.Active())
        ws.ClientDataSet3.First();
}

void TNotesPage::AddRecord()
{
    // The picture is cleared before Append, so the previous note's picture is not shown for the
    // new one.
    Image1->ClearPicture(0);
    ws.ClientDataSet3.Append();
    FocusFirstField();
}

void TNotesPage::EditRecord()
{
    ws.ClientDataSet3.Edit();
    Edit13->setFocus(Qt::OtherFocusReason);
}

void TNotesPage::FocusFirstField() { Edit12->setFocus(Qt::OtherFocusReason); }

void TNotesPage::TSaveBtnClick()
{
    TClientTable &t = ws.ClientDataSet3;
    const DataSetState st = t.State();
    // A picture loaded while editing or inserting is put into its field before Post.
    if ((st == DataSetState::Edit || st == DataSetState::Insert) && Image1->HoldsLoadedPicture())
        t.Fields(NoteField::Picture1).SetAsImage(Image1->Picture());
    t.Post();
    t.SaveToFile();
}

void TNotesPage::ShowPictureIfMoved()
{
    if (RecordKey(ws.ClientDataSet3) != shownKey)
        Edit12Change();
}

void TNotesPage::Edit12Change()
{
    TClientTable &t = ws.ClientDataSet3;
    // The key is taken first, so this call counts as having shown the current record even when it
    // returns early.
    shownKey = RecordKey(t);
    Image1->setVisible(false);
    try {
        // An inactive table, or an empty one that is not inserting, leaves the picture hidden.
        if (!t.Active() || (t.IsEmpty() && t.State() != DataSetState::Insert))
            return;
        if (t.State() == DataSetState::Insert) {
            Image1->ClearPicture(0xFFF0F8FF);
            return;
        }
        // A stored picture that cannot be read is said, naming the file; the control stays hidden.
        Image1->setVisible(Image1->ShowFieldPicture(t.Fields(NoteField::Picture1), 0xFFF0F8FF));
    } catch (const std::exception &e) {
        // Any error clears the picture and is logged, and the control stays hidden.
        Image1->ClearPicture(0xFFF0F8FF);
        qWarning().noquote() << "showing the picture:" << e.what();
    }
}

namespace {

constexpr int kMargin = 8;          // around the panel's controls
constexpr int kPanelHeight = 450;   // the panel's height under the notes grid
constexpr int kMinMemo = 60;        // the note keeps at least this height

}   // namespace

void TNotesPage::ResizeNotePanel()
{
    PlaceNoteControls();
    // The grid takes what the panel leaves; a panel that needs more than its height keeps it.
    const int total = Splitter4->height() - Splitter4->handleWidth();
    // A least height above 450, set by PlaceNoteControls, wins over 450.
    const int panelH = qMax(kPanelHeight, Panel2->minimumHeight());
    Splitter4->setSizes({qMax(StringGrid4->minimumHeight(), total - panelH), panelH});
}

// Puts the last-change label 4 pixels below the third URL field and keeps its x.
void TNotesPage::ShowPlacement() { Label12->move(Label12->x(), Edit21->y() + Edit21->height() + 4); }

// Widths follow the panel's width P; rows and heights follow the letters of the style, so a
// style with larger letters keeps every text whole (the panel scrolls below its least size).
// The picture and its buttons stand in the caption column under "Note:".
void TNotesPage::PlaceNoteControls()
{
    const int P = Panel2->width();
    const int H = Panel2->height();
    const int eh = LineHeight(Edit12);
    const int lh = Label12->fontMetrics().height() + 4;
    const int btnH = LineHeight(OpenPhtBtn2);
    // Rows are at least 30 pixels apart. A 24-pixel line height gives a pitch of 30, and a
    // 28-pixel one gives 34.
    const int pitch = qMax(30, eh + 6);
    int captionW = 0;
    for (QLabel *l : captions)
        captionW = qMax(captionW, l->sizeHint().width());
    // The field column starts after the widest caption and at least 120 in. A caption 100 wide
    // gives max(120, 114) = 120, while one 200 wide gives 214.
    const int L = qMax(120, kMargin + captionW + 6);
    // With P = 600 and L = 120, the fields are min(455, 472) = 455 wide.
    const int fieldW = qMin(P - 145, P - kMargin - L);
    int urlCaptionW = 0;
    for (QLabel *l : {Label26, Label27, Label28})
        urlCaptionW = qMax(urlCaptionW, l->sizeHint().width());
    // The URL fields start after their own captions and at least 55 in, so they can begin left of
    // the fields above.
    const int urlL = qMax(55, kMargin + urlCaptionW + 4);
    const int urlW = qMin(P - 65, P - 10 - urlL);

    Edit12->setGeometry(L, kMargin, fieldW, eh);
    Edit13->setGeometry(L, kMargin + pitch, fieldW, eh);
    const int memoTop = kMargin + 2 * pitch;
    // Below the note: three web addresses and the time of the last change.
    const int tail = 3 * (9 + eh) + 9 + lh + kMargin;
    // The memo must be tall enough for the picture column beside it: caption, two buttons and at
    // least 40 for the picture. With lh = 20 and btnH = 24 that comes to 120.
    const int memoLeast = qMax(kMinMemo, lh + 4 + 2 * (btnH + 4) + 40);
    // With H = 450 and memoTop = 68, memoH = max(120, min(210, 246)) = 210.
    const int memoH = qMax(memoLeast, qMin(H - 240, H - memoTop - tail));
    Memo3->setGeometry(L, memoTop, fieldW, memoH);
    const int memoBottom = memoTop + memoH;
    QLineEdit *const urls[] = {Edit19, Edit20, Edit21};
    QLabel *const urlCaptions[] = {Label26, Label27, Label28};
    int top = memoBottom + 9;
    for (int i = 0; i < 3; ++i) {
        urls[i]->setGeometry(urlL, top, urlW, eh);
        // Each URL caption is centred vertically on its field.
        urlCaptions[i]->setGeometry(kMargin, top + (eh - lh) / 2, urlL - kMargin - 4, lh);
        top += eh + 9;
    }
    Label12->setGeometry(urlL, top, urlW, lh);
    for (QLabel *l : captions) {
        QWidget *buddy = l->buddy();
        // Captions line up with their buddy's top. The one-line captions are centred on their
        // field, and the memo caption sits at the memo's top.
        l->setGeometry(kMargin, buddy->y() + (l == memoCaption ? 0 : (eh - lh) / 2), L - kMargin - 4, lh);
    }

    // The picture under the "Note:" caption, "Open" and "View" under the picture.
    const int colW = L - 2 * kMargin;
    const int viewTop = memoBottom - btnH;
    const int openTop = viewTop - 4 - btnH;
    const int picTop = memoTop + lh + 4;
    ViewPhtBtn2->setGeometry(kMargin, viewTop, colW, btnH);
    OpenPhtBtn2->setGeometry(kMargin, openTop, colW, btnH);
    // The picture fills the column between its caption and the Open button. Its height never goes
    // negative when the memo is short.
    Image1->setGeometry(kMargin, picTop, colW, qMax(0, openTop - 4 - picTop));

    // With L = 120 and urlL = 55, the least width is max(295, 215) = 295.
    const int leastW = qMax(L + 150 + 25, urlL + 150 + 10);
    const int leastH = memoTop + memoLeast + tail;
    // Panel2 was made as a TFormPanel in the constructor, so the cast holds. The least height
    // includes the memo's least height, so the panel scrolls rather than squeezing the memo.
    static_cast<TFormPanel *>(Panel2)->SetLeastSize(QSize(leastW, leastH));
}
