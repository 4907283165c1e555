/*
 * Builds the Letters page: a vertical splitter with the letters grid above a grid-layout panel.
 * The panel's line edits, memo and combos are bound to fields of the workspace's ClientDataSet10;
 * the date edit and the top-margin spin box are not bound. The record rules fill in a new letter's
 * name, description, creation time and combo parts, and stamp LastUpdated before each post.
 * CurrentLetter reads the shown controls into a TLetter, and CMBADDRChange copies a contact's
 * address into the current letter. A double click on the memo loads its text from a file decoded
 * by LetterBodyText.
 */
#include "pages/LettersPage.h"

#include "pages/PageUtil.h"
#include "pages/Workspace.h"
#include "platform/DateEdit.h"
#include "platform/Dialogs.h"
#include "platform/FieldBinding.h"
#include "platform/MemoEdit.h"
#include "platform/TableGrid.h"
#include "store/DateText.h"
#include "store/FileCheck.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStringDecoder>
#include <QVBoxLayout>
#include <stdexcept>

using layouts::LetterField;

TLettersPage::TLettersPage(TWorkspace &workspace, QWidget *parent) : QWidget(parent), ws(workspace)
{
    setObjectName("TabLetters");
    TClientTable *t = &ws.ClientDataSet10;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Splitter2 = Named(new QSplitter(Qt::Vertical, this), "Splitter2");
    outer->addWidget(Splitter2);
    StringGrid2 = Named(new TableGrid(Splitter2), "StringGrid2");
    StringGrid2->SetTable(t);
    // Cells are edited through this page's own field bindings.
    StringGrid2->SetBindingRoot(this);
    auto *panel = Named(new QWidget(Splitter2), "Panel3");
    Splitter2->addWidget(StringGrid2);
    Splitter2->addWidget(panel);
    // The grid takes one third of any extra height and the panel two thirds.
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setStretchFactor(1, 2);

    auto *g = new QGridLayout(panel);
    auto line = [&](const char *name, const char *field) {
        auto *e = Named(new QLineEdit(panel), name);
        // Line edits write their field when they are left, as typing does.
        FieldBinding::Bind(e, t, QString::fromLatin1(field), WriteMoment::OnLeaving);
        return e;
    };
    auto combo = [&](const char *name, const QStringList &items, bool editable) {
        auto *c = Named(new QComboBox(panel), name);
        c->setEditable(editable);
        // An editable combo does not add typed text to its list; the text goes only to the bound
        // field.
        if (editable)
            c->setInsertPolicy(QComboBox::NoInsert);
        c->addItems(items);
        return c;
    };

    // Left column: the letter itself.
    Edit42 = line("Edit42", "LetterName");
    AddCaption(g, 0, 0, "Letter Name:", Edit42);
    g->addWidget(Edit42, 0, 1);
    Edit14 = line("Edit14", "LetterDesc");
    AddCaption(g, 1, 0, "Letter Description:", Edit14);
    g->addWidget(Edit14, 1, 1);
    Memo2 = Named(new TMemoEdit(panel), "Memo2");
    Memo2->setToolTip("Enter or paste Letter Text Here.");
    Memo2->setAccessibleName("Letter Text");
    FieldBinding::Bind(Memo2, t, "LetterBody", WriteMoment::OnLeaving);
    g->addWidget(Memo2, 2, 0, 9, 2);

    // Right column: return address and letter parts.
    Edit43 = line("Edit43", "FrmLtrName");
    AddCaption(g, 0, 2, "LastName:", Edit43);
    g->addWidget(Edit43, 0, 3, 1, 3);
    Edit44 = line("Edit44", "FrmLtAName");
    AddCaption(g, 1, 2, "FirstName:", Edit44);
    g->addWidget(Edit44, 1, 3, 1, 3);
    Edit45 = line("Edit45", "FrmLtrAddress");
    AddCaption(g, 2, 2, "Address:", Edit45);
    g->addWidget(Edit45, 2, 3, 1, 3);
    Edit47 = line("Edit47", "FrmLtrCity");
    AddCaption(g, 3, 2, "City, State, Zip:", Edit47);
    g->addWidget(Edit47, 3, 3);
    Edit46 = line("Edit46", "FrmLtrState");
    Edit46->setAccessibleName("State");
    g->addWidget(Edit46, 3, 4);
    Edit48 = line("Edit48", "FrmLtrZip");
    Edit48->setAccessibleName("Zip");
    g->addWidget(Edit48, 3, 5);

    CMBSALTNFMT = combo("CMBSALTNFMT", {"Lastname, Firstname", "Firstname Lastname", "Salutation + Lastname"}, false);
    // Fixed-choice combos write as soon as the choice changes. The editable closing combo writes
    // when it is left, like the line edits.
    FieldBinding::Bind(CMBSALTNFMT, t, "frmLtrSalFmt", WriteMoment::AtOnce);
    AddCaption(g, 4, 2, "Salutation Format:", CMBSALTNFMT);
    g->addWidget(CMBSALTNFMT, 4, 3, 1, 3);
    CMBGRTCLN = combo("CMBGRTCLN", {"Dear", "Attention", "Grettings", "Welcome", "To Whom it may concern"}, false);
    CMBGRTCLN->setAccessibleName("Greeting");
    FieldBinding::Bind(CMBGRTCLN, t, "FrmLtrGrt", WriteMoment::AtOnce);
    g->addWidget(CMBGRTCLN, 5, 3, 1, 2);
    CMBSALPNC = combo("CMBSALPNC", {",", ":"}, false);
    CMBSALPNC->setAccessibleName("Punctuation");
    FieldBinding::Bind(CMBSALPNC, t, "FrmLtrPunc", WriteMoment::AtOnce);
    g->addWidget(CMBSALPNC, 5, 5);
    CMBCLOSE = combo("CMBCLOSE", {"Sincerely", "Regards", "Best Regards", "Yours Truly", "Thank you"}, true);
    CMBCLOSE->setToolTip("Select Closing");
    FieldBinding::Bind(CMBCLOSE, t, "FrmLtrClose", WriteMoment::OnLeaving);
    AddCaption(g, 6, 2, "Regards/Sincerely:", CMBCLOSE);
    g->addWidget(CMBCLOSE, 6, 3, 1, 3);
    Edit50 = line("Edit50", "FrmLtrSingtre");
    Edit50->setToolTip("Print Signiture");
    AddCaption(g, 7, 2, "Signature:", Edit50);
    g->addWidget(Edit50, 7, 3, 1, 3);

    DateEdit1x = Named(new DateEdit(panel), "DateEdit1x");
    AddCaption(g, 8, 2, "Letter Date:", DateEdit1x);
    g->addWidget(DateEdit1x, 8, 3, 1, 3);
    SPNINCHTOP = Named(new QDoubleSpinBox(panel), "SPNINCHTOP");
    // The margin runs from 0 to 2 inches in tenths and starts at 1, matching TLetter's default
    // TopInches.
    SPNINCHTOP->setRange(0.0, 2.0);
    SPNINCHTOP->setSingleStep(0.1);
    SPNINCHTOP->setDecimals(1);
    SPNINCHTOP->setValue(1.0);
    SPNINCHTOP->setToolTip("Set Inches from top of page to start printing ");
    AddCaption(g, 9, 2, "Inches from Top:", SPNINCHTOP);
    g->addWidget(SPNINCHTOP, 9, 3);
    // Column 1, the letter text, takes three parts of any spare width and column 3 takes one. Row
    // 10, the last one the memo spans, takes the spare height, so the memo grows.
    g->setColumnStretch(1, 3);
    g->setColumnStretch(3, 1);
    g->setRowStretch(10, 1);

    // Mouse double clicks on a plain text edit arrive at its viewport, not at the edit itself, so
    // the filter watches the viewport.
    Memo2->viewport()->installEventFilter(this);

    // The rules call this page's new-record and before-post handlers for its table. The page owns
    // them, so they last exactly as long as the page.
    rules = std::make_unique<TRecordRules>(
        *t, [this](TClientTable &) { ClientDataSet10NewRecord(); }, [this](TClientTable &) { ClientDataSet10BeforePost(); });
}

