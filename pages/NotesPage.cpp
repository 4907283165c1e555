#include "pages/NotesPage.h"

#include "pages/PageUtil.h"
#include "pages/PictureControl.h"
#include "pages/SharePage.h"
#include "pages/Workspace.h"
#include "platform/FieldBinding.h"
#include "platform/MemoEdit.h"
#include "platform/TableGrid.h"
#include "store/DateText.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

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
    Panel2 = Named(new QWidget(Splitter4), "Panel2");
    Splitter4->addWidget(StringGrid4);
    Splitter4->addWidget(Panel2);
    Splitter4->setStretchFactor(0, 1);
    Splitter4->setStretchFactor(1, 2);

    auto *g = new QGridLayout(Panel2);
    int row = 0;
    auto edit = [&](const char *name, const char *field, const QString &caption) {
        auto *e = Named(new QLineEdit(Panel2), name);
        FieldBinding::Bind(e, t, QString::fromLatin1(field), WriteMoment::OnLeaving);
        QLabel *l = AddCaption(g, row, 0, caption, e);
        g->addWidget(e, row++, 1);
        return std::make_pair(e, l);
    };
    Edit12 = edit("Edit12", "NoteName", "Note Name:").first;
    Edit13 = edit("Edit13", "NoteDescription", "Note Description:").first;
    Memo3 = Named(new TMemoEdit(Panel2), "Memo3");
    FieldBinding::Bind(Memo3, t, "Note", WriteMoment::OnLeaving);
    AddCaption(g, row, 0, "Note:", Memo3);
    g->addWidget(Memo3, row, 1);
    g->setRowStretch(row++, 1);
    auto [e19, l26] = edit("Edit19", "URL1", "URL 1:");
    auto [e20, l27] = edit("Edit20", "URL2", "URL 2:");
    auto [e21, l28] = edit("Edit21", "URL3", "URL 3:");
    Edit19 = e19;
    Edit20 = e20;
    Edit21 = e21;
    Label26 = Named(l26, "Label26");
    Label27 = Named(l27, "Label27");
    Label28 = Named(l28, "Label28");
    Label12 = Named(new QLabel(Panel2), "Label12");
    Label12->setTextFormat(Qt::PlainText);
    FieldBinding::Bind(Label12, t, "LastUpdated");
    g->addWidget(Label12, row++, 1);

    Image1 = Named(new TPictureControl(Panel2), "Image1");
    Image1->setMinimumSize(200, 160);
    Image1->setVisible(false);
    g->addWidget(Image1, 0, 2, 3, 2);
    OpenPhtBtn2 = Named(new QPushButton("Open", Panel2), "OpenPhtBtn2");
    ViewPhtBtn2 = Named(new QPushButton("View", Panel2), "ViewPhtBtn2");
    g->addWidget(OpenPhtBtn2, 3, 2);
    g->addWidget(ViewPhtBtn2, 3, 3);
    g->setColumnStretch(1, 1);

    t->OnNewRecord = [this](TClientTable &) { ClientDataSet3NewRecord(); };
    t->BeforePost = [this](TClientTable &) { ClientDataSet3BeforePost(); };
    t->AfterPost = [this](TClientTable &) {
        Image1->MarkStored();
        shownKey = RecordKey(ws.ClientDataSet3);
    };
    connect(Edit12, &QLineEdit::textChanged, this, [this] { ShowPictureIfMoved(); });
    connect(t, &TClientTable::RecordChanged, this, [this] { ShowPictureIfMoved(); });
    connect(t, &TClientTable::StateChanged, this, [this] { ShowPictureIfMoved(); });
}

void TNotesPage::FocusField(const QString &name)
{
    if (auto *w = findChild<QWidget *>(name))
        w->setFocus();
}

void TNotesPage::ClientDataSet3NewRecord()
{
    TClientTable &t = ws.ClientDataSet3;
    Image1->ClearPicture(0xFFF0F8FF);
    shownKey = RecordKey(t);
    if (ws.SKIP_FLG)
        return;
    t.Fields(1).SetAsString(QStringLiteral("New Note"));
    t.Fields(8).SetAsString(datetext::NowText());
}

void TNotesPage::ClientDataSet3BeforePost()
{
    if (ws.SKIP_FLG)
        return;
    TClientTable &t = ws.ClientDataSet3;
    if (Image1->HoldsLoadedPicture())
        t.Fields(7).SetAsImage(Image1->Picture());
    t.Fields(8).SetAsString(datetext::NowText());
}

void TNotesPage::TSaveBtnClick()
{
    TClientTable &t = ws.ClientDataSet3;
    const DataSetState st = t.State();
    if ((st == DataSetState::Edit || st == DataSetState::Insert) && Image1->HoldsLoadedPicture())
        t.Fields(7).SetAsImage(Image1->Picture());
    t.Post();
    t.SaveToFile();
    if (ws.Share)
        ws.Share->LoadNoteTree();
}

void TNotesPage::ShowPictureIfMoved()
{
    if (RecordKey(ws.ClientDataSet3) != shownKey)
        Edit12Change();
}

void TNotesPage::Edit12Change()
{
    TClientTable &t = ws.ClientDataSet3;
    shownKey = RecordKey(t);
    Image1->setVisible(false);
    try {
        if (!t.Active() || (t.IsEmpty() && t.State() != DataSetState::Insert))
            return;
        TField pic = t.Fields(7);
        if (pic.IsNull() || t.State() == DataSetState::Insert) {
            Image1->ClearPicture(0xFFF0F8FF);
            return;
        }
        Image1->ShowRecordPicture(pic.AsImage());
        Image1->setVisible(true);
    } catch (const std::exception &) {
        // A stored picture that cannot be shown leaves the control hidden.
        Image1->ClearPicture(0xFFF0F8FF);
    }
}
