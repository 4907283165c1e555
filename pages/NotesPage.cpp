#include "pages/NotesPage.h"

#include "pages/ContactsPage.h"
#include "pages/PageUtil.h"
#include "pages/PictureControl.h"
#include "pages/SharePage.h"
#include "pages/Workspace.h"
#include "platform/Dialogs.h"
#include "platform/FieldBinding.h"
#include "platform/TableGrid.h"
#include "platform/WebOpener.h"
#include "store/DateText.h"
#include "store/TextUtil.h"

#include <QEvent>
#include <QGuiApplication>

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
    Memo3 = Named(new QPlainTextEdit(Panel2), "Memo3");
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
    for (QLineEdit *e : {Edit19, Edit20, Edit21})
        e->installEventFilter(this);
    connect(Image1, &TPictureControl::doubleClicked, this, [this] { Image1DblClick(); });
    connect(OpenPhtBtn2, &QPushButton::clicked, this, [this] { Image1DblClick(); });
    connect(ViewPhtBtn2, &QPushButton::clicked, this, [this] { ViewPhtBtn2Click(); });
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
        if (t.State() != DataSetState::Insert)
            t.Edit();
        Image1->ClearPicture(0);
        Image1->LoadFromFile(path);   // a file that is no picture stops here, still editing
        t.Post();                     // the before-post rule stores the loaded picture
        t.Edit();
        Image1->setVisible(true);
    });
}

void TNotesPage::ViewPhtBtn2Click()
{
    Guarded([this] {
        if (ShowPhotoViewer)
            ShowPhotoViewer(Image1->Picture());
    });
}

QString TNotesPage::CompletedWebAddress(const QString &text)
{
    QString out = text;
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
    if (completed != text)
        field->setText(completed);
    ShellOpenURL(completed);
}

void TNotesPage::RefuseAddress(const QString &text)
{
    if (ShowStatus)
        ShowStatus(QStringLiteral("Not opened: \"%1\" is no http or https web address.").arg(text));
}

void TNotesPage::Edit19DblClick() { OpenWebField(Edit19); }
void TNotesPage::Edit20DblClick() { OpenWebField(Edit20); }
void TNotesPage::Edit21DblClick() { OpenWebField(Edit21); }

void TNotesPage::ShellOpenURL(const QString &address)
{
    const QUrl url = WebAddressOf(address);
    if (!url.isValid()) {
        RefuseAddress(address.trimmed());
        return;
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        OpenWebAddress(url);   // what the browser makes of it is not looked at
    } catch (...) {
    }
    QGuiApplication::restoreOverrideCursor();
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
    const QVariant saved = t.IsEmpty() ? QVariant() : t.Fields(0).Value();
    if (ws.Share)
        ws.Share->LoadNoteTree();
    // The rebuilt list leaves the notes on their first record: the saved note is current again.
    if (saved.isValid())
        t.Locate(QStringLiteral("ID"), saved);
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
