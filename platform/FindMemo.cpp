/*
 * Provides a monospace, non-wrapping plain-text editor that highlights the cursor's line and found
 * matches, plus a modeless find dialog that searches it. The dialog reads its check boxes and
 * radio buttons at each search, and search turns them into QTextDocument find flags or a regular
 * expression. FindNext selects the next match, while MarkAll hands every match to the editor as
 * markers. Execute records the memo's selection as the scope that the Selection option uses, so it
 * comes before scoped searches. Any text change clears the markers, and each cursor move rebuilds
 * the highlights.
 */
#include "platform/FindMemo.h"

#include "platform/Dialogs.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

TFindMemo::TFindMemo(QWidget *parent) : TMemoEdit(parent)
{
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    auto monospace = [](const QFont &font) {
        const QFontMetricsF m(font);
        // Equal advances for 'i' and 'W' show the font is truly monospace; when a substitute font
        // is not, the system fixed font is used.
        return m.horizontalAdvance(u'i') == m.horizontalAdvance(u'W');
    };
    if (!monospace(f))
        f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    setFont(f);
    // Tab stops depend on the font just set; changeEvent keeps them in step with later font
    // changes.
    applyTabStops();
    // Tab types a tab character instead of moving focus.
    setTabChangesFocus(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TFindMemo::refreshHighlights);
    // Any edit clears the markers, since the stored cursors no longer stand for the matches found.
    connect(this, &QPlainTextEdit::textChanged, this, &TFindMemo::ClearMarkers);
    refreshHighlights();
}

