#pragma once
// A plain-text editor for long texts (monospace, the cursor's line highlighted, tab
// stops of four blanks, Tab types a tab) and its find dialog.

#include "platform/MemoEdit.h"

#include <QDialog>
#include <QList>
#include <QTextCursor>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TFindMemo : public TMemoEdit {
    Q_OBJECT
public:
    explicit TFindMemo(QWidget *parent = nullptr);

    // Shows the text. Lines are not wrapped, but a line too long to lay out whole is held in
    // pieces: then the lines wrap at the editor's width, so that the pieces read as one line.
    void ShowText(const QString &text);

    void SetMarkers(const QList<QTextCursor> &found);   // highlighted until cleared
    void ClearMarkers();
    QList<QTextCursor> Markers() const { return markers; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyTabStops();   // four blanks of the current font
    void refreshHighlights();
    QList<QTextCursor> markers;
};

// Captions and messages of the find dialog (set by the window that uses it).
struct FindDialogTexts {
    QString notFound;
    QString title, findWhat, caseSensitive, expression, closeIfFound, wholeWord, wrapAtEnd, nextFile, previous, setMarker, close,
        more, less, direction, up, down, selection;
};

class TFindMemoDialog : public QDialog {
    Q_OBJECT
public:
    TFindMemoDialog(TFindMemo *memo, QWidget *parent);

    void SetTexts(const FindDialogTexts &texts);
    const FindDialogTexts &Texts() const { return texts; }

    // Shows the dialog for the memo (not modal); the memo's selection, when there is one,
    // becomes the scope of "Selection".
    void Execute();
    // Looks for the next match in the chosen direction (backward: the other way) and
    // selects it; shows the not-found message and returns false when there is none.
    bool FindNext(bool backward = false);
    // Marks every match in the memo; returns how many.
    int MarkAll();

    QLineEdit *FindWhat = nullptr;
    QCheckBox *CaseSensitive = nullptr, *Expression = nullptr, *CloseIfFound = nullptr, *WholeWord = nullptr,
              *WrapAtEnd = nullptr, *NextFile = nullptr, *Selection = nullptr;
    QGroupBox *Direction = nullptr;
    QRadioButton *Up = nullptr, *Down = nullptr;
    QPushButton *FindButton = nullptr, *PreviousButton = nullptr, *MarkerButton = nullptr, *CloseButton = nullptr,
                *MoreButton = nullptr;

private:
    QTextCursor search(const QTextCursor &from, bool backward) const;
    void showMore(bool more);
    TFindMemo *memo;
    FindDialogTexts texts;
    QLabel *findWhatLabel = nullptr;
    QWidget *extra = nullptr;
    int scopeStart = -1, scopeEnd = -1;
};
