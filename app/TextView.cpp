/*
 * The comments close-up: Edit, Find and Help over a read-only editor with its find dialog. OpenFor
 * records the contact ID and the text as opened. writeBack passes a changed text to OnWriteBack
 * with that ID and takes it as the new baseline. It runs before switching contacts, at close, at
 * the first change to a new contact, and through WriteBackNow. NewContactStored supplies the ID
 * once the new record exists.
 */
#include "app/TextView.h"

#include "platform/Dialogs.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TTextVew1::TTextVew1(SharedFlags &sharedFlags, QWidget *parent) : QWidget(parent, Qt::Window), flags(sharedFlags)
{
    setObjectName(QStringLiteral("TextVew1"));
    setWindowTitle(QStringLiteral("View Text Close Up"));
    resize(852, 652);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setFixedHeight(40);
    auto *buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(8, 0, 8, 0);
    EditBtn = new QPushButton(QStringLiteral("Edit"), bar);
    EditBtn->setObjectName(QStringLiteral("EditBtn"));
    FindBtn = new QPushButton(QStringLiteral("Find"), bar);
    FindBtn->setObjectName(QStringLiteral("FindBtn"));
    FindBtn->setToolTip(QStringLiteral("Find Next Closest Match"));
    HelpBtn = new QPushButton(QStringLiteral("Help"), bar);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    buttons->addWidget(EditBtn);
    buttons->addWidget(FindBtn);
    buttons->addStretch();
    buttons->addWidget(HelpBtn);
    column->addWidget(bar);

    FindMemo1 = new TFindMemo(this);
    FindMemo1->setObjectName(QStringLiteral("FindMemo1"));
    FindMemo1->setAccessibleName(QStringLiteral("Comments"));
    FindMemo1->setReadOnly(true);
    column->addWidget(FindMemo1, 1);

    FindMemoDialog1 = new TFindMemoDialog(FindMemo1, this);
    FindMemoDialog1->SetTexts(FindTexts());

    // The new contact takes the text at its first change, so it is no untouched record
    // that a move would drop.
    connect(FindMemo1, &QPlainTextEdit::textChanged, this, [this] {
        // Only for the new contact (no ID), and at most once until OpenFor clears newRecordHolds.
        // The window must be shown and editable, with a text that differs from the one opened.
        if (!contactId && !newRecordHolds && isVisible() && !FindMemo1->isReadOnly() && TextChanged()) {
            newRecordHolds = true;
            Guarded([this] { writeBack(); });
        }
    });
    connect(EditBtn, &QPushButton::clicked, this, [this] { Guarded([this] { EditBtnClick(); }); });
    connect(FindBtn, &QPushButton::clicked, this, [this] { Guarded([this] { FindBtnClick(); }); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { Guarded([this] { HelpBtnClick(); }); });
}

const FindDialogTexts &TTextVew1::FindTexts()
{
    static const FindDialogTexts texts = [] {
        FindDialogTexts t;
        t.notFound = QStringLiteral("Finished searching the document. The search item was not found.");
        t.title = QStringLiteral("Find");
        t.findWhat = QStringLiteral("Find what:");
        t.caseSensitive = QStringLiteral("Case sensitive");
        t.expression = QStringLiteral("Expression");
        t.closeIfFound = QStringLiteral("Close if Found");
        t.wholeWord = QStringLiteral("Whole word Only");
        t.wrapAtEnd = QStringLiteral("Wrap at the end of file");
        t.nextFile = QStringLiteral("Continue to next file");
        t.previous = QStringLiteral("Previous");
        t.setMarker = QStringLiteral("Set Marker");
        t.close = QStringLiteral("Close");
        t.more = QStringLiteral("More");
        t.less = QStringLiteral("Less");
        t.direction = QStringLiteral("Direction");
        t.up = QStringLiteral("Up");
        t.down = QStringLiteral("Down");
        t.selection = QStringLiteral("Selection");
        return t;
    }();
    return texts;
}

void TTextVew1::OpenFor(std::optional<int> id, const QString &comments)
{
    // Example: shown for contact 5 with typed text, OpenFor(5, ...) writes the text back and does
    // not refill the editor with the given comments.
    const bool same = isVisible() && id == contactId;
    // The old contact's changed text is written before contactId is replaced, so it never lands in
    // the contact being opened.
    if (isVisible())
        Guarded([this] { writeBack(); });
    contactId = id;
    if (!same) {
        newRecordHolds = false;
        FindMemo1->clear();
        FindMemo1->ShowText(comments);
        // The baseline is taken from the editor after filling, so the editor's own form of the
        // text does not count as a change.
        openedText = FindMemo1->Text();
        FindMemo1->moveCursor(QTextCursor::Start);
    }
    // show() below gives no new showEvent for a window already visible, so the reset to read-only
    // is done here.
    if (isVisible()) {
        // Shown again for another text: starts read-only like any showing.
        FindMemo1->setReadOnly(true);
        EditBtn->setText(QStringLiteral("Edit"));
    }
    show();
    raise();
    activateWindow();
}

void TTextVew1::NewContactStored(int id)
{
    // Taken only while the window still holds the new contact; if it was reopened for a stored
    // contact, that ID stays.
    if (!contactId && isVisible())
        contactId = id;
}

bool TTextVew1::TextChanged() const { return FindMemo1->Text() != openedText; }

void TTextVew1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A restore from minimised keeps the mode the user chose.
    if (event->spontaneous())
        return;
    FindMemo1->setReadOnly(true);
    EditBtn->setText(QStringLiteral("Edit"));
}

void TTextVew1::EditBtnClick()
{
    // The caption is the mode: "Edit" means the editor is read-only now.
    if (EditBtn->text() == QLatin1String("Edit")) {
        EditBtn->setText(QStringLiteral("View"));
        FindMemo1->setReadOnly(false);
        FindMemo1->setFocus();
    } else {
        EditBtn->setText(QStringLiteral("Edit"));
        FindMemo1->setReadOnly(true);
    }
}

void TTextVew1::FindBtnClick() { FindMemoDialog1->Execute(); }

void TTextVew1::HelpBtnClick()
{
    flags.FRMMEMO_FLG = true;
    emit HelpAsked();
}

void TTextVew1::writeBack()
{
    // An unchanged text calls no OnWriteBack, so closing after only reading writes nothing.
    if (!TextChanged())
        return;
    const QString text = FindMemo1->Text();
    // Written once, also when it fails: the error is said once.
    openedText = text;
    if (OnWriteBack)
        OnWriteBack(contactId, text);
}

void TTextVew1::closeEvent(QCloseEvent *event)
{
    bool written = false;
    // written becomes true only once writeBack has returned inside Guarded.
    Guarded([&] {
        writeBack();
        written = true;
    });
    if (!written) {
        // The text has nowhere to go: the window stays, so it can still be copied.
        event->ignore();
        return;
    }
    // The find dialog is hidden too, so it does not stay up for an editor that is no longer shown.
    FindMemoDialog1->hide();
    event->accept();   // hidden, kept for the next showing
}