void TLettersPage::FocusField(const QString &name)
{
    // A name that matches no child widget does nothing.
    if (auto *w = findChild<QWidget *>(name))
        w->setFocus();
}

TLetter TLettersPage::CurrentLetter() const
{
    TLetter letter;
    letter.Date = DateEdit1x->Date();
    letter.TopInches = SPNINCHTOP->value();
    letter.ReturnLastName = Edit43->text().trimmed();
    letter.ReturnFirstName = Edit44->text().trimmed();
    letter.ReturnAddress = Edit45->text().trimmed();
    letter.ReturnCity = Edit47->text().trimmed();
    letter.ReturnState = Edit46->text().trimmed();
    letter.ReturnZip = Edit48->text().trimmed();
    letter.Greeting = CMBGRTCLN->currentText().trimmed();
    // currentIndex is -1 when no entry is selected, the same as TLetter's default NameFormat.
    letter.NameFormat = CMBSALTNFMT->currentIndex();
    letter.Punctuation = CMBSALPNC->currentText();
    // The body is not trimmed, so leading spaces and blank lines survive.
    letter.Body = MemoText(Memo2);
    letter.Closing = CMBCLOSE->currentText().trimmed();
    letter.Signature = Edit50->text().trimmed();
    return letter;
}

void TLettersPage::SelectFirstComboItems()
{
    CMBGRTCLN->setCurrentIndex(0);
    CMBCLOSE->setCurrentIndex(0);
    CMBSALPNC->setCurrentIndex(0);
    CMBSALTNFMT->setCurrentIndex(0);
}