void TFindMemo::ShowText(const QString &text)
{
    SetText(text);
    // SoftBreaks is queried after SetText, so the wrap mode follows the text just shown.
    setLineWrapMode(SoftBreaks().empty() ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
}

// If a blank is 7.2 pixels wide, tab stops fall every 28.8 pixels.
void TFindMemo::applyTabStops() { setTabStopDistance(4 * QFontMetricsF(font()).horizontalAdvance(u' ')); }

void TFindMemo::changeEvent(QEvent *event)
{
    TMemoEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        applyTabStops();
}

void TFindMemo::SetMarkers(const QList<QTextCursor> &found)
{
    markers = found;
    refreshHighlights();
}

void TFindMemo::ClearMarkers()
{
    // An empty list returns early, so plain typing does not rebuild the highlights on every
    // keystroke.
    if (markers.isEmpty())
        return;
    markers.clear();
    refreshHighlights();
}

void TFindMemo::refreshHighlights()
{
    QList<QTextEdit::ExtraSelection> list;
    QTextEdit::ExtraSelection line;
    // The current line is tinted 5% darker than the palette's alternate base.
    line.format.setBackground(palette().alternateBase().color().darker(105));
    line.format.setProperty(QTextFormat::FullWidthSelection, true);
    line.cursor = textCursor();
    // The selection is cleared so the line entry paints only the full-width tint.
    line.cursor.clearSelection();
    list << line;
    for (const QTextCursor &c : markers) {
        QTextEdit::ExtraSelection mark;
        mark.format.setBackground(QColor(255, 230, 120));
        mark.cursor = c;
        list << mark;
    }
    setExtraSelections(list);
}

TFindMemoDialog::TFindMemoDialog(TFindMemo *target, QWidget *parent) : QDialog(parent), memo(target)
{
    setObjectName(QStringLiteral("FindMemoDialog1"));
    setModal(false);

    auto *grid = new QGridLayout(this);
    findWhatLabel = new QLabel(this);
    FindWhat = new QLineEdit(this);
    FindWhat->setObjectName(QStringLiteral("FindWhat"));
    findWhatLabel->setBuddy(FindWhat);
    grid->addWidget(findWhatLabel, 0, 0);
    grid->addWidget(FindWhat, 0, 1);

    auto *options = new QVBoxLayout;
    CaseSensitive = new QCheckBox(this);
    CaseSensitive->setObjectName(QStringLiteral("CaseSensitive"));
    CloseIfFound = new QCheckBox(this);
    CloseIfFound->setObjectName(QStringLiteral("CloseIfFound"));
    options->addWidget(CaseSensitive);
    options->addWidget(CloseIfFound);
    grid->addLayout(options, 1, 0, 1, 2);

    // The extra options sit in one widget so showMore can hide or show them together.
    extra = new QWidget(this);
    auto *extraLayout = new QGridLayout(extra);
    extraLayout->setContentsMargins(0, 0, 0, 0);
    Expression = new QCheckBox(extra);
    Expression->setObjectName(QStringLiteral("Expression"));
    WholeWord = new QCheckBox(extra);
    WholeWord->setObjectName(QStringLiteral("WholeWord"));
    WrapAtEnd = new QCheckBox(extra);
    WrapAtEnd->setObjectName(QStringLiteral("WrapAtEnd"));
    NextFile = new QCheckBox(extra);
    NextFile->setObjectName(QStringLiteral("NextFile"));
    NextFile->setEnabled(false);   // one document only
    Selection = new QCheckBox(extra);
    Selection->setObjectName(QStringLiteral("Selection"));
    Direction = new QGroupBox(extra);
    Direction->setObjectName(QStringLiteral("Direction"));
    Up = new QRadioButton(Direction);
    Up->setObjectName(QStringLiteral("Up"));
    Down = new QRadioButton(Direction);
    Down->setObjectName(QStringLiteral("Down"));
    Down->setChecked(true);
    auto *dirLayout = new QHBoxLayout(Direction);
    dirLayout->addWidget(Up);
    dirLayout->addWidget(Down);
    extraLayout->addWidget(Expression, 0, 0);
    extraLayout->addWidget(WholeWord, 1, 0);
    extraLayout->addWidget(WrapAtEnd, 2, 0);
    extraLayout->addWidget(NextFile, 3, 0);
    extraLayout->addWidget(Selection, 4, 0);
    extraLayout->addWidget(Direction, 0, 1, 3, 1);
    grid->addWidget(extra, 2, 0, 1, 2);

    auto *buttons = new QVBoxLayout;
    FindButton = new QPushButton(this);
    FindButton->setObjectName(QStringLiteral("FindButton"));
    // As default button, Find runs when Enter is pressed in the search field.
    FindButton->setDefault(true);
    PreviousButton = new QPushButton(this);
    PreviousButton->setObjectName(QStringLiteral("PreviousButton"));
    MarkerButton = new QPushButton(this);
    MarkerButton->setObjectName(QStringLiteral("MarkerButton"));
    CloseButton = new QPushButton(this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    MoreButton = new QPushButton(this);
    MoreButton->setObjectName(QStringLiteral("MoreButton"));
    for (QPushButton *b : {FindButton, PreviousButton, MarkerButton, CloseButton, MoreButton})
        buttons->addWidget(b);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 2, 3, 1);

    connect(FindButton, &QPushButton::clicked, this, [this] { Guarded([this] { FindNext(false); }); });
    connect(PreviousButton, &QPushButton::clicked, this, [this] { Guarded([this] { FindNext(true); }); });
    connect(MarkerButton, &QPushButton::clicked, this, [this] { Guarded([this] { MarkAll(); }); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    // isVisibleTo works before the dialog is shown, so the button toggles correctly at any time.
    connect(MoreButton, &QPushButton::clicked, this, [this] { showMore(!extra->isVisibleTo(this)); });
    // The dialog starts collapsed.
    showMore(false);
}

void TFindMemoDialog::SetTexts(const FindDialogTexts &t)
{
    texts = t;
    setWindowTitle(t.title);
    findWhatLabel->setText(t.findWhat);
    CaseSensitive->setText(t.caseSensitive);
    Expression->setText(t.expression);
    CloseIfFound->setText(t.closeIfFound);
    WholeWord->setText(t.wholeWord);
    WrapAtEnd->setText(t.wrapAtEnd);
    NextFile->setText(t.nextFile);
    Selection->setText(t.selection);
    Direction->setTitle(t.direction);
    Up->setText(t.up);
    Down->setText(t.down);
    // The Find button reuses the title text.
    FindButton->setText(t.title);
    PreviousButton->setText(t.previous);
    MarkerButton->setText(t.setMarker);
    CloseButton->setText(t.close);
    // Re-applies the current state so the More/Less caption takes the new texts.
    showMore(extra->isVisibleTo(this));
}

void TFindMemoDialog::showMore(bool more)
{
    extra->setVisible(more);
    // texts is empty until SetTexts runs, so the caption is blank before then.
    MoreButton->setText(more ? texts.less : texts.more);
    adjustSize();
}

void TFindMemoDialog::Execute()
{
    const QTextCursor c = memo->textCursor();
    if (c.hasSelection()) {
        scopeStart = c.selectionStart();
        scopeEnd = c.selectionEnd();
    } else {
        // Without a selection, both limits are -1, which turns the scope off in FindNext and
        // MarkAll.
        scopeStart = scopeEnd = -1;
    }
    // selectedText marks line breaks with U+2029, so a selection spanning lines is not copied as
    // the search text.
    if (c.hasSelection() && !c.selectedText().contains(QChar::ParagraphSeparator))
        FindWhat->setText(c.selectedText());
    show();
    raise();
    activateWindow();
    FindWhat->setFocus();
    FindWhat->selectAll();
}

QTextCursor TFindMemoDialog::search(const QTextCursor &from, bool backward) const
{
    QTextDocument::FindFlags flags;
    if (backward)
        flags |= QTextDocument::FindBackward;
    if (WholeWord->isChecked())
        flags |= QTextDocument::FindWholeWords;
    if (CaseSensitive->isChecked())
        flags |= QTextDocument::FindCaseSensitively;
    if (Expression->isChecked()) {
        // The pattern gets the case option from the check box; the flags also carry
        // FindCaseSensitively.
        QRegularExpression re(FindWhat->text(),
                              CaseSensitive->isChecked() ? QRegularExpression::NoPatternOption
                                                         : QRegularExpression::CaseInsensitiveOption);
        if (!re.isValid())
            return {};
        return memo->document()->find(re, from, flags);
    }
    return memo->document()->find(FindWhat->text(), from, flags);
}

bool TFindMemoDialog::FindNext(bool reverse)
{
    if (FindWhat->text().isEmpty())
        return false;
    // Up and the reverse request cancel each other; with Up checked, Previous searches down.
    const bool backward = Up->isChecked() != reverse;
    const bool scoped = Selection->isChecked() && scopeStart >= 0;
    QTextCursor from = memo->textCursor();
    if (scoped) {
        // Searching starts after the selection going forward and before it going backward, so the
        // current match is not found again.
        int pos = backward ? from.selectionStart() : from.selectionEnd();
        if (from.selectionStart() == scopeStart && from.selectionEnd() == scopeEnd)
            pos = backward ? scopeEnd : scopeStart;   // the scope itself is still selected
        // The clamp keeps the start inside the scope.
        from.setPosition(std::clamp(pos, scopeStart, scopeEnd));
    } else if (backward) {
        from.setPosition(from.selectionStart());
    } else {
        from.setPosition(from.selectionEnd());
    }
    auto inScope = [&](const QTextCursor &c) {
        // A match counts only when it lies wholly inside the scope.
        return !c.isNull() && (!scoped || (c.selectionStart() >= scopeStart && c.selectionEnd() <= scopeEnd));
    };
    QTextCursor found = search(from, backward);
    if (!inScope(found) && WrapAtEnd->isChecked()) {
        QTextCursor restart(memo->document());
        if (scoped)
            restart.setPosition(backward ? scopeEnd : scopeStart);
        else
            restart.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        found = search(restart, backward);
    }
    if (!inScope(found)) {
        Dialogs().Warning(texts.notFound);
        return false;
    }
    memo->setTextCursor(found);
    if (CloseIfFound->isChecked())
        hide();
    return true;
}

int TFindMemoDialog::MarkAll()
{
    QList<QTextCursor> found;
    if (!FindWhat->text().isEmpty()) {
        QTextCursor c(memo->document());
        for (;;) {
            // Each search starts from the previous match, so the loop moves through the document.
            c = search(c, false);
            // An empty match, such as from a pattern that matches nothing, ends the loop because
            // it would not advance.
            if (c.isNull() || c.selectionStart() == c.selectionEnd())
                break;
            // Matches outside the scope are skipped, but searching goes on past them.
            if (Selection->isChecked() && scopeStart >= 0 && (c.selectionStart() < scopeStart || c.selectionEnd() > scopeEnd))
                continue;
            found << c;
        }
    }
    // An empty list also replaces old markers, clearing them.
    memo->SetMarkers(found);
    if (found.isEmpty())
        Dialogs().Warning(texts.notFound);
    return int(found.size());
}