void TLettersPage::ClientDataSet10NewRecord()
{
    TClientTable &t = ws.ClientDataSet10;
    // With WKCOUNTER at 7, the new letter is named "New Letter7" and described as "New Letter 7
    // Description".
    const QString n = QString::number(ws.WKCOUNTER);
    t.Fields(LetterField::LetterName).SetAsString(QStringLiteral("New Letter") + n);
    t.Fields(LetterField::LetterDesc).SetAsString(QStringLiteral("New Letter ") + n + QStringLiteral(" Description"));
    t.Fields(LetterField::DateCreated).SetAsString(datetext::NowText());
    // The first entries the combos show are the new letter's values, so a letter saved at
    // once prints with them (written by the rule, they do not count as a change).
    const std::pair<int, QComboBox *> parts[] = {{LetterField::FrmLtrGrt, CMBGRTCLN},
                                                 {LetterField::FrmLtrClose, CMBCLOSE},
                                                 {LetterField::FrmLtrPunc, CMBSALPNC},
                                                 {LetterField::frmLtrSalFmt, CMBSALTNFMT}};
    // itemText(0) is used rather than the current text, so a combo left on another entry by the
    // last letter does not carry that entry into the new one. SelectFirstComboItems then makes the
    // combos show the same entries.
    for (const auto &[field, combo] : parts)
        t.Fields(field).SetAsString(combo->itemText(0));
    SelectFirstComboItems();
}

bool TLettersPage::eventFilter(QObject *watched, QEvent *event)
{
    // Only a double click on the memo's viewport is acted on. The event still goes on to the base
    // filter afterwards.
    if (event->type() == QEvent::MouseButtonDblClick && watched == Memo2->viewport())
        Memo2DblClick();
    return QWidget::eventFilter(watched, event);
}

void TLettersPage::CMBADDRChange(const QVariant &contact)
{
    // No entry chosen (the list is empty or being rebuilt): no contact, no change.
    if (!contact.isValid())
        return;
    // The chosen ID is kept in the options even when no contact has it.
    ws.Options.FRMLTRADDRID = contact.toInt();
    // The second cursor reads the live rows: contacts posted and not yet written too.
    ws.OpenContactsCursor();
    TClientTable &c = ws.ClientDataSet1b;
    // The cursor is ordered by ID before the contact is looked up.
    c.SetIndexFieldNames(QStringLiteral("ID"));
    if (c.Locate(QStringLiteral("ID"), QVariant(ws.Options.FRMLTRADDRID))) {
        TClientTable &letter = ws.ClientDataSet10;
        // The current letter is put into editing before its address fields are set.
        letter.Edit();
        // Contact field -> letter field; a value longer than the letter field is cut to its size.
        using C = layouts::ContactField;
        using L = LetterField;
        const std::pair<int, int> copy[] = {{C::LastName, L::FrmLtrName},   {C::FirstName, L::FrmLtAName},
                                            {C::Address, L::FrmLtrAddress}, {C::City, L::FrmLtrCity},
                                            {C::StateProv, L::FrmLtrState}, {C::ZipCode, L::FrmLtrZip}};
        // A null contact field leaves the letter's value as it was rather than clearing it.
        for (const auto &[from, to] : copy)
            if (!c.Fields(from).IsNull())
                letter.Fields(to).SetAsString(c.Fields(from).AsString());
    }
    // The second cursor is closed again whether or not the contact was found.
    if (c.Active())
        c.Close();
}

QString TLettersPage::LetterBodyText(const QByteArray &bytes)
{
    // The raw size is checked first, so a file that is too big is refused before any decoding.
    if (bytes.size() > MaxValueBytes)
        throw std::runtime_error("The file is larger than a letter can hold.");
    QString text;
    const auto starts = [&](const char *bom, int n) { return bytes.startsWith(QByteArray::fromRawData(bom, n)); };
    // A UTF-8 byte-order mark is skipped and the rest is decoded as UTF-8.
    if (starts("\xEF\xBB\xBF", 3)) {
        text = QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    } else if (starts("\xFF\xFE", 2) || starts("\xFE\xFF", 2)) {
        QStringDecoder decode(starts("\xFF\xFE", 2) ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                              QStringDecoder::Flag::Stateless);
        text = decode(bytes.mid(2));
    } else {
        // Without a mark, any zero byte means the data is not text.
        if (bytes.contains('\0'))
            throw std::runtime_error("The file is not a text file.");
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8(bytes);
        // Bytes that are not valid UTF-8 are read again as Latin-1, which accepts every byte.
        if (utf8.hasError())
            text = QString::fromLatin1(bytes);
    }
    // Decoded text can still contain U+0000, for example from UTF-16, and that is refused as well.
    if (text.contains(QChar(0)))
        throw std::runtime_error("The file is not a text file.");
    // CRLF is replaced before lone CR, or each CRLF would become two line ends. For example,
    // "a\r\nb\r\n" becomes "a\nb\n", and after the one final line end is dropped it is "a\nb".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // The limit is checked again on the UTF-8 size, because Latin-1 or UTF-16 input can need more
    // bytes in UTF-8 than it had in the file.
    if (text.toUtf8().size() > MaxValueBytes)
        throw std::runtime_error("The file is larger than a letter can hold.");
    return text;
}

QString TLettersPage::ReadLetterBodyFile(const QString &path)
{
    QFile f;
    QString why;
    // A named pipe or a device is refused before anything waits on it.
    if (!filecheck::OpenPicked(path, &f, &why))
        throw std::runtime_error(
            QStringLiteral("Cannot open file \"%1\": %2.").arg(QDir::toNativeSeparators(path), why).toStdString());
    // The size of the opened file is checked before readAll, so an oversized file is never read
    // into memory.
    if (f.size() > MaxValueBytes)
        throw std::runtime_error(QStringLiteral("The file \"%1\" is larger than a letter can hold.")
                                     .arg(QDir::toNativeSeparators(path))
                                     .toStdString());
    const QByteArray bytes = f.readAll();
    // A decoding error is thrown again with the file's path in front of its message.
    try {
        return LetterBodyText(bytes);
    } catch (const std::exception &e) {
        throw std::runtime_error(
            QStringLiteral("\"%1\": %2").arg(QDir::toNativeSeparators(path), QString::fromUtf8(e.what())).toStdString());
    }
}

void TLettersPage::Memo2DblClick()
{
    Guarded([this] {
        // No filter of its own: the dialog opens as its last use left it.
        const QString path = ws.OpenDialog1Execute(nullptr);
        // A cancelled dialog gives an empty path and leaves the memo as it is.
        if (path.isEmpty())
            return;
        // A read or decode error leaves this lambda before the memo is touched.
        const QString text = ReadLetterBodyFile(path);
        // Reaches the letter's field like typed text, when the memo is left.
        SetMemoText(Memo2, text);
    });
}

void TLettersPage::ClientDataSet10BeforePost()
{
    // Every post of a letter stamps the current date and time as its last update.
    ws.ClientDataSet10.Fields(LetterField::LastUpdated).SetAsDateTime(QDateTime::currentDateTime());
}

TClientTable &TLettersPage::Table() const { return ws.ClientDataSet10; }

void TLettersPage::AddRecord()
{
    // The new record is appended first, and then the letter name gets the focus for typing.
    ws.ClientDataSet10.Append();
    FocusFirstField();
}

void TLettersPage::EditRecord()
{
    // Editing keeps the current letter and puts the focus on its description, not its name.
    ws.ClientDataSet10.Edit();
    Edit14->setFocus(Qt::OtherFocusReason);
}

void TLettersPage::FocusFirstField() { Edit42->setFocus(Qt::OtherFocusReason); }

void TLettersPage::TSaveBtnClick()
{
    TClientTable &t = ws.ClientDataSet10;
    // Post comes first, so the edited record is in the table when the table is saved.
    t.Post();
    t.SaveToFile();
}
